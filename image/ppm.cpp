/*
 * Decodes plain (P3) and raw (P6) PPM data into opaque 0xAARRGGBB words. A small reader walks the
 * header's width, height and maximum sample value, and the sizes are then weighed against the
 * bytes left before the image is allocated. Plain samples go on through the same reader, while raw
 * ones are read directly from its position. Both kinds are checked against the maximum and scaled
 * to 8 bits.
 */
#include <cstdint>

#include "image/image.h"

namespace {

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

class PpmReader {
public:
    PpmReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    const std::uint8_t* here() const { return data_ + pos_; }

    void skipSpaceAndComments() {
        while (pos_ < size_) {
            if (isSpace(data_[pos_])) {
                ++pos_;
            } else if (data_[pos_] == '#') {
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // A decimal number no greater than limit, ending at whitespace, a comment or the
    // end of the data. Anything else there means the bytes are not what they claim.
    const char* number(std::uint32_t limit, std::uint32_t& value) {
        // Leaves the reader just after the last digit, so the whitespace that ends a raw header is
        // still there for skipOneSpace. On failure value is left untouched and the returned text
        // says why.
        skipSpaceAndComments();
        if (pos_ >= size_) return "truncated";
        if (!isDigit(data_[pos_])) return "not a number";
        std::uint64_t v = 0;
        while (pos_ < size_ && isDigit(data_[pos_])) {
            v = v * 10 + (data_[pos_] - '0');
            // Testing after each digit stops a long run of digits before the 64-bit sum can
            // overflow.
            if (v > limit) return "number too large";
            ++pos_;
        }
        // "12#note" gives 12, but "12x" is refused.
        if (pos_ < size_ && !isSpace(data_[pos_]) && data_[pos_] != '#') return "not a number";
        value = std::uint32_t(v);
        return nullptr;
    }

    bool skipOneSpace() {
        if (pos_ >= size_ || !isSpace(data_[pos_])) return false;
        ++pos_;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::uint32_t scaled(std::uint32_t sample, std::uint32_t maxValue) {
    // Adding half the divisor rounds to nearest: sample 16 of 31 gives (4080 + 15) / 31 = 132. The
    // largest product, 65535 * 255, still fits in 32 bits.
    return maxValue == 255 ? sample : (sample * 255 + maxValue / 2) / maxValue;
}

OstrelImageStatus decode(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    if (size < 3 || data[0] != 'P' || (data[1] != '3' && data[1] != '6') || (!isSpace(data[2]) && data[2] != '#'))
        return OstrelImageStatus::notThisFormat("not a PPM file");
    const bool plain = data[1] == '3';
    PpmReader reader(data + 2, size - 2);

    std::uint32_t width = 0, height = 0, maxValue = 0;
    if (const char* why = reader.number(0xFFFFFFFFu, width)) return OstrelImageStatus::fail(why);
    if (const char* why = reader.number(0xFFFFFFFFu, height)) return OstrelImageStatus::fail(why);
    if (const char* why = reader.number(65535, maxValue)) return OstrelImageStatus::fail(why);
    if (width == 0 || height == 0) return OstrelImageStatus::fail("empty image");
    if (maxValue == 0) return OstrelImageStatus::fail("maximum sample value is 0");
    // Exactly one whitespace byte ends a raw header: the byte after it is a sample even
    // when its value happens to be that of a space.
    if (!plain && !reader.skipOneSpace()) return OstrelImageStatus::fail("truncated header");

    // Checked against the bytes before anything is allocated, so that a few bytes
    // cannot ask for a large image. A plain sample takes at least a digit and a space.
    const std::uint64_t samplesHeld = plain ? (std::uint64_t(reader.remaining()) + 1) / 2
                                            : reader.remaining() / (maxValue > 255 ? 2 : 1);
    const std::uint64_t pixelsHeld = samplesHeld / 3;
    // Passing this test means width * height is at most pixelsHeld. For plain data " 1 2 3 4 5 6"
    // has 12 bytes, so (12 + 1) / 2 = 6 samples or 2 pixels; the added 1 is there because the last
    // sample needs no space after it.
    if (height > pixelsHeld / width) return OstrelImageStatus::fail("truncated pixel data");

    if (OstrelImageStatus status = allocateImage(image, width, height); !status) return status;

    const std::uint64_t count = std::uint64_t(width) * height;
    if (plain) {
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t rgb[3];
            for (std::uint32_t& sample : rgb) {
                // The size test above is only a lower bound for plain data, as numbers may be
                // longer or spaced wider, so running out of bytes is still possible here.
                if (const char* why = reader.number(65535, sample)) return OstrelImageStatus::fail(why);
                if (sample > maxValue) return OstrelImageStatus::fail("sample above the maximum value");
                sample = scaled(sample, maxValue);
            }
            image.pixels[i] = 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        }
    } else {
        // No bounds test is needed in this loop: the raw size test counted the exact bytes per
        // sample.
        const std::uint8_t* p = reader.here();
        const bool wide = maxValue > 255;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t rgb[3];
            for (std::uint32_t& sample : rgb) {
                // Wide samples are stored high byte first: 0x01 0x02 reads as 258.
                sample = wide ? (std::uint32_t(p[0]) << 8 | p[1]) : p[0];
                p += wide ? 2 : 1;
                if (sample > maxValue) return OstrelImageStatus::fail("sample above the maximum value");
                sample = scaled(sample, maxValue);
            }
            image.pixels[i] = 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        }
    }
    return OstrelImageStatus::ok();
}

}  // namespace

OstrelImageStatus decodePpm(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    image = OstrelImage{};
    const OstrelImageStatus status = decode(data, size, image);
    // Decoding can fail halfway through the pixels, so a partly filled image is dropped here.
    if (!status) image = OstrelImage{};
    return status;
}
