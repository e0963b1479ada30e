#include "image/png_write.h"

#include <png.h>

#include <cstdio>
#include <new>

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // An exception must not cross libpng's C frames; libpng's own error path unwinds.
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp; kept apart so no object with a destructor lives
// between setjmp and the library calls.
bool writeRows(std::vector<std::uint8_t>* out, std::uint32_t width, std::uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels,
               std::vector<std::uint8_t>& png) {
    png.clear();
    if (width == 0 || height == 0 || pixels.size() != std::size_t(width) * height) return false;
    std::vector<png_byte> bytes(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        bytes[i * 3] = static_cast<png_byte>(pixels[i] >> 16);
        bytes[i * 3 + 1] = static_cast<png_byte>(pixels[i] >> 8);
        bytes[i * 3 + 2] = static_cast<png_byte>(pixels[i]);
    }
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = &bytes[std::size_t(y) * width * 3];
    if (writeRows(&png, width, height, rows.data())) return true;
    png.clear();
    return false;
}

bool writePngFile(const char* path, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> png;
    if (!encodePng(width, height, pixels, png)) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::remove(path);
    return false;
}
