/*
 * Reads the device's first back buffer into 32-bit words. The surface is copied to an image
 * surface of the same size and format, which is locked for reading and converted row by row; both
 * surfaces are released before the return. The outputs are written only once that lock has
 * succeeded, so a false result leaves the caller's values as they were.
 */
#include "render/frame_capture.h"

#include <windows.h>
#include <d3d8.h>

bool captureBackBuffer(IDirect3DDevice8* device, std::uint32_t& width, std::uint32_t& height,
                       std::vector<std::uint32_t>& pixels) {
    if (device == nullptr) return false;
    IDirect3DSurface8* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    const bool wide = desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8;
    const bool narrow = desc.Format == D3DFMT_R5G6B5;
    bool read = false;
    // A windowed back buffer cannot be locked; a copy in system memory can.
    IDirect3DSurface8* copy = nullptr;
    // CopyRects does not convert between formats, so the copy takes the back buffer's own.
    if ((wide || narrow) && SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy)) &&
        SUCCEEDED(device->CopyRects(back, nullptr, 0, copy, nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            width = desc.Width;
            height = desc.Height;
            pixels.assign(std::size_t(width) * height, 0);
            for (std::uint32_t y = 0; y < height; ++y) {
                // Pitch counts bytes and may be more than the pixels of a row take.
                const BYTE* row = static_cast<const BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch;
                for (std::uint32_t x = 0; x < width; ++x) {
                    std::uint32_t p;
                    if (wide) {
                        p = reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFF;
                    } else {
                        const std::uint32_t v = reinterpret_cast<const std::uint16_t*>(row)[x];
                        const std::uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                        // Scales each channel to 0 to 255, rounding to nearest: a red of 16 gives
                        // (4080 + 15) / 31 = 132, and 31 gives 255.
                        p = ((r * 255 + 15) / 31) << 16 | ((g * 255 + 31) / 63) << 8 | (b * 255 + 15) / 31;
                    }
                    pixels[std::size_t(y) * width + x] = p;
                }
            }
            copy->UnlockRect();
            read = true;
        }
    }
    if (copy != nullptr) copy->Release();
    back->Release();
    return read;
}
