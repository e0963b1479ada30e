/*
 * Tests the BMP, bare DIB, PPM and TGA decoders on images built byte by byte in memory, so no
 * sample files are needed. Bytes is the builder: a helper per format writes the header, the test
 * adds palette and pixels, and expectDecoded or expectRefused hands the result to a decoder
 * through the shared Decoder signature. Valid layouts are tables of DecodeCase with chosen
 * expected pixels, invalid ones tables of named inputs. For BMP the building order matters: mark()
 * belongs after the palette and before the pixels, because bmpFile() derives the stored pixel
 * offset from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/image.h"

namespace {

using Decoder = OstrelImageStatus (*)(const std::uint8_t*, std::size_t, OstrelImage&);

// Little-endian bytes, written in order; mark() remembers where the pixels begin.
class Bytes {
public:
    Bytes& u8(std::uint32_t v) {
        data.push_back(std::uint8_t(v));
        return *this;
    }
    Bytes& u16(std::uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::initializer_list<std::uint8_t> bytes) {
        data.insert(data.end(), bytes);
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        data.resize(data.size() + n, 0);
        return *this;
    }
    Bytes& append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    // The offset counts from the start of this builder, not of the finished file; bmpFile() adds
    // the 14 bytes it puts in front.
    Bytes& mark() {
        pixelStart = std::uint32_t(data.size());
        return *this;
    }

    std::vector<std::uint8_t> data;
    // Stays 0 when mark() is not called, as in the BMP refusal cases; bmpFile() then stores 14 as
    // the pixel offset, which points at the info header.
    std::uint32_t pixelStart = 0;
};

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

struct Pixel {
    std::uint32_t x, y, argb;
};

struct DecodeCase {
    const char* name;
    Bytes bytes;
    std::uint32_t width, height;
    bool hasAlpha;
    std::vector<Pixel> pixels;
};

// The size checks are ASSERTs because image.at() below needs an image of the expected shape. An
// ASSERT returns from this helper but not from the calling test, so the remaining cases in a table
// still run.
void expectDecoded(Decoder decode, const std::vector<std::uint8_t>& bytes, const DecodeCase& c) {
    OstrelImage image;
    const OstrelImageStatus status = decode(bytes.data(), bytes.size(), image);
    ASSERT_TRUE(status) << status.reason;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    ASSERT_EQ(image.pixels.size(), std::size_t(c.width) * c.height);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    for (const Pixel& p : c.pixels) EXPECT_EQ(hex(image.at(p.x, p.y)), hex(p.argb)) << "at " << p.x << "," << p.y;
}

void expectRefused(Decoder decode, const std::vector<std::uint8_t>& bytes) {
    OstrelImage image;
    // Starts with a 1x1 image, so that a decoder which refuses the input but leaves its output
    // untouched fails the checks below.
    image.width = image.height = 1;
    image.pixels.assign(1, 0x12345678u);
    const OstrelImageStatus status = decode(bytes.data(), bytes.size(), image);
    ASSERT_FALSE(status);
    EXPECT_NE(status.reason, nullptr);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_TRUE(image.pixels.empty());
}

// ---------------------------------------------------------------------------------------
// BMP and DIB

enum : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitFields = 3 };

// An info header of the given size; from 52 bytes on it holds the colour masks.
Bytes info(std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint32_t bits,
           std::uint32_t compression = BiRgb, std::uint32_t colorsUsed = 0,
           std::vector<std::uint32_t> masks = {}) {
    // Three shapes come out of this: 12 bytes with 16-bit sizes, 16 bytes ending after the bit
    // count, and 40 bytes or more with the longer field list. Another size below 40 would make the
    // subtraction at the end wrap, so callers must not pass one.
    Bytes b;
    b.u32(headerSize);
    if (headerSize == 12) return b.u16(std::uint32_t(width)).u16(std::uint32_t(height)).u16(1).u16(bits);
    // The cast keeps the two's-complement bits, so a height of -2, which means rows stored from
    // the top, is written as FE FF FF FF.
    b.u32(std::uint32_t(width)).u32(std::uint32_t(height)).u16(1).u16(bits);
    if (headerSize == 16) return b;  // OS/2 2.x, in its shortest form
    b.u32(compression);
    b.u32(0).u32(2835).u32(2835).u32(colorsUsed).u32(0);
    // At this point b holds 40 bytes, so a mask is written while it still fits in the header: none
    // at 40, three at 52, four at 56. With a 40-byte header the caller appends the masks
    // afterwards.
    for (std::size_t i = 0; i < masks.size() && b.data.size() + 4 <= headerSize; ++i) b.u32(masks[i]);
    return b.zeros(headerSize - b.data.size());
}

Bytes& paletteEntry(Bytes& b, std::uint32_t rgb) { return b.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8(rgb >> 16).u8(0); }

// A colour for palette index i that no other index shares.
std::uint32_t shade(std::uint32_t i) { return (i * 3) << 16 | (i * 2) << 8 | i; }

Bytes& shadedPalette(Bytes& b, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) paletteEntry(b, shade(i));
    return b;
}

// Also hides the carry of shade() into the top byte for high indices: shade(255) is 0x02FDFEFF,
// the palette stores its low 24 bits, and OR-ing FF on top gives the expected 0xFFFDFEFF.
std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// The file header in front of a bare bitmap whose pixels start at its mark.
std::vector<std::uint8_t> bmpFile(const Bytes& dib, std::uint32_t pixelOffset) {
    Bytes file;
    file.text("BM").u32(std::uint32_t(14 + dib.data.size())).u32(0).u32(pixelOffset);
    return file.append(dib).data;
}
std::vector<std::uint8_t> bmpFile(const Bytes& dib) { return bmpFile(dib, 14 + dib.pixelStart); }

std::vector<DecodeCase> bitmapCases() {
    std::vector<DecodeCase> cases;
    {
        // Three pixels take 9 bytes and are padded to 12. With a positive height the first stored
        // row is the bottom one, so the white pixel lands at (0, 1) and red, from the second row,
        // at (0, 0).
        Bytes b = info(40, 3, 2, 24).mark();
        b.raw({0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0});
        b.raw({0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0});
        cases.push_back({"24-bit bottom-up with rows padded to four bytes", b, 3, 2, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {0, 1, 0xFFFFFFFF},
                          {2, 1, 0xFF123456}}});
    }
    {
        Bytes b = info(40, 1, -2, 24).mark();
        b.raw({0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
        cases.push_back({"24-bit top-down", b, 1, 2, false, {{0, 0, 0xFFFF0000}, {0, 1, 0xFF0000FF}}});
    }
    {
        // The red mask is the lowest byte, so 10 20 30 80 reads as red 10, green 20, blue 30,
        // alpha 80. The second pixel keeps its alpha of 0 because the mask declares the field.
        Bytes b = info(124, 2, 1, 32, BiBitFields, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}).mark();
        b.raw({0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0x00});
        cases.push_back({"32-bit with masks and an alpha mask in a V5 header", b, 2, 1, true,
                         {{0, 0, 0x80102030}, {1, 0, 0x00405060}}});
    }
    {
        // A 4-bit field n widens to n * 17: 0x7800 holds alpha 7 and red 8, which become 0x77 and
        // 0x88.
        Bytes b = info(56, 2, 1, 16, BiBitFields, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}).mark();
        b.u16(0xF00F).u16(0x7800);
        cases.push_back({"16-bit 4-4-4-4 with an alpha mask scales each field", b, 2, 1, true,
                         {{0, 0, 0xFF0000FF}, {1, 0, 0x77880000}}});
    }
    {
        // Without an alpha mask the fourth byte is ambiguous. It is 0 in both pixels here, so the
        // image is expected to be opaque rather than invisible.
        Bytes b = info(40, 2, 1, 32).mark();
        b.raw({1, 2, 3, 0, 4, 5, 6, 0});
        cases.push_back({"32-bit plain with an unused fourth byte is opaque", b, 2, 1, false,
                         {{0, 0, 0xFF030201}, {1, 0, 0xFF060504}}});
    }
    {
        // One non-zero fourth byte, 0x40, makes the whole channel count as alpha, so the second
        // pixel stays at 0 and is not raised to opaque.
        Bytes b = info(40, 2, 1, 32).mark();
        b.raw({1, 2, 3, 0x40, 4, 5, 6, 0});
        cases.push_back({"32-bit plain with alpha in the fourth byte", b, 2, 1, true,
                         {{0, 0, 0x40030201}, {1, 0, 0x00060504}}});
    }
    {
        // colorsUsed is 3, so the pixels start 12 bytes after the header. Index 7 has no entry and
        // is expected as black, not as an error.
        Bytes b = info(40, 4, 1, 8, BiRgb, 3);
        paletteEntry(b, 0xFF0000);
        paletteEntry(b, 0x00FF00);
        paletteEntry(b, 0x0000FF);
        b.mark().raw({0, 2, 1, 7});
        cases.push_back({"8-bit with a short palette; an index past it is black", b, 4, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF0000FF}, {2, 0, 0xFF00FF00}, {3, 0, 0xFF000000}}});
    }
    {
        Bytes b = info(40, 3, 2, 4);
        shadedPalette(b, 16).mark();
        b.raw({0x12, 0x30, 0, 0, 0xF0, 0x90, 0, 0});
        cases.push_back({"4-bit", b, 3, 2, false,
                         {{0, 0, opaque(shade(15))}, {1, 0, opaque(shade(0))}, {2, 0, opaque(shade(9))},
                          {0, 1, opaque(shade(1))}, {2, 1, opaque(shade(3))}}});
    }
    {
        Bytes b = info(40, 10, 1, 1);
        paletteEntry(b, 0);
        paletteEntry(b, 0xFFFFFF);
        b.mark().raw({0xB3, 0x80, 0, 0});  // 1011001110
        cases.push_back({"1-bit", b, 10, 1, false,
                         {{0, 0, 0xFFFFFFFF}, {1, 0, 0xFF000000}, {3, 0, 0xFFFFFFFF}, {4, 0, 0xFF000000},
                          {8, 0, 0xFFFFFFFF}, {9, 0, 0xFF000000}}});
    }
    {
        Bytes b;
        b.u32(12).u16(2).u16(1).u16(1).u16(1);
        b.raw({0, 0, 0xFF, 0xFF, 0, 0}).mark().raw({0x40, 0, 0, 0});
        cases.push_back({"OS/2 core header with three-byte palette entries", b, 2, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF0000FF}}});
    }
    {
        Bytes b = info(64, 2, 2, 24).mark();
        b.raw({0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
        b.raw({0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0});
        cases.push_back({"OS/2 2.x 64-byte header, 24-bit", b, 2, 2, false,
                         {{0, 1, 0xFFFF0000}, {1, 1, 0xFF00FF00}, {0, 0, 0xFF0000FF}, {1, 0, 0xFF123456}}});
    }
    {
        Bytes b = info(16, 3, 1, 8);
        shadedPalette(b, 256).mark();
        b.raw({7, 0, 255, 0});
        cases.push_back({"OS/2 2.x 16-byte header, 8-bit with a full palette of four-byte entries", b, 3, 1, false,
                         {{0, 0, opaque(shade(7))}, {1, 0, opaque(shade(0))}, {2, 0, opaque(shade(255))}}});
    }
    {
        Bytes b = info(64, 4, 1, 8, BiRle8, 2);
        shadedPalette(b, 2).mark();
        b.raw({4, 1, 0, 1});
        cases.push_back({"OS/2 2.x run-length", b, 4, 1, false, {{0, 0, opaque(shade(1))}, {3, 0, opaque(shade(1))}}});
    }
    {
        // info() writes no masks into a 40-byte header, so they are appended and the mark comes
        // after them. In 0x0841 the fields are 1, 2 and 1; scaled up from 5, 6 and 5 bits, each
        // becomes 8.
        Bytes b = info(40, 3, 1, 16, BiBitFields).u32(0xF800).u32(0x07E0).u32(0x001F).mark();
        b.u16(0xF800).u16(0x07E0).u16(0x0841).u16(0);
        cases.push_back({"16-bit 5-6-5 with the masks after a 40-byte header", b, 3, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF080808}}});
    }
    {
        Bytes b = info(40, 3, 1, 16).mark();
        b.u16(0x7C00).u16(0x03E0).u16(0x801F).u16(0);
        cases.push_back({"16-bit default 5-5-5 ignores the top bit", b, 3, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}}});
    }
    {
        Bytes b = info(40, 4, 3, 8, BiRle8, 4);
        // Index 0 is a dark blue, not black, so that pixels the stream skips can be told apart
        // from pixels painted with index 0.
        paletteEntry(b, 0x000010);
        paletteEntry(b, 0xFF0000);
        paletteEntry(b, 0x00FF00);
        paletteEntry(b, 0x0000FF);
        b.mark();
        b.raw({4, 1, 0, 0});                             // bottom row: a run
        b.raw({0, 3, 2, 3, 1, 0, 0, 0});                 // absolute run, padded; end of line
        // Paints x = 0, then the delta 0 2 2 0 moves from x = 1 to x = 3, where a single pixel of
        // index 1 is painted.
        b.raw({1, 3, 0, 2, 2, 0, 1, 1, 0, 1});           // delta over two pixels; end of bitmap
        cases.push_back({"RLE8 runs, absolute run, delta; unreached pixels black", b, 4, 3, false,
                         {{0, 2, 0xFFFF0000}, {3, 2, 0xFFFF0000}, {0, 1, 0xFF00FF00}, {1, 1, 0xFF0000FF},
                          {2, 1, 0xFFFF0000}, {3, 1, 0xFF000000}, {0, 0, 0xFF0000FF}, {1, 0, 0xFF000000},
                          {2, 0, 0xFF000000}, {3, 0, 0xFFFF0000}}});
    }
    {
        Bytes b = info(40, 2, 2, 8, BiRle8, 3);
        shadedPalette(b, 3).mark();
        b.raw({255, 1, 0, 0, 2, 2, 0, 1});
        cases.push_back({"RLE8 run longer than its row stops at the row's end", b, 2, 2, false,
                         {{0, 1, opaque(shade(1))}, {1, 1, opaque(shade(1))}, {0, 0, opaque(shade(2))},
                          {1, 0, opaque(shade(2))}}});
    }
    {
        Bytes b = info(40, 2, 2, 8, BiRle8, 3);
        shadedPalette(b, 3).mark();
        // After one pixel the delta moves 200 rows on, beyond the image; the run 1 1 behind it
        // must not paint, and 0 9 promises nine indices that are not there. The image is still
        // accepted, with the unpainted pixels black.
        b.raw({1, 2, 0, 2, 0, 200, 1, 1, 0, 9});
        cases.push_back({"RLE8 delta past the bottom and a cut escape end the stream", b, 2, 2, false,
                         {{0, 1, opaque(shade(2))}, {1, 1, 0xFF000000}, {0, 0, 0xFF000000}}});
    }
    {
        Bytes b = info(40, 10, 1, 4, BiRle4);
        shadedPalette(b, 16).mark();
        // 4 12 alternates nibbles into 1 2 1 2. The absolute run of five takes three bytes, 34 5F
        // 70, giving 3 4 5 15 7, and one pad byte follows. 1 20 adds the tenth pixel.
        b.raw({4, 0x12, 0, 5, 0x34, 0x5F, 0x70, 0, 1, 0x20, 0, 1});
        cases.push_back({"RLE4 runs alternate nibbles; an odd absolute run is padded", b, 10, 1, false,
                         {{0, 0, opaque(shade(1))}, {1, 0, opaque(shade(2))}, {3, 0, opaque(shade(2))},
                          {4, 0, opaque(shade(3))}, {6, 0, opaque(shade(5))}, {7, 0, opaque(shade(15))},
                          {8, 0, opaque(shade(7))}, {9, 0, opaque(shade(2))}}});
    }
    return cases;
}

// A bare bitmap carries no pixel offset, so decodeDib has to work out the start from header, masks
// and palette; running both on the same bytes shows that the two ways agree.
TEST(BmpDecoder, DecodesEachLayoutAsFileAndAsBareBitmap) {
    for (const DecodeCase& c : bitmapCases()) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("BMP file");
            expectDecoded(decodeBmp, bmpFile(c.bytes), c);
        }
        {
            SCOPED_TRACE("bare DIB");
            expectDecoded(decodeDib, c.bytes.data, c);
        }
    }
}

TEST(BmpDecoder, FindsPixelsByTheFileOffsetOrAfterThePaletteWhenItIsOutOfRange) {
    Bytes gap = info(40, 1, 1, 24);
    gap.zeros(6).mark().raw({1, 2, 3, 0});
    const DecodeCase expected{"", gap, 1, 1, false, {{0, 0, 0xFF030201}}};
    expectDecoded(decodeBmp, bmpFile(gap), expected);

    Bytes plain = info(40, 1, 1, 24).mark().raw({1, 2, 3, 0});
    // The pixels sit at 54 and the file ends at 58. The offsets are zero, inside the info header,
    // exactly at the end, and so large that adding a size in 32 bits would wrap; in each case
    // decoding is expected to start after the header instead.
    for (std::uint32_t offset : {0u, 20u, 14u + 40u + 4u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(offset);
        expectDecoded(decodeBmp, bmpFile(plain, offset), expected);
    }
}

TEST(BmpDecoder, RefusesCorruptAndAbsurdInput) {
    Bytes shortPalette = info(40, 2, 2, 8);
    shortPalette.zeros(10);
    Bytes shortMasks = info(40, 1, 1, 16, BiBitFields).u32(0xF800).u32(0x07E0);
    Bytes oneRowShort = info(40, 3, 2, 24).zeros(12);
    // 80 million pixels take 320,000,000 bytes as 32-bit values, above the 268,435,456 of 256 MiB.
    // Since skipped pixels are allowed in run-length data, the short stream is no fault in itself;
    // the size has to be what gets it refused.
    Bytes overBudgetRle = info(40, 16000, 5000, 8, BiRle8, 1).zeros(4).raw({0, 1});
    // INT32_MIN has no positive counterpart in 32 bits, so a decoder cannot simply negate it to
    // get the row count.
    Bytes minHeight = info(40, 1, INT32_MIN, 24).zeros(4);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"signature only", {'B', 'M'}},
        {"file header only", bmpFile(Bytes())},
        {"info header cut short", [] {
             auto f = bmpFile(info(40, 1, 1, 24).zeros(4));
             f.resize(30);
             return f;
         }()},
        {"unknown info header size", bmpFile(info(41, 1, 1, 24).zeros(4))},
        {"zero width", bmpFile(info(40, 0, 1, 24).zeros(4))},
        {"negative width", bmpFile(info(40, -3, 1, 24).zeros(12))},
        {"zero height", bmpFile(info(40, 1, 0, 24).zeros(4))},
        {"2 bits a pixel", bmpFile(info(40, 1, 1, 2).zeros(24))},
        {"24-bit run-length", bmpFile(info(40, 1, 1, 24, BiRle8).zeros(4))},
        {"24-bit bitfields", bmpFile(info(40, 1, 1, 24, BiBitFields).zeros(16))},
        {"JPEG compression", bmpFile(info(40, 1, 1, 24, 4).zeros(4))},
        {"OS/2 Huffman coding, not bit fields", bmpFile(info(64, 1, 1, 16, 3).zeros(12 + 4))},
        {"OS/2 24-bit run-length", bmpFile(info(64, 1, 1, 24, 4).zeros(4))},
        {"OS/2 16-byte header cut short", [] {
             auto f = bmpFile(info(16, 1, 1, 24).zeros(4));
             f.resize(14 + 12);
             return f;
         }()},
        {"32 bits in a core header", bmpFile(info(12, 1, 1, 32).zeros(4))},
        {"palette past the end", bmpFile(shortPalette)},
        {"masks past the end", bmpFile(shortMasks)},
        {"pixel rows missing", bmpFile(oneRowShort)},
        {"no pixel data at all", bmpFile(info(40, 1, 1, 24))},
        {"100000 x 100000", bmpFile(info(40, 100000, 100000, 24).zeros(16))},
        {"height INT32_MIN", bmpFile(minHeight)},
        {"run-length image over 256 MiB decoded", bmpFile(overBudgetRle)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(decodeBmp, c.file);
        // The same bytes without their file header must fail as a bare bitmap too.
        if (c.file.size() > 14) expectRefused(decodeDib, std::vector<std::uint8_t>(c.file.begin() + 14, c.file.end()));
    }
}

TEST(BmpDecoder, BareBitmapRefusesBytesThatAreNotOne) {
    Bytes noPlanes = info(40, 1, 1, 24).zeros(4);
    // Byte 12 is the low byte of the plane count, after size, width and height of four bytes each.
    // With no signature to go by, a bare bitmap has to be recognised by its header fields.
    noPlanes.data[12] = 0;
    expectRefused(decodeDib, noPlanes.data);
    expectRefused(decodeDib, Bytes().text("This is a sentence and no bitmap at all.").data);
    expectRefused(decodeDib, Bytes().u32(40).data);
    expectRefused(decodeDib, {});
}

// ---------------------------------------------------------------------------------------
// PPM

Bytes ppm(const std::string& header, std::initializer_list<std::uint8_t> raw = {}) {
    // The chain returns a reference to the temporary, which the return by value copies before the
    // temporary is gone. Returning Bytes& here would dangle.
    return Bytes().text(header).raw(raw);
}

TEST(PpmDecoder, DecodesPlainAndRawSamples) {
    // Samples are scaled to 0..255 by the stated maximum and rounded: 7 of 15 gives 119 (0x77),
    // 500 of 1000 gives 127.5 and so 0x80, and 0xFF00 of 65535 gives 0xFE. The raw case beginning
    // with space, newline and tab checks that one whitespace byte ends the header and the next
    // ones are already pixels.
    const std::vector<DecodeCase> cases = {
        {"plain with comments anywhere in the header",
         ppm("P3\n# made by hand\n2 # width\n1\n255\n255 0 0   0 0 255\n"), 2, 1, false,
         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF0000FF}}},
        {"plain with a comment right after the signature and a small maximum",
         ppm("P3#c\n1 2 15 15 7 0\n0 0 1"), 1, 2, false, {{0, 0, 0xFFFF7700}, {0, 1, 0xFF000011}}},
        {"raw, first samples equal to whitespace bytes", ppm("P6 2 1 255\n", {' ', '\n', '\t', 1, 2, 3}), 2, 1,
         false, {{0, 0, 0xFF200A09}, {1, 0, 0xFF010203}}},
        {"raw 16-bit samples are big-endian", ppm("P6\n2 1\n65535\n", {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00,
                                                                      0x80, 0x00, 0x00, 0x00, 0x01, 0x00}),
         2, 1, false, {{0, 0, 0xFFFF01FE}, {1, 0, 0xFF800001}}},
        {"raw two-byte samples with a maximum of 1000",
         ppm("P6 1 1 1000\n", {0x03, 0xE8, 0x01, 0xF4, 0x00, 0x00}), 1, 1, false, {{0, 0, 0xFFFF8000}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectDecoded(decodePpm, c.bytes.data, c);
    }
}

TEST(PpmDecoder, RefusesCorruptAndAbsurdInput) {
    // 4294967296 is 2^32 and would turn into a width of 0 if cut to 32 bits. 100000 x 100000 would
    // need 30,000,000,000 sample bytes, and the case with two-byte samples stops at 5 of 6 bytes.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes()},
        {"signature only", ppm("P6")},
        {"greymap", ppm("P5 1 1 255\n", {0})},
        {"signature run into a number", ppm("P61 1 255\n", {0, 0, 0})},
        {"header cut short", ppm("P6\n1 1\n")},
        {"negative width", ppm("P3 -1 1 255 0 0 0")},
        {"zero width", ppm("P3 0 1 255 ")},
        {"zero height", ppm("P6 1 0 255\n")},
        {"maximum 0", ppm("P3 1 1 0 0 0 0")},
        {"maximum 65536", ppm("P3 1 1 65536 0 0 0")},
        {"width followed by letters", ppm("P3 12a 1 255 0 0 0")},
        {"no whitespace after a raw header", ppm("P6 1 1 255", {})},
        {"plain sample that overflows", ppm("P3 1 1 255 99999999999999999999 0 0")},
        {"plain sample above the maximum", ppm("P3 1 1 15 16 0 0")},
        {"plain sample that is not a number", ppm("P3 1 1 255 1 x 3")},
        {"plain samples missing", ppm("P3 2 1 255 1 2 3 4 5")},
        {"raw sample above the maximum", ppm("P6 1 1 100\n", {101, 0, 0})},
        {"raw samples missing", ppm("P6 2 1 255\n", {1, 2, 3, 4, 5})},
        {"raw 16-bit samples missing a byte", ppm("P6 1 1 65535\n", {0, 1, 0, 1, 0})},
        {"100000 x 100000", ppm("P6 100000 100000 255\n", {1, 2, 3, 4, 5, 6})},
        {"width past 32 bits", ppm("P3 4294967296 1 255 0 0 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(decodePpm, c.bytes.data);
    }
}

// ---------------------------------------------------------------------------------------
// TGA

// A TGA header: 1 x 1 24-bit true colour from the bottom left unless told otherwise.
struct Tga {
    // The defaults form a valid header for a single pixel of three bytes, so a case states just
    // what it changes. Values are not checked, which lets the refusal cases write impossible ones.
    std::uint32_t idLength = 0, mapType = 0, imageType = 2, mapFirst = 0, mapLength = 0, mapDepth = 0;
    std::uint32_t width = 1, height = 1, depth = 24, descriptor = 0;

    Tga& id(std::uint32_t length) { idLength = length; return *this; }
    Tga& type(std::uint32_t t) { imageType = t; return *this; }
    Tga& map(std::uint32_t type, std::uint32_t first, std::uint32_t length, std::uint32_t entryDepth) {
        mapType = type;
        mapFirst = first;
        mapLength = length;
        mapDepth = entryDepth;
        return *this;
    }
    Tga& size(std::uint32_t w, std::uint32_t h) { width = w; height = h; return *this; }
    Tga& bits(std::uint32_t d) { depth = d; return *this; }
    Tga& desc(std::uint32_t d) { descriptor = d; return *this; }

    // Writes 18 bytes in file order, with the image origin left at 0, 0. The image id, the colour
    // map and the pixels follow in that order and are added by the caller.
    Bytes header() const {
        Bytes b;
        b.u8(idLength).u8(mapType).u8(imageType).u16(mapFirst).u16(mapLength).u8(mapDepth);
        return b.u16(0).u16(0).u16(width).u16(height).u8(depth).u8(descriptor);
    }
};

constexpr std::uint32_t TopLeft = 0x20, RightToLeft = 0x10;

// An extension area whose attributes type says what the alpha channel holds, and the
// footer that points at it.
Bytes& tgaFooter(Bytes& b, std::uint32_t attributesType) {
    // Taken before anything is appended, since it is the offset of the extension area from the
    // start of the file. b must therefore already hold the complete image.
    const std::uint32_t extension = std::uint32_t(b.data.size());
    b.u16(495).zeros(492).u8(attributesType);
    // The 26-byte footer has to be the last thing in the file: the offset of the extension area, 0
    // for no developer area, and the signature with its point and zero byte.
    b.u32(extension).u32(0).text("TRUEVISION-XFILE.").u8(0);
    return b;
}

std::vector<DecodeCase> tgaCases() {
    std::vector<DecodeCase> cases;
    {
        Bytes b = Tga().size(2, 2).header();
        b.raw({0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF});
        cases.push_back({"24-bit from the bottom left", b, 2, 2, false,
                         {{0, 1, 0xFFFF0000}, {1, 1, 0xFF00FF00}, {0, 0, 0xFF0000FF}, {1, 0, 0xFFFFFFFF}}});
    }
    const std::initializer_list<std::uint8_t> rgba = {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x10};
    {
        Bytes b = Tga().size(2, 2).bits(32).desc(TopLeft | 8).header().raw(rgba);
        cases.push_back({"32-bit from the top left", b, 2, 2, true,
                         {{0, 0, 0x80030201}, {1, 0, 0xFF060504}, {0, 1, 0x00090807}, {1, 1, 0x100C0B0A}}});
    }
    {
        Bytes b = Tga().size(2, 2).bits(32).desc(8).header().raw(rgba);
        cases.push_back({"32-bit from the bottom left", b, 2, 2, true,
                         {{0, 1, 0x80030201}, {1, 1, 0xFF060504}, {0, 0, 0x00090807}, {1, 0, 0x100C0B0A}}});
    }
    {
        Bytes b = Tga().size(2, 1).desc(TopLeft | RightToLeft).header();
        b.raw({0, 0, 0xFF, 0, 0xFF, 0});
        cases.push_back({"24-bit from the top right", b, 2, 1, false, {{1, 0, 0xFFFF0000}, {0, 0, 0xFF00FF00}}});
    }
    {
        Bytes b = Tga().type(10).size(3, 2).desc(TopLeft).header();
        // A packet's low seven bits hold its length minus one. 0x83 repeats red four times,
        // filling row 0 and the first pixel of row 1; 0x01 is followed by two literal pixels.
        b.raw({0x83, 0, 0, 0xFF, 0x01, 0, 0xFF, 0, 0xFF, 0, 0});
        cases.push_back({"run-length 24-bit with a run across rows", b, 3, 2, false,
                         {{0, 0, 0xFFFF0000}, {2, 0, 0xFFFF0000}, {0, 1, 0xFFFF0000}, {1, 1, 0xFF00FF00},
                          {2, 1, 0xFF0000FF}}});
    }
    {
        Bytes b = Tga().type(10).size(2, 1).header().raw({0xFF, 1, 2, 3});
        cases.push_back({"run-length packet past the last pixel is cut short", b, 2, 1, false,
                         {{0, 0, 0xFF030201}, {1, 0, 0xFF030201}}});
    }
    {
        // The map covers indices 2 to 4, so pixel value 2 takes entry 0 (red) and 4 takes entry 2
        // (blue), while 1 and 5 lie on either side of it.
        Bytes b = Tga().type(1).map(1, 2, 3, 24).size(4, 1).bits(8).desc(TopLeft).header();
        b.raw({0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}).raw({2, 4, 1, 5});
        cases.push_back({"colour-mapped from a first index; indices outside the map are black", b, 4, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF0000FF}, {2, 0, 0xFF000000}, {3, 0, 0xFF000000}}});
    }
    {
        Bytes b = Tga().type(9).map(1, 0, 2, 16).size(3, 1).bits(8).header();
        b.u16(0x7C00).u16(0x001F).raw({0x81, 0, 0x00, 1});
        cases.push_back({"run-length colour-mapped with 16-bit entries", b, 3, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFFFF0000}, {2, 0, 0xFF0000FF}}});
    }
    {
        Bytes b = Tga().type(3).size(2, 1).bits(8).header().raw({0, 0x80});
        cases.push_back({"greyscale", b, 2, 1, false, {{0, 0, 0xFF000000}, {1, 0, 0xFF808080}}});
    }
    {
        Bytes b = Tga().type(11).size(3, 1).bits(8).header().raw({0x82, 0x40});
        cases.push_back({"run-length greyscale", b, 3, 1, false, {{0, 0, 0xFF404040}, {2, 0, 0xFF404040}}});
    }
    {
        Bytes b = Tga().type(3).size(1, 1).bits(16).desc(8).header().raw({0x40, 0x80});
        cases.push_back({"greyscale with alpha", b, 1, 1, true, {{0, 0, 0x80404040}}});
    }
    {
        // The top bit is alpha here: 0xFC00 is opaque red, 0x03E0 green with alpha 0. The next
        // case has the same words but declares no alpha bits, so both pixels are opaque.
        Bytes b = Tga().size(2, 1).bits(16).desc(1).header().u16(0xFC00).u16(0x03E0);
        cases.push_back({"16-bit with an attribute bit carries alpha", b, 2, 1, true,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0x0000FF00}}});
    }
    {
        Bytes b = Tga().size(2, 1).bits(16).header().u16(0xFC00).u16(0x03E0);
        cases.push_back({"16-bit without attribute bits is opaque", b, 2, 1, false,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}}});
    }
    {
        Bytes b = Tga().size(2, 1).bits(15).header().u16(0x001F).u16(0x4210);
        cases.push_back({"15-bit fields are widened to 8 bits", b, 2, 1, false,
                         {{0, 0, 0xFF0000FF}, {1, 0, 0xFF848484}}});
    }
    {
        // The descriptor declares alpha, but an image whose alpha is 0 throughout would be
        // invisible, so it is expected as opaque.
        Bytes b = Tga().size(2, 1).bits(32).desc(8).header().raw({1, 2, 3, 0, 4, 5, 6, 0});
        cases.push_back({"32-bit whose alpha is zero everywhere is opaque", b, 2, 1, false,
                         {{0, 0, 0xFF030201}, {1, 0, 0xFF060504}}});
    }
    {
        // The attributes type in the extension area overrides the descriptor: with 0 the stored
        // alpha of 0x80 is ignored, with 3 in the next case it is kept.
        Bytes b = Tga().size(1, 1).bits(32).desc(8).header().raw({1, 2, 3, 0x80});
        cases.push_back({"extension area saying alpha is unused", tgaFooter(b, 0), 1, 1, false,
                         {{0, 0, 0xFF030201}}});
    }
    {
        Bytes b = Tga().size(1, 1).bits(32).desc(8).header().raw({1, 2, 3, 0x80});
        cases.push_back({"extension area saying alpha is used", tgaFooter(b, 3), 1, 1, true, {{0, 0, 0x80030201}}});
    }
    {
        Bytes b = Tga().id(3).map(1, 0, 2, 24).header();
        b.text("abc").zeros(6).raw({1, 2, 3});
        cases.push_back({"image id and an unused colour map are skipped", b, 1, 1, false, {{0, 0, 0xFF030201}}});
    }
    return cases;
}

TEST(TgaDecoder, DecodesEachLayout) {
    for (const DecodeCase& c : tgaCases()) {
        SCOPED_TRACE(c.name);
        expectDecoded(decodeTga, c.bytes.data, c);
    }
}

TEST(TgaDecoder, RefusesCorruptAndAbsurdInput) {
    Bytes hugeRun = Tga().type(11).size(16384, 8192).bits(8).header();
    // 134,217,728 pixels in packets of 128 make about 2 MiB of complete, valid data that would
    // decode to 512 MiB, so the size limit is the reason left for refusing it.
    for (int i = 0; i < 16384 * 8192 / 128; ++i) hugeRun.raw({0xFF, 0});
    // Where run-length BMP data may stop early, TGA packets that end before the last pixel are
    // refused: 0x81 covers two of three pixels. The map fields are checked even for true-colour
    // images that do not use them, as in the empty map case.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes()},
        {"header cut short", Bytes().zeros(17)},
        {"colour map type 2", Tga().map(2, 0, 0, 0).header().zeros(3)},
        {"image type 4", Tga().type(4).header().zeros(3)},
        {"image type 0", Tga().type(0).header().zeros(3)},
        {"colour-mapped without a map", Tga().type(1).bits(8).header().zeros(1)},
        {"map length without a map", Tga().map(0, 0, 5, 0).header().zeros(3)},
        {"empty map", Tga().map(1, 0, 0, 24).header().zeros(3)},
        {"8-bit map entries", Tga().map(1, 0, 1, 8).header().zeros(4)},
        {"12-bit true colour", Tga().bits(12).header().zeros(2)},
        {"24-bit greyscale", Tga().type(3).header().zeros(3)},
        {"24-bit indices", Tga().type(1).map(1, 0, 1, 24).header().zeros(6)},
        {"zero width", Tga().size(0, 1).header().zeros(3)},
        {"zero height", Tga().size(1, 0).header().zeros(3)},
        {"interleaving bits", Tga().desc(0x40).header().zeros(3)},
        {"9 attribute bits", Tga().bits(32).desc(9).header().zeros(4)},
        {"colour map past the end", Tga().type(1).map(1, 0, 4, 24).bits(8).header().zeros(5)},
        {"pixels missing a byte", Tga().size(2, 2).header().zeros(11)},
        {"run packet without its colour", Tga().type(10).header().raw({0x80, 1, 2})},
        {"raw packet cut short", Tga().type(10).size(2, 1).header().raw({0x01, 1, 2, 3, 4})},
        {"packets end before the last pixel", Tga().type(10).size(3, 1).header().raw({0x81, 1, 2, 3})},
        {"65535 x 65535", Tga().size(65535, 65535).header().zeros(3)},
        {"run-length image over 256 MiB decoded", hugeRun},
        {"a sentence", Bytes().text("This is a sentence and no image at all.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(decodeTga, c.bytes.data);
    }
}

// ---------------------------------------------------------------------------------------

// A file cut anywhere inside its pixels must be refused, not read past its end.
TEST(ImageDecoders, RefuseEveryTruncationOfAWholeImage) {
    Bytes bmp24 = info(40, 3, 2, 24).mark().zeros(24);
    Bytes tgaRaw = Tga().size(3, 2).header().zeros(18);
    Bytes tgaRle = Tga().type(10).size(3, 2).header().raw({0x01, 1, 2, 3, 4, 5, 6, 0x83, 7, 8, 9});
    Bytes ppmRaw = ppm("P6 2 2 65535\n").zeros(24);
    const struct {
        const char* name;
        Decoder decode;
        std::vector<std::uint8_t> bytes;
        std::size_t shortestAccepted;  // a bitmap's last row may lack its padding
    } cases[] = {
        {"BMP", decodeBmp, bmpFile(bmp24), 14 + 40 + 12 + 9},
        {"DIB", decodeDib, bmp24.data, 40 + 12 + 9},
        {"TGA", decodeTga, tgaRaw.data, tgaRaw.data.size()},
        {"run-length TGA", decodeTga, tgaRle.data, tgaRle.data.size()},
        {"PPM", decodePpm, ppmRaw.data, ppmRaw.data.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t size = 0; size < c.shortestAccepted; ++size) {
            SCOPED_TRACE(size);
            // The copy holds exactly size bytes, so a read past the cut leaves the vector's
            // contents rather than finding the rest of the image.
            expectRefused(c.decode, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.begin() + size));
        }
        OstrelImage image;
        EXPECT_TRUE(c.decode(c.bytes.data(), c.shortestAccepted, image));
    }
}

}  // namespace
