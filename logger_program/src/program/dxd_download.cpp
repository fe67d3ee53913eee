#include "dxd_download.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "platform/files/replacement_file.h"
#include "port_status.h"
#include "side_files.h"
#include "text_format.h"

using namespace win;

std::string DxdFolder;

namespace {

// Room for the progress of the reads after the memory itself.
constexpr int ProgressExtra = 256;

void DownloadProgress(int total, int done)
{
    ProgressDialog(2, total, done, nullptr);
}

void ShowError(HWND parent, const std::string& text)
{
    MessageBox(parent, text.c_str(), Translate("Error"), MB_OK);
}

// Writes the bytes in pieces of DxdWritePiece, then puts the file in its place.
bool WriteInPiecesAndCommit(platform::ReplacementFile& file, std::span<const std::uint8_t> bytes)
{
    for (std::size_t offset = 0; offset < bytes.size(); offset += DxdWritePiece)
        if (!file.Write(bytes.subspan(offset, std::min(DxdWritePiece, bytes.size() - offset))))
            return false;
    return file.Commit();
}

// Reads header, memory and the safeguard region into buffer. memorySize and headerState
// report what the header said.
int ReadLoggerImage(PortSlot& slot, std::span<std::uint8_t> buffer, int& memorySize, std::uint8_t& headerState)
{
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    const int headerResult = ReadHeader(slot, header);
    memorySize = LoggerMemorySize(header);
    const int total = memorySize + ProgressExtra;
    ProgressDialog(2, total, 0, Translate("Reading Data"));
    if (headerResult != 0)
        return headerResult;

    const LoggerHeader h = LoggerHeader::FromBytes(header);
    headerState = h.StateByte;
    // A logger that filled its memory without wrapping holds its pointer at the memory's end.
    // One past the end points nowhere: the whole memory is taken as it reads, without the
    // safeguard read at the pointer.
    const bool pointerInMemory = h.WritePointer <= memorySize;
    const int count = h.WrapFlag == 0 && !DumpMemory ? std::min<int>(h.WritePointer, memorySize) : memorySize;
    const ProgressHandler progress{DownloadProgress, total};
    int position = 0;
    while (position < count) {
        if (const int result = ReadMemoryChunk(slot, position, buffer, memorySize, position == 0, &progress);
            result != 0)
            return result;
        ProgressDialog(2, total, position, Translate("Reading Data"));
    }
    return pointerInMemory ? SafeguardRead(slot, h.WritePointer, buffer, memorySize) : 0;
}

// Reads the logger into the download buffer and writes the .dxd file; the path on success.
std::string ReadAndWrite(HWND parent, PortSlot& slot, const std::string& path)
{
    if (GetMemorySize(slot) < 0) {
        ShowError(parent, Translate("Can not read logger"));
        return {};
    }
    // The .dxd file is written beside its place and takes that place only once every byte is on
    // disk: a download that fails leaves a file that was there before as it was, and no half file.
    platform::ReplacementFile file(path);
    if (!file.Open()) {
        ShowError(parent, FormatText(Translate("Can not open file:%s ?"), path.c_str()));
        return {};
    }
    // Bytes a short read leaves untouched are zeros, never another logger's data.
    DownloadBuffer.assign(DownloadBufferSize, 0);
    int memorySize = 0;
    std::uint8_t headerState = 0;
    const int result = ReadLoggerImage(slot, DownloadBuffer, memorySize, headerState);
    const std::time_t now = std::time(nullptr);
    ProgressDialog(2, memorySize + ProgressExtra, memorySize + ProgressExtra, nullptr);
    if (result != 0) {
        slot.lastError = result;
        ShowError(parent, Translate("Reading logger error"));
        return {};
    }

    const std::size_t size = static_cast<std::size_t>(memorySize);
    const std::span<std::uint8_t> image(DownloadBuffer.data(), size);
    StampDownloadedImage(image, headerState, now);
    const std::uint16_t checksum = DxdChecksum(image);
    DownloadBuffer[size] = static_cast<std::uint8_t>(checksum >> 8);
    DownloadBuffer[size + 1] = static_cast<std::uint8_t>(checksum & 0xFF);
    if (!WriteInPiecesAndCommit(file, std::span(DownloadBuffer).first(size + 2))) {
        ShowError(parent, Translate("Error of writing to file"));
        return {};
    }
    return path;
}

}  // namespace

std::string ForceDxdExtension(const std::string& path)
{
    std::string forced = path;
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if (c == '/' || c == '\\' || c == ':')
            break;
        if (c == '.') {
            forced.resize(i);
            break;
        }
    }
    return forced + ".dxd";
}

std::string FolderOfPath(const std::string& path)
{
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '/' || path[i] == '\\')
            return path.substr(0, i);
        if (path[i] == ':')
            return path.substr(0, i + 1);
    }
    return {};
}

std::string DownloadToDxd(HWND parent, int p, PortSlot& slot)
{
    const std::time_t today = std::time(nullptr);
    std::tm date{};
    localtime_r(&today, &date);

    UpdatePortStatus(parent, p, slot, StatusColonPhase | StatusForceRead);
    if (CurrentShortLoggerId.empty())
        return {};  // the column shows why

    const std::string defaultName = FormatText("%02d%02d%02d-%s.dxd", date.tm_year - 100, date.tm_mon + 1,
                                               date.tm_mday, CurrentShortLoggerId.c_str());
    static const char filter[] = "DXD files (*.dxd)\0*.dxd\0";
    const std::string chosen =
        AskFileName(parent, DxdFolder.c_str(), Translate("File to store data"), filter, 1, defaultName.c_str());
    if (chosen.empty())
        return {};
    const std::string path = ForceDxdExtension(chosen);
    DxdFolder = FolderOfPath(path);

    std::error_code error;
    if (std::filesystem::exists(path, error) &&
        MessageBox(parent, FormatText(Translate("Rewrite file:%s ?"), path.c_str()).c_str(), "", MB_OKCANCEL) != IDOK)
        return {};

    ProgressDialog(0, 0, 0, Translate("Querying Logger"));
    const std::string written = ReadAndWrite(parent, slot, path);
    ProgressDialog(1, 0, 0, nullptr);
    return written;
}

bool AppendToAutoloadList(const std::string& dxdPath)
{
    const std::string listPath = SideFilePathCreate(SideFileAutoload);
    std::FILE* list = listPath.empty() ? nullptr : std::fopen(listPath.c_str(), "ab");
    if (!list)
        return false;
    const std::string line = dxdPath + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), list) == line.size();
    return std::fclose(list) == 0 && written;
}

void StartDataViewer(const std::string& dxdPath, const std::string& sensorFile)
{
    // The viewer takes the sensor file in the same argument as the data file, after a 0x01.
    const std::string argument = sensorFile.empty() ? dxdPath : dxdPath + '\x01' + sensorFile;
    StartProcess({"z-kelw", argument}, nullptr, nullptr);
}
