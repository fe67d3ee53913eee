// A download through the real library from a simulated reader drive folder.
#include <gmock/gmock.h>

#include <wx/filename.h>

#include "gui_fixture.h"
#include "sample_reader.h"

using testing::HasSubstr;

namespace {

// The library's own reader and converter. No detective: the configured drive is found first.
class DriveLibrary : public Library {
public:
    ZKEL::USBAdaptor* CreateAdaptor(const char* portName) override { return ZKELCreateUSBAdaptor(portName); }
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override { return ZKELCreateKalveroR(adaptor); }
    ZKEL::USBPortDetective* CreateDetective() override
    {
        ADD_FAILURE() << "the configured reader drive should have answered";
        return nullptr;
    }
    ZKEL::Converter* CreateConverter() override { return ZKELCreateConverter("DTA"); }
};

class ReaderDriveTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        BuildSampleReader(drive.path().string(), 12);
        wxConfigBase::Get()->Write(PortPathKey, wxString::FromUTF8(drive.path().string() + "/"));
        OpenFrame(library);
    }

    TempFolder drive{"kalveror reader"};
    DriveLibrary library;
};

TEST_F(ReaderDriveTest, DownloadsEveryRecordFile)
{
    Press(ID_DOWNLOAD_READER);
    Settle();

    ASSERT_EQ(frame->recordList->GetItemCount(), 12);
    EXPECT_THAT(Info().utf8_string(), testing::MatchesRegex("Downloaded 12 records in [0-9]+\\.[0-9] seconds"));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
    int alarms = 0, trucks = 0;
    for (long row = 0; row < 12; ++row) {
        EXPECT_FALSE(Cell(row, SerialColumn).empty()) << row;
        EXPECT_FALSE(Cell(row, TimeColumn).empty()) << row;
        alarms += Cell(row, AlarmColumn) == "*";
        trucks += Cell(row, 3) == "Truck 7/North" && Cell(row, 4) == "Driver: Ann";
    }
    EXPECT_EQ(alarms, 2);  // the DS1921 records 0 and 6 ran cold for an hour
    EXPECT_EQ(trucks, 3);

    // Oldest first: the first sample record, read on 1 January 2012.
    ClickColumn(TimeColumn);
    EXPECT_EQ(Cell(0, TimeColumn), "Sun Jan 01 00:00:00 2012");
    frame->recordList->Select(0);
    Settle();
    const wxString index = wxString::Format("%ld", frame->recordList->GetItemData(0) + 1);
    EXPECT_THAT(Info().utf8_string(), testing::StartsWith("Selected Record: " + index + " of 12\nCold store 1\nShelf 3\nAlarm Warning\n"));
    frame->recordList->Select(0, false);
    Settle();

    Screenshot(wxFileName(wxGetCwd(), "kalveror_main_window.png").GetFullPath());
}

}  // namespace
