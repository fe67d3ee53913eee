// Downloading a logger's whole memory into a .dxd file: the image, time-stamped, followed by
// its checksum (high byte first). And the two ways a downloaded file goes on to the data
// viewer: the list in "auto8" and a viewer started with the file.
#ifndef ZKDLW_DXD_DOWNLOAD_H
#define ZKDLW_DXD_DOWNLOAD_H

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "dxd_image.h"
#include "port_slots.h"
#include "platform/win/win.h"

// The file is written in pieces of at most this many bytes.
constexpr std::size_t DxdWritePiece = 8194;

// Kept for the run: the folder the file dialog starts in, that of the file written last.
extern std::string DxdFolder;

// Reads the memory of the logger on slot p into a .dxd file the user chooses. The path of the
// file written, or empty when nothing was written (the reason has been shown).
std::string DownloadToDxd(win::HWND parent, int p, PortSlot& slot);

// The chosen path with its extension replaced by ".dxd" (a dot in a folder name is no
// extension), and the folder the next file dialog starts in.
std::string ForceDxdExtension(const std::string& path);
std::string FolderOfPath(const std::string& path);

// Appends the path and a line feed to "auto8" in the per-user data folder; false when the
// list could not be written.
bool AppendToAutoloadList(const std::string& dxdPath);

// Starts the data viewer with the file and, when the port has one, its sensor file.
void StartDataViewer(const std::string& dxdPath, const std::string& sensorFile);

#endif
