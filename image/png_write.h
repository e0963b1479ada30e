// Writing a picture to a PNG file through libpng.
#pragma once

#include <cstdint>
#include <vector>

// Rows of 0x00RRGGBB words, top row first, written as an 8-bit RGB PNG. False, with
// the file removed, when it cannot be written.
bool writePngFile(const char* path, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& pixels);
