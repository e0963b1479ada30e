// Writing a picture as a PNG through libpng.
#pragma once

#include <cstdint>
#include <vector>

// Rows of 0x00RRGGBB words, top row first, encoded as an 8-bit RGB PNG into png.
// False when the pixels do not match the size or libpng fails.
bool encodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels,
               std::vector<std::uint8_t>& png);

// The same, written to a file: for the files the tests and benchmarks make. False,
// with the file removed, when it cannot be written, so it must not be handed a file
// worth keeping; the viewer saves through savePictureFile (app/picture_file.h), which
// leaves the old file alone until the new one is whole.
bool writePngFile(const char* path, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& pixels);
