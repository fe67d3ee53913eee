#include "record_columns.h"

#include <gtest/gtest.h>

namespace {

// Serial number, time, alarm, then the four comment lines; the list shows 900 pixels.
TEST(RecordColumnWidths, CommentsGrowOnlyWithinTheirShareOfTheRoomTheOthersLeave)
{
    const std::vector<int> set = {100, 145, 50, 160, 160, 160, 160};
    const struct {
        const char* name;
        std::vector<int> content;
        std::vector<int> widths;
    } cases[] = {
        {"all fits", {90, 130, 10, 80, 0, 0, 0}, set},
        {"serial and time grow whatever the room", {700, 400, 10, 80, 0, 0, 0}, {700, 400, 50, 160, 160, 160, 160}},
        // 900 - 110 - 150 - 50 leaves 590: a share of 147, below the width set.
        {"no room to grow", {110, 150, 10, 1800, 0, 0, 0}, {110, 150, 50, 160, 160, 160, 160}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordColumnWidths(set, c.content, 900), c.widths) << c.name;

    // A wider list: 1300 - 295 leaves 1005, a share of 251 for each comment line.
    EXPECT_EQ(RecordColumnWidths(set, {90, 130, 10, 1800, 200, 300, 0}, 1300),
              (std::vector<int>{100, 145, 50, 251, 200, 251, 160}));
    // A column the user made wider stays so.
    EXPECT_EQ(RecordColumnWidths({100, 145, 50, 400, 160, 160, 160}, {90, 130, 10, 1800, 0, 0, 0}, 1300),
              (std::vector<int>{100, 145, 50, 400, 160, 160, 160}));
}

}  // namespace
