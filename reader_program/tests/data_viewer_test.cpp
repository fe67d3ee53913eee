/*
 * Checks the viewer's paths, argument list, autoload file and temp files against real files in a
 * temporary folder. The conversions run through the fake library, whose World decides which of
 * them fails.
 */
#include "data_viewer.h"

#include <wx/filefn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"
#include "temp_folder.h"

using testing::ElementsAre;

namespace {

class DataViewerTest : public testing::Test {
protected:
    // The blanks and quotes end up in the paths under test. folder has to be declared before
    // viewerFolder, which is initialised from it.
    TempFolder folder{"kalveror viewer \"quoted\""};
    wxString viewerFolder = wxString::FromUTF8(folder.path().string());
};

TEST_F(DataViewerTest, ReadableOnlyWhenTheProgramIsThere)
{
    EXPECT_FALSE(DataViewer(viewerFolder).readable());
    WriteFile(folder / "z-kelw", "#!/bin/sh\n");
    const DataViewer viewer(viewerFolder);
    EXPECT_TRUE(viewer.readable());
    EXPECT_EQ(viewer.program(), viewerFolder + "/z-kelw");
}

TEST_F(DataViewerTest, NoFolderSettingMeansTheWorkingDirectory)
{
    EXPECT_EQ(DataViewer(std::nullopt).folder(), wxGetCwd());
}

TEST_F(DataViewerTest, ArgumentsKeepBlanksAndQuotesInsideOnePath)
{
    const DataViewer viewer(viewerFolder);
    EXPECT_THAT(viewer.Arguments({viewer.TempFilePath(1), viewer.TempFilePath(2)}),
                ElementsAre(viewerFolder + "/z-kelw", viewerFolder + "/temp-1.dta", viewerFolder + "/temp-2.dta"));
    EXPECT_THAT(viewer.Arguments({}), ElementsAre(viewerFolder + "/z-kelw"));
}

TEST_F(DataViewerTest, AutoloadFileHoldsThePathAndALineEnd)
{
    const DataViewer viewer(viewerFolder);
    // The old content is longer than the new path, so a write that did not truncate would leave a
    // tail behind.
    WriteFile(folder / "z-kelw.aut", "an older and much longer path to be replaced\n");
    // The bytes C3 BC are one UTF-8 letter; the comparison below therefore checks the encoding on
    // disk too.
    const wxString saved = wxString::FromUTF8("/home/u/K\xC3\xBChl 1/120305-ABCDEF.dta");
    ASSERT_TRUE(viewer.WriteAutoloadFile(saved));
    EXPECT_EQ(ReadFile(folder / "z-kelw.aut"), "/home/u/K\xC3\xBChl 1/120305-ABCDEF.dta\n");
}

TEST_F(DataViewerTest, AutoloadFileThatCannotBeWrittenIsReported)
{
    const DataViewer viewer(viewerFolder + "/missing");
    EXPECT_FALSE(viewer.WriteAutoloadFile("/x.dta"));
}

TEST_F(DataViewerTest, TempFilesStopAtTheFirstFailedConversion)
{
    fake::World world;
    fake::Library library(world);
    // These records live on the stack, so WriteTempFiles must only borrow them: their Destroy()
    // would delete an object that new did not make.
    fake::Record a(fake::RecordSpec{}), b(fake::RecordSpec{}), c(fake::RecordSpec{});
    const DataViewer viewer(viewerFolder);

    TempFiles all = WriteTempFiles(library, {&a, &b, &c}, viewer);
    EXPECT_THAT(all.written, ElementsAre(viewer.TempFilePath(1), viewer.TempFilePath(2), viewer.TempFilePath(3)));
    EXPECT_FALSE(all.failed);

    // The first run left the counter at 3. From 0 again, conversion 0 writes temp-1 and conversion
    // 1 fails.
    world.conversions = 0;
    world.convertFailsAt = 1;
    // Without this the last check could pass on the file left by the first run.
    std::filesystem::remove(folder / "temp-1.dta");
    TempFiles some = WriteTempFiles(library, {&a, &b, &c}, viewer);
    EXPECT_THAT(some.written, ElementsAre(viewer.TempFilePath(1)));
    EXPECT_EQ(some.failed, viewer.TempFilePath(2));
    EXPECT_TRUE(std::filesystem::exists(folder / "temp-1.dta"));  // what was written stays
}

}  // namespace
