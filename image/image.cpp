#include "image/image.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OstrelImageStatus checkImageSize(std::uint64_t width, std::uint64_t height, std::uint64_t extraBytes) {
    if (width == 0 || height == 0) return OstrelImageStatus::fail("the image has no pixels");
    if (width > MaxImageSide || height > MaxImageSide)
        return OstrelImageStatus::fail("the image is more than 16,384 pixels on a side");
    if (width * height * 4 > MaxImageBytes) return OstrelImageStatus::fail("the decoded image would exceed 256 MiB");
    if (extraBytes > MaxImageBytes - width * height * 4)
        return OstrelImageStatus::fail("decoding the image would take more than 256 MiB");
    return OstrelImageStatus::ok();
}

OstrelImageStatus allocateImage(OstrelImage& image, std::uint64_t width, std::uint64_t height) {
    image = OstrelImage();
    if (OstrelImageStatus status = checkImageSize(width, height); !status) return status;
    // The pixel targets hand this memory to decoders that must clean up after the
    // image libraries, so running out of it is a refusal, never an exception.
    try {
        image.pixels.assign(static_cast<std::size_t>(width * height), 0u);
    } catch (const std::bad_alloc&) {
        return OstrelImageStatus::fail("no memory for the decoded image");
    }
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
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

// Decoding into an OstrelImage of the decoder's size.
class ImageTarget : public OstrelPixelTarget {
public:
    explicit ImageTarget(OstrelImage& image) : image_(image) {}
    std::uint8_t* rows(std::uint32_t width, std::uint32_t height, bool hasAlpha, std::size_t& pitch) override {
        if (!allocateImage(image_, width, height)) return nullptr;
        image_.hasAlpha = hasAlpha;
        pitch = std::size_t(width) * 4;
        return reinterpret_cast<std::uint8_t*>(image_.pixels.data());
    }

private:
    OstrelImage& image_;
};

OstrelImageStatus decodeInto(OstrelImageStatus (*decode)(const std::uint8_t*, std::size_t, OstrelPixelTarget&),
                             const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    static_assert(sizeof(image.pixels[0]) == 4, "one BGRA pixel per 32-bit word");
    image = OstrelImage();
    ImageTarget target(image);
    const OstrelImageStatus status = decode(data, size, target);
    if (!status) image = OstrelImage();
    return status;
}

OstrelImageStatus decodeDdsImage(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    OstrelDdsImage dds;
    const OstrelImageStatus parsed = parseDds(data, size, dds);
    if (!parsed) return parsed;
    return decodeDdsLevel(dds, 0, image);
}

}  // namespace

OstrelImageStatus decodeJpeg(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    return decodeInto(decodeJpegInto, data, size, image);
}

OstrelImageStatus decodePng(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    return decodeInto(decodePngInto, data, size, image);
}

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
    OstrelImageStatus refusal = OstrelImageStatus::notThisFormat("the data is not an image in any known format");
    for (const Entry& entry : decoders) {
        const OstrelImageStatus status = entry.decode(data, size, image);
        if (status) {
            if (format != nullptr) *format = entry.format;
            return status;
        }
        if (status.recognised && !refusal.recognised) refusal = status;
    }
    image = OstrelImage();
    return refusal;
}

std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height) {
    std::uint32_t largest = width > height ? width : height;
    std::uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

namespace {

// Rounded averages of four pixels, channel by channel. Channels are summed two at a
// time in the 16-bit lanes of a word (blue and red, green and alpha); four bytes never
// carry into the next lane.
inline std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    std::uint32_t blueRed = 0x00020002u, greenAlpha = 0x00020002u;
    for (std::uint32_t p : {a, b, c, d}) {
        blueRed += p & 0x00FF00FFu;
        greenAlpha += (p >> 8) & 0x00FF00FFu;
    }
    return ((blueRed >> 2) & 0x00FF00FFu) | (((greenAlpha >> 2) & 0x00FF00FFu) << 8);
}

#if defined(__SSE2__)
// Four output pixels from two rows of eight: the same rounded sums, eight channels a
// register in 16-bit lanes, so the result is identical to average4's.
inline void averageFour(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const auto pairs = [&](int offset) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + offset));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + offset));
        // Pixels 0 and 1, then 2 and 3, widened and summed over the two rows.
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        // Even pixels beside odd ones: (0 + 1, 2 + 3).
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs(0), pairs(16)));
}
#endif

}  // namespace

void halvePixels(const std::uint8_t* source, std::size_t sourcePitch, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* target, std::size_t targetPitch) {
    if (width == 0 || height == 0) return;
    const std::uint32_t halfWidth = halvedSide(width), halfHeight = halvedSide(height);
    // Always four samples: along a side of one pixel the same pixel counts twice, which
    // keeps the rounded division by four right.
    const std::uint32_t stepX = width > 1 ? 2 : 1;
    const std::size_t nextRow = height > 1 ? sourcePitch : 0;
    for (std::uint32_t y = 0; y < halfHeight; ++y) {
        const std::uint8_t* topBytes = source + std::size_t(y) * (height > 1 ? 2 : 1) * sourcePitch;
        const std::uint8_t* bottomBytes = topBytes + nextRow;
        std::uint8_t* outBytes = target + std::size_t(y) * targetPitch;
        std::uint32_t x = 0;
#if defined(__SSE2__)
        if (stepX == 2)
            for (; x + 4 <= halfWidth; x += 4) averageFour(topBytes + x * 8, bottomBytes + x * 8, outBytes + x * 4);
#endif
        for (; x < halfWidth; ++x) {
            std::uint32_t p[4];
            const std::uint32_t i = x * stepX, j = i + stepX - 1;
            std::memcpy(&p[0], topBytes + i * 4, 4);
            std::memcpy(&p[1], topBytes + j * 4, 4);
            std::memcpy(&p[2], bottomBytes + i * 4, 4);
            std::memcpy(&p[3], bottomBytes + j * 4, 4);
            const std::uint32_t v = average4(p[0], p[1], p[2], p[3]);
            std::memcpy(outBytes + x * 4, &v, 4);
        }
    }
}

OstrelImage halveImage(const OstrelImage& image) {
    OstrelImage half;
    half.hasAlpha = image.hasAlpha;
    if (image.width == 0 || image.height == 0) return half;
    half.width = halvedSide(image.width);
    half.height = halvedSide(image.height);
    half.pixels.resize(std::size_t(half.width) * half.height);
    halvePixels(reinterpret_cast<const std::uint8_t*>(image.pixels.data()), std::size_t(image.width) * 4,
                image.width, image.height, reinterpret_cast<std::uint8_t*>(half.pixels.data()),
                std::size_t(half.width) * 4);
    return half;
}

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
                result |= std::uint32_t(value + 0.5) << (8 * c);
            }
            out.pixels[std::size_t(y) * width + x] = result;
        }
    }
    return out;
}
