// PNG through libpng's simplified reading interface, which turns every colour type and
// bit depth, palettes and tRNS transparency into 8-bit BGRA: in memory, exactly the
// little-endian 0xAARRGGBB pixels of OstrelImage.
#include <cstring>

#include <png.h>

#include "render/image/image.h"

OstrelImageStatus decodePng(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    image = OstrelImage();
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return OstrelImageStatus::fail("not a PNG file");

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        png_image_free(&png);
        return OstrelImageStatus::fail("damaged PNG header");
    }
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const OstrelImageStatus allocated = allocateImage(image, png.width, png.height);
    if (!allocated) {
        png_image_free(&png);
        return allocated;
    }
    png.format = PNG_FORMAT_BGRA;
    static_assert(sizeof(image.pixels[0]) == 4, "one BGRA pixel per 32-bit word");
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        image = OstrelImage();
        return OstrelImageStatus::fail("damaged or truncated PNG data");
    }
    image.hasAlpha = hasAlpha;
    return OstrelImageStatus::ok();
}
