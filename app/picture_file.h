// Saving a picture to a PNG file without ever losing the file it replaces.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows of 0x00RRGGBB words, top row first, saved as a PNG file at path. The picture
// goes to a new file beside it first, and only once that is whole and on the disk
// does it take the old file's place, in one step; a save that fails (a full disk, a
// folder that refuses new files, an old file that cannot be replaced) removes its new
// file and leaves the old one as it was. A path naming a device (see namesDevice) is
// refused. False when nothing was saved; the debug output says why.
bool savePictureFile(const char* path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint32_t>& pixels);

// How the encoded picture reaches its new file: WriteFile until every byte is
// written. False, with the system's error code set, when a write fails. Tests put a
// writer here that fails part way, as a full disk does.
using PictureBytesWriter = bool (*)(HANDLE file, const std::uint8_t* bytes, std::size_t size);
extern PictureBytesWriter writePictureBytes;
