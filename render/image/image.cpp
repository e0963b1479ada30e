/*
 * Turns a block of bytes into 32-bit pixels by offering it to one decoder after another, and makes
 * smaller or resized images from the result. The JPEG and PNG decoders get their pixel storage
 * from allocateImage, which applies the size limits before any memory is taken. Failures come back
 * as a status with a message, and the image is then left empty. Repeated halveImage calls yield
 * the mip levels that fullMipCount counts.
 */
#include "render/image/image.h"

#include <cstring>

// Takes 64-bit sides so that a caller can pass a header's values without narrowing them first. The
// image is emptied before the checks, so a refused size leaves no old pixels behind.
OstrelImageStatus allocateImage(OstrelImage& image, std::uint64_t width, std::uint64_t height) {
    image = OstrelImage();
    if (width == 0 || height == 0) return OstrelImageStatus::fail("the image has no pixels");
    if (width > MaxImageSide || height > MaxImageSide)
        return OstrelImageStatus::fail("the image is more than 16,384 pixels on a side");
    // The sides are bounded by now, so the product cannot overflow 64 bits. An image of 8192 by
    // 8192 needs exactly 256 MiB and still passes.
    if (width * height * 4 > MaxImageBytes) return OstrelImageStatus::fail("the decoded image would exceed 256 MiB");
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.assign(static_cast<std::size_t>(width * height), 0u);
    return OstrelImageStatus::ok();
}

const char* imageFormatName(OstrelImageFormat format) {
    switch (format) {
        case OstrelImageFormat::Bmp: return "BMP";
        case OstrelImageFormat::Ppm: return "PPM";
        case OstrelImageFormat::Dds: return "DDS";
        case OstrelImageFormat::Jpeg: return "JPEG";
        case OstrelImageFormat::Png: return "PNG";
        case OstrelImageFormat::Tga: return "TGA";
        case OstrelImageFormat::Dib: return "DIB";
        case OstrelImageFormat::Unknown: break;
    }
    return "unknown";
}

namespace {

// Gives parseDds and decodeDdsLevel the signature of the decoder table. Only level 0 is decoded.
OstrelImageStatus decodeDdsImage(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    OstrelDdsImage dds;
    const OstrelImageStatus parsed = parseDds(data, size, dds);
    if (!parsed) return parsed;
    return decodeDdsLevel(dds, 0, image);
}

}  // namespace

// A decoder's own reason for refusing is dropped, so the caller sees one general message. The
// format pointer may be null; otherwise it holds Unknown unless a decoder succeeds.
OstrelImageStatus decodeImage(const std::uint8_t* data, std::size_t size, OstrelImage& image,
                              OstrelImageFormat* format) {
    using Decoder = OstrelImageStatus (*)(const std::uint8_t*, std::size_t, OstrelImage&);
    struct Entry {
        OstrelImageFormat format;
        Decoder decode;
    };
    // The first decoder that accepts the data wins, so the formats with a signature
    // come before TGA and the bare DIB, which have none.
    static const Entry decoders[] = {
        {OstrelImageFormat::Bmp, decodeBmp},   {OstrelImageFormat::Ppm, decodePpm},
        {OstrelImageFormat::Dds, decodeDdsImage}, {OstrelImageFormat::Jpeg, decodeJpeg},
        {OstrelImageFormat::Png, decodePng},   {OstrelImageFormat::Tga, decodeTga},
        {OstrelImageFormat::Dib, decodeDib},
    };
    if (format != nullptr) *format = OstrelImageFormat::Unknown;
    image = OstrelImage();
    if (data == nullptr || size == 0) return OstrelImageStatus::fail("the file is empty");
    for (const Entry& entry : decoders) {
        // Refusal covers damaged data as well as a wrong signature, so a truncated JPEG is still
        // offered to the decoders after it.
        if (entry.decode(data, size, image)) {
            if (format != nullptr) *format = entry.format;
            return OstrelImageStatus::ok();
        }
    }
    image = OstrelImage();
    return OstrelImageStatus::fail("the data is not an image in any known format");
}

// Halves the longer side, rounding down, until it is 1: a 5 by 3 image goes 5, 2, 1 and has 3
// levels. A size of zero also gives 1.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height) {
    std::uint32_t largest = width > height ? width : height;
    std::uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Each output pixel is the average of a 2 by 2 block. Sides round down but never below 1, so the
// last column or row of an odd side is left out: a width of 5 gives 2 and reads columns 0 to 3.
OstrelImage halveImage(const OstrelImage& image) {
    OstrelImage half;
    half.hasAlpha = image.hasAlpha;
    if (image.width == 0 || image.height == 0) return half;
    half.width = image.width > 1 ? image.width / 2 : 1;
    half.height = image.height > 1 ? image.height / 2 : 1;
    half.pixels.resize(std::size_t(half.width) * half.height);
    const std::uint32_t stepX = image.width > 1 ? 2 : 1, stepY = image.height > 1 ? 2 : 1;
    // Always four samples: along a side of one pixel the same pixel counts twice, which
    // keeps the rounded division by four right. Channels are summed two at a time in
    // the 16-bit lanes of a word (blue and red, green and alpha); four bytes never
    // carry into the next lane.
    for (std::uint32_t y = 0; y < half.height; ++y) {
        const std::uint32_t* top = &image.pixels[std::size_t(y) * stepY * image.width];
        // With a height of 1, stepY is 1 and bottom is the same row as top, so nothing past the
        // image is read.
        const std::uint32_t* bottom = top + (stepY - 1) * std::size_t(image.width);
        std::uint32_t* out = &half.pixels[std::size_t(y) * half.width];
        for (std::uint32_t x = 0; x < half.width; ++x) {
            const std::uint32_t i = x * stepX, j = i + stepX - 1;
            const std::uint32_t samples[4] = {top[i], top[j], bottom[i], bottom[j]};
            // Starting each lane at 2 makes the division by four round to nearest: 10, 11, 11 and
            // 11 sum to 43, and 45 >> 2 is 11.
            std::uint32_t blueRed = 0x00020002u, greenAlpha = 0x00020002u;
            for (std::uint32_t p : samples) {
                blueRed += p & 0x00FF00FFu;
                greenAlpha += (p >> 8) & 0x00FF00FFu;
            }
            // The shift moves the upper lane's two low bits into the top of the lower lane; the
            // masks remove them.
            out[x] = ((blueRed >> 2) & 0x00FF00FFu) | (((greenAlpha >> 2) & 0x00FF00FFu) << 8);
        }
    }
    return half;
}

// Bilinear: each output pixel mixes the two nearest source pixels along each axis. When shrinking
// to less than half, source pixels in between are not read.
OstrelImage resizeImage(const OstrelImage& image, std::uint32_t width, std::uint32_t height) {
    OstrelImage out;
    out.hasAlpha = image.hasAlpha;
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * height);
    // Pixel centres map to pixel centres; samples at the borders clamp.
    const double scaleX = double(image.width) / width, scaleY = double(image.height) / height;
    for (std::uint32_t y = 0; y < height; ++y) {
        // From 4 rows to 2, row 0 samples at 0.5, halfway between rows 0 and 1. From 2 rows to 4,
        // row 0 falls at -0.25 and clamps to 0, while row 3 falls at 1.75 and uses row 1 twice.
        double sy = (y + 0.5) * scaleY - 0.5;
        if (sy < 0) sy = 0;
        const std::uint32_t y0 = std::uint32_t(sy), y1 = y0 + 1 < image.height ? y0 + 1 : y0;
        const double fy = sy - y0;
        for (std::uint32_t x = 0; x < width; ++x) {
            double sx = (x + 0.5) * scaleX - 0.5;
            if (sx < 0) sx = 0;
            const std::uint32_t x0 = std::uint32_t(sx), x1 = x0 + 1 < image.width ? x0 + 1 : x0;
            const double fx = sx - x0;
            const std::uint32_t p00 = image.at(x0, y0), p10 = image.at(x1, y0);
            const std::uint32_t p01 = image.at(x0, y1), p11 = image.at(x1, y1);
            std::uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                const auto channel = [c](std::uint32_t p) { return double((p >> (8 * c)) & 0xFF); };
                const double top = channel(p00) + (channel(p10) - channel(p00)) * fx;
                const double bottom = channel(p01) + (channel(p11) - channel(p01)) * fx;
                const double value = top + (bottom - top) * fy;
                // The value is a weighted mean of bytes, so adding a half and truncating cannot
                // pass 255 or spill into the next channel.
                result |= std::uint32_t(value + 0.5) << (8 * c);
            }
            out.pixels[std::size_t(y) * width + x] = result;
        }
    }
    return out;
}
