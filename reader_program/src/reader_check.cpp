/*
 * Builds the information text by querying the reader step by step: a failed basic query gives no
 * text at all, while a failed optional one only leaves its lines out.
 */
#include "reader_check.h"

#include <cstring>

#include <wx/intl.h>

std::optional<wxString> ReaderInformation(ZKEL::KalveroR& reader)
{
    int status = 0, serial = 0, cold = 0, hot = 0, count = 0;
    // The chain stops at the first failure, so a reader that has gone is not asked further. The
    // status counts only as a test; its value is not shown.
    if (!reader.GetStatus(&status) || !reader.GetSerialNumber(&serial) || !reader.GetGracePeriods(&cold, &hot) ||
        !reader.GetRecordCount(&count))
        return std::nullopt;
    wxString text = _("Reader Information");
    text += wxString::Format(_("\nSerial Number: %d"), serial);
    text += wxString::Format(_("\nRecords Available: %d"), count);
    text += wxString::Format(_("\nCold Grace Period: %d minutes"), cold);
    text += wxString::Format(_("\nHot Grace Period: %d minutes"), hot);
    const bool drive = std::strcmp(reader.GetName(), "USBKalveroR") == 0;
    int dry = 0, wet = 0;
    if (drive && reader.GetDryWetGracePeriods(&dry, &wet)) {
        text += wxString::Format(_("\nDry Grace Period: %d minutes"), dry);
        text += wxString::Format(_("\nWet Grace Period: %d minutes"), wet);
    }
    float volts = 0;
    // The limit applies to drives alone: a drive answering 255.0 gets no battery line, one
    // answering 3.6 gets "3.60 V".
    if (reader.GetBatteryVoltage(&volts) && (!drive || volts < 255.0f))
        text += wxString::Format(_("\nBattery Voltage: %.2f V"), static_cast<double>(volts));
    return text + "\n";
}
