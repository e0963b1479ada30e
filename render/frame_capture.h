// The last frame drawn, read back from the device's back buffer.
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DDevice8;

// The back buffer's pixels as 0x00RRGGBB, top row first. The copy swap effect leaves
// the last presented frame there, so between frames this is what the window shows.
// False when the buffer cannot be read or is not a 32-bit or 16-bit (565) format.
bool captureBackBuffer(IDirect3DDevice8* device, std::uint32_t& width, std::uint32_t& height,
                       std::vector<std::uint32_t>& pixels);
