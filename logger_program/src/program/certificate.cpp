/*
 * Builds a plain text description of one logger's set-up and hands it to a text editor.
 * PrintCertificate drives it: it reads the header and the comment lines, creates the output file,
 * lets WriteCertificate format and write the texts, then closes the file and starts the editor.
 * The lines go through one shared file pointer, which must be open before a certificate line is
 * written. Since the reading comes before the creation, a failed read leaves the former
 * certificate file untouched.
 */
#include "certificate.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "language_catalogue.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "port_status.h"
#include "reading_conversions.h"
#include "side_files.h"
#include "text_format.h"

using namespace win;

namespace {

// The certificate file while it is being written.
std::FILE* printFile = nullptr;

// The desktop's own editor for text files first, then a plain one.
const char* const textEditors[] = {"xdg-open", "gedit"};

const std::string rule = "+" + std::string(73, '-') + "+\r\n";

std::string StateText(const LoggerHeader& h, std::span<const std::uint8_t> header)
{
    if (h.DelayedStartPending())
        return Translate("delay start");
    std::string text = Translate(h.IsStopped() ? "stopped" : "logging");
    if (h.WrapMode())
        text += Translate("  Wrap around");
    else
        text += FormatText(Translate("  %lu Logs"), static_cast<unsigned long>(LogCount(header)));
    return text;
}

std::string BatteryText(const LoggerHeader& h)
{
    // The raw value is inversely proportional to the voltage: 200 gives 2.5 / 200 * 256 = 3.2 V,
    // and a smaller one gives more. Zero is replaced by 255, about 2.5 V, so that nothing is
    // divided by zero.
    const float volts = 2.5f / (h.BatteryRaw != 0 ? h.BatteryRaw : 255) * 256;
    const int version = h.FirmwareVersion;
    // The first test that holds decides, so limits 0, 1 and 2 of a version must fall in that
    // order; below them REPL remains. The format is translated before the voltage is put in, so a
    // translation has to keep its %0.1f.
    const char* format = "%0.1f V REPL";
    if (volts > BatteryThreshold(version, 0))
        format = "%0.1f V ???";
    else if (volts >= BatteryThreshold(version, 1))
        format = "%0.1f V OK";
    else if (volts >= BatteryThreshold(version, 2))
        format = "%0.1f V LOW";
    return FormatText(Translate(format), static_cast<double>(volts));
}

std::string SensorName(const LoggerHeader& h, const PortSlot& slot)
{
    if (h.SensorNumber == 1)
        return "sen1.sda";
    if (h.SensorNumber == 26)
        return SensorFileName(slot.sensorFile);
    return FormatText("sen%03d.sda", h.SensorNumber);
}

// The current readings, from a header read afresh; empty when the logger does not answer.
std::string ReadingsText(PortSlot& slot)
{
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    if (ReadLoggerInfo(slot, header) != 0)
        return {};
    return FormatCurrentReading(slot, 1, header);
}

// Texts 1 to 16 in order, each built just before it is written; false at the first that is
// not written whole.
bool WriteCertificate(PortSlot& slot, std::span<const std::uint8_t> header, const CommentLines& lines,
                      const std::string& title, const std::tm& now)
{
    const LoggerHeader h = LoggerHeader::FromBytes(header);
    // The bytes are year since 1900, month, day, hour, minute and second: 124, 3, 5, 14, 7, 9
    // prints as 5.03.2024 and 14:07:09.
    const std::uint8_t* start = h.StartTime;
    // The && chain stops at the first failed write, so the logger is asked for its current
    // readings only once the fifteen texts before them are written.
    return WriteCertificateLine(rule) &&
           WriteCertificateLine(Translate("!                            CERTIFICATE                                  !\r\n")) &&
           WriteCertificateLine(rule) && WriteCertificateLine("\r\n") &&
           WriteCertificateLine(FormatText(Translate(" %s Datalogger Set-up details as at %d.%02d.%04d  %d:%02d:%02d\r\n\r\n"),
                                           title.c_str(), now.tm_mday, now.tm_mon + 1, now.tm_year + 1900,
                                           now.tm_hour, now.tm_min, now.tm_sec)) &&
           WriteCertificateLine(FormatText(Translate(" Datalogger No:      %c-%05d-%d\r\n\r\n"), h.TypeLetter,
                                           h.SerialNumber, h.SensorNumber)) &&
           WriteCertificateLine(FormatText(Translate(" Datalogger is       %s\r\n\r\n"), StateText(h, header).c_str())) &&
           WriteCertificateLine(FormatText(Translate(" Interval:           %s\r\n\r\n"),
                                           Translate(IntervalName(h.IntervalIndex())))) &&
           WriteCertificateLine(FormatText(Translate(" Start Time:         Date %d.%02d.%04d Time %d:%02d:%02d\r\n\r\n"),
                                           start[2], start[1], start[0] + 1900, start[3], start[4], start[5])) &&
           WriteCertificateLine(FormatText(Translate(" Comments:           %s\r\n\r\n"), lines[0].data())) &&
           WriteCertificateLine(FormatText("                     %s\r\n\r\n", lines[1].data())) &&
           WriteCertificateLine(FormatText("                     %s\r\n\r\n", lines[2].data())) &&
           WriteCertificateLine(FormatText("                     %s\r\n\r\n", lines[3].data())) &&
           WriteCertificateLine(FormatText(Translate(" Battery:            %s\r\n\r\n"), BatteryText(h).c_str())) &&
           WriteCertificateLine(FormatText(Translate(" Sensor:             %s\r\n\r\n"), SensorName(h, slot).c_str())) &&
           WriteCertificateLine(FormatText(Translate(" Actual readings:    %s\r\n\r\n"), ReadingsText(slot).c_str()));
}

}  // namespace

std::string CertificateTitleWord(const std::string& versionFile)
{
    std::FILE* file = std::fopen(versionFile.c_str(), "r");
    if (!file)
        return "Z-KEL";
    char line[12] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string word = read ? line : "";
    // fgets keeps the line feed, and a CR before it survives too; both are taken off so that the
    // title can stand inside a line.
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r'))
        word.pop_back();
    return word;
}

bool CreatePrintFile(std::FILE*& file)
{
    const std::string path = SideFilePathCreate(SideFileCertificate);
    // Binary mode leaves the bytes alone, so the line ends are just those WritePrintLine makes. An
    // empty path counts as a failure.
    file = path.empty() ? nullptr : std::fopen(path.c_str(), "w+b");
    return file != nullptr;
}

// Works on a copy with the final line feed added: a, LF, b is stored as a, CR, LF, b, CR, LF. A CR
// already in the text is kept as well.
bool WritePrintLine(std::FILE* file, const std::string& text)
{
    std::string stored;
    for (const char c : text + '\n') {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return std::fwrite(stored.data(), 1, stored.size(), file) == stored.size();
}

bool WriteCertificateLine(const std::string& text)
{
    return WritePrintLine(printFile, text);
}

// Closing first puts the whole text in the file before the editor reads it. The caller's pointer
// is no longer valid afterwards and has to be cleared there.
void ClosePrintFileAndShow(std::FILE* file)
{
    std::fclose(file);
    OpenTextFile(SideFilePath(SideFileCertificate));
}

void OpenTextFile(const std::string& path)
{
    int result = 0;
    std::string tried;
    for (const char* editor : textEditors) {
        // Zero means the editor was started; otherwise the error number is kept, so the message
        // below shows that of the last editor tried.
        result = StartProcess({editor, path}, nullptr, nullptr);
        if (result == 0)
            return;
        tried += (tried.empty() ? "" : " or ") + std::string(editor);
    }
    // The error number alone does not tell the user what to install, nor where the file is.
    MessageBox(nullptr,
               FormatText("WinExec error %d: %s could not be started (%s).\n\nThe file is %s", result, tried.c_str(),
                          std::strerror(result), path.c_str())
                   .c_str(),
               "Error", MB_OK | MB_ICONSTOP);
}

void PrintCertificate(PortSlot& slot, std::time_t now)
{
    // A certificate with its comments missing or cut short would pass for the logger's set-up.
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    CommentLines lines{};
    // The header has to come first, because its firmware version tells ReadComments which layout
    // to read; || keeps that order and skips the comments when the header fails.
    if (ReadHeader(slot, header) != 0 ||
        ReadComments(slot, lines, IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion])) != 0) {
        MessageBox(nullptr, Translate("Reading error"), nullptr, MB_OK);
        return;
    }

    const std::string title = CertificateTitleWord(ProgramDir() + "/z-kelw.ver");
    std::tm local{};
    localtime_r(&now, &local);

    if (!CreatePrintFile(printFile)) {
        MessageBox(nullptr, Translate("Printer error"), nullptr, MB_OK);
        return;
    }
    const bool written = WriteCertificate(slot, header, lines, title, local);
    // fwrite may only have filled the buffer, so the flush brings out an error such as a full disk
    // before the editor is opened on the file.
    if (!written || std::fflush(printFile) != 0) {
        std::fclose(printFile);
        printFile = nullptr;
        MessageBox(nullptr, Translate("Printer error"), nullptr, MB_OK);
        return;
    }
    ClosePrintFileAndShow(printFile);
    printFile = nullptr;
}
