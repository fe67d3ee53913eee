/*
 * Tests picture decoding twice over: on tiny XPM arrays written in place, where each pixel can be
 * checked, and on the program's real pictures, included as source and looked up by name through a
 * ResourceTable. Both ways end in DecodeXpm, the second through LoadBitmap or LoadImage with their
 * cache and scaling.
 */
#include "platform/win/win_test_fixture.h"

namespace win::testing {
namespace {

#include "logger_program/resources/b1870.xpm"
#include "logger_program/resources/b1880.xpm"
#include "logger_program/resources/down_arrow.xpm"
#include "logger_program/resources/up_arrow.xpm"
#include "logger_program/resources/zkdlwico.xpm"
#include "logger_program/resources/zkdlwicomenu.xpm"

TEST(XpmTest, DecodesPixelsAndRejectsMalformedData) {
    // Two by two pixels, two colours, one character per pixel; the rows "ab" and "ba" give grey,
    // red, red, grey.
    const char* const good[] = {"2 2 2 1", "a c #C0C0C0", "b c #FF0000", "ab", "ba"};
    Bitmap picture = DecodeXpm(good);
    ASSERT_EQ(picture.width, 2);
    EXPECT_EQ(picture.pixels, (std::vector<COLORREF>{RGB(192, 192, 192), RGB(255, 0, 0), RGB(255, 0, 0), RGB(192, 192, 192)}));

    // Each array breaks one rule: a header that is not four numbers, a pixel missing from the
    // palette, a row one character short, a colour given by name, and a null where a row should
    // be.
    const char* const badHeader[] = {"2 x 2 1", "a c #000000", "aa", "aa"};
    const char* const unknownKey[] = {"2 1 1 1", "a c #000000", "az"};
    const char* const shortRow[] = {"2 2 1 1", "a c #000000", "aa", "a"};
    const char* const namedColour[] = {"1 1 1 1", "a c red", "a"};
    const char* const missingRow[] = {"1 2 1 1", "a c #000000", "a", nullptr};
    for (const char* const* bad : {badHeader, unknownKey, shortRow, namedColour, missingRow}) {
        SCOPED_TRACE(bad[0]);
        // Width 0 is how the decoder reports failure.
        EXPECT_EQ(DecodeXpm(bad).width, 0);
    }
}

TEST(XpmTest, TheProgramsPicturesLoadWithTheirTransparentBackground) {
    const ResourceTable table{.images = {{"B1870", b1870_xpm}, {"B1880", b1880_xpm}, {"ZKDLWICO", zkdlwico_xpm},
                                         {"ZKDLWICOMENU", zkdlwicomenu_xpm}, {"UP_ARROW", up_arrow_xpm},
                                         {"DOWN_ARROW", down_arrow_xpm}}};
    for (const char* name : {"B1870", "B1880", "ZKDLWICO", "ZKDLWICOMENU"}) {
        SCOPED_TRACE(name);
        HBITMAP picture = LoadBitmap(&table, name);
        ASSERT_NE(picture, nullptr);
        // The first pixel is the top left corner.
        EXPECT_EQ(picture->pixels.front(), RGB(192, 192, 192));  // corners show the background
    }
    // The busy picture fits the main window's picture place (38 × 41 dialog units).
    EXPECT_LE(LoadBitmap(&table, "B1880")->width, 57);
    EXPECT_LE(LoadBitmap(&table, "B1880")->height, 66);
    // The size asked for differs from call to call, and the results must have exactly that size.
    HICON arrow = LoadImage(&table, "UP_ARROW", IMAGE_ICON, 8, 9);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->width, 8);
    EXPECT_EQ(arrow->height, 9);
    HICON big = LoadImage(&table, "DOWN_ARROW", IMAGE_ICON, 16, 18);
    EXPECT_EQ(big->width, 16);
    // Scaling takes pixel 0 from pixel 0 of the source, so this compares the corners of the two
    // arrows whatever their sizes.
    EXPECT_EQ(big->pixels[0], arrow->pixels[0]);
    EXPECT_EQ(LoadBitmap(&table, "BMEMBEG"), nullptr);
}

}  // namespace
}  // namespace win::testing
