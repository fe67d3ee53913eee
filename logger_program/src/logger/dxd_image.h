// The memory image a .dxd file holds: stamped with the download's time and summed.
#ifndef ZKDLW_DXD_IMAGE_H
#define ZKDLW_DXD_IMAGE_H

#include <cstdint>
#include <ctime>
#include <span>

// The sum of the image bytes modulo 65536.
std::uint16_t DxdChecksum(std::span<const std::uint8_t> image);

// Puts the download's time stamp into LastTime (bytes 26-31) of the image as re-read after
// the download. headerState is the state byte of the header read before it; now the PC's time.
void StampDownloadedImage(std::span<std::uint8_t> image, std::uint8_t headerState, std::time_t now);

#endif
