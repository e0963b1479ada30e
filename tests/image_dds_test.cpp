/*
 * Tests parseDds, ddsLevelSize and decodeDdsLevel on DDS files built in memory. A Header, valid by
 * default, is altered by a test and written out by ddsFile() together with hand-made pixel or
 * block data. parseDds then splits the file into levels that hold the stored bytes, and
 * decodeDdsLevel turns one chosen level into an ARGB image; the tests check both stages. The
 * groups cover uncompressed layouts, DXT blocks, mip chains and cube maps, and finally files and
 * surfaces that have to be refused, where the output must come back empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Dxt1 = 0x31545844;  // 'DXT1' read as a little-endian dword
// The code's last character sits in the top byte, so adding 1 << 24 turns '1' into '2'; the others
// follow the same way.
constexpr std::uint32_t Dxt2 = Dxt1 + (1u << 24);
constexpr std::uint32_t Dxt3 = Dxt1 + (2u << 24);
constexpr std::uint32_t Dxt4 = Dxt1 + (3u << 24);
constexpr std::uint32_t Dxt5 = Dxt1 + (4u << 24);

struct LittleEndian {
    Bytes bytes;
    LittleEndian& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    LittleEndian& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    LittleEndian& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    LittleEndian& text(const char* s) {
        while (*s) u8(static_cast<std::uint8_t>(*s++));
        return *this;
    }
    LittleEndian& append(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// The pixel format part of the header, as writers fill it in.
struct PixelFormat {
    std::uint32_t flags, fourCC, bitCount, red, green, blue, alpha;
};

constexpr std::uint32_t AlphaPixels = 0x1, FourCC = 0x4, Rgb = 0x40;

PixelFormat compressed(std::uint32_t code) { return {FourCC, code, 0, 0, 0, 0, 0}; }
const PixelFormat A8R8G8B8 = {Rgb | AlphaPixels, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
const PixelFormat X8R8G8B8 = {Rgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
const PixelFormat R5G6B5 = {Rgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
const PixelFormat X1R5G5B5 = {Rgb, 0, 16, 0x7C00, 0x03E0, 0x001F, 0};
const PixelFormat A1R5G5B5 = {Rgb | AlphaPixels, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
const PixelFormat A4R4G4B4 = {Rgb | AlphaPixels, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr std::uint32_t Luminance = 0x20000, AlphaOnly = 0x2;
const PixelFormat R8G8B8 = {Rgb, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
const PixelFormat L8 = {Luminance, 0, 8, 0xFF, 0, 0, 0};
const PixelFormat A8L8 = {Luminance | AlphaPixels, 0, 16, 0x00FF, 0, 0, 0xFF00};
const PixelFormat A8 = {AlphaOnly, 0, 8, 0, 0, 0, 0xFF};

// The defaults describe a valid 4x4 DXT1 texture with one level, which needs 8 bytes of data.
// Tests change a few fields and leave the rest, so a refusal can be traced to that change.
struct Header {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    PixelFormat format = compressed(Dxt1);
    std::uint32_t mipCount = 1;
    std::uint32_t caps2 = 0;
    std::uint32_t size = 124;
    std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
    std::uint32_t depth = 0;
    const char* magic = "DDS ";
};

// Produces 4 bytes of magic, a 124-byte header and then data as given. Nothing is checked or
// adjusted to fit, so header and data can be made to disagree.
Bytes ddsFile(const Header& h, const Bytes& data) {
    LittleEndian w;
    // Height comes before width in this format. The field after them, pitch or linear size, is
    // left at 0, so parseDds has to work out the level sizes itself.
    w.text(h.magic).u32(h.size).u32(h.flags).u32(h.height).u32(h.width).u32(0).u32(h.depth).u32(h.mipCount);
    for (int i = 0; i < 11; ++i) w.u32(0);
    const PixelFormat& f = h.format;
    w.u32(32).u32(f.flags).u32(f.fourCC).u32(f.bitCount).u32(f.red).u32(f.green).u32(f.blue).u32(f.alpha);
    w.u32(h.mipCount > 1 ? 0x401008 : 0x1000).u32(h.caps2).u32(0).u32(0).u32(0);
    return w.append(data).bytes;
}

Bytes words16(std::initializer_list<std::uint16_t> values) {
    LittleEndian w;
    for (std::uint16_t v : values) w.u16(v);
    return w.bytes;
}

Bytes words32(std::initializer_list<std::uint32_t> values) {
    LittleEndian w;
    for (std::uint32_t v : values) w.u32(v);
    return w.bytes;
}

// Parts can be given as braced bytes. Braces pick the list constructor, so {210, 0} is two bytes,
// while Bytes(8, 0) in parentheses is eight zeros.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

OstrelImageStatus parse(const Bytes& file, OstrelDdsImage& dds) { return parseDds(file.data(), file.size(), dds); }

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// ---------------------------------------------------------------------------------------

struct UncompressedCase {
    const char* name;
    PixelFormat pixelFormat;
    // The number parseDds must report for this layout, such as 21 for A8R8G8B8; for compressed
    // data the same field holds the FourCC.
    std::uint32_t format;
    Bytes pixels;                    // 2x2, row by row
    std::uint32_t expected[4];      // (0,0) (1,0) (0,1) (1,1)
    bool hasAlpha;
};

TEST(DdsUncompressed, EachFormatDecodesToArgb) {
    // Short fields are scaled to 8 bits and rounded: 0x8410 in R5G6B5 holds 16, 32 and 16, which
    // give 0x84, 0x82 and 0x84. Where alpha is stored, colour is kept even at alpha 0, as 0x4210
    // in A1R5G5B5 shows. Without an alpha flag the spare top bits are ignored and the result is
    // opaque.
    const UncompressedCase cases[] = {
        {"A8R8G8B8", A8R8G8B8, 21, words32({0x80FF0000, 0x4000FF00, 0x000000FF, 0x12345678}),
         {0x80FF0000, 0x4000FF00, 0x000000FF, 0x12345678}, true},
        {"X8R8G8B8 ignores the stored top byte", X8R8G8B8, 22, words32({0x00FF0000, 0x1200FF00, 0x000000FF, 0xAB345678}),
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF345678}, false},
        {"an alpha mask without the alpha flag is X8R8G8B8",
         PixelFormat{Rgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 22,
         words32({0x00FF0000, 0x1200FF00, 0x000000FF, 0xAB345678}), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF345678}, false},
        {"R5G6B5", R5G6B5, 23, words16({0xF800, 0x07E0, 0x001F, 0x8410}),
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}, false},
        {"X1R5G5B5 ignores the top bit", X1R5G5B5, 24, words16({0x7C00, 0x03E0, 0x801F, 0x4210}),
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484}, false},
        {"A1R5G5B5", A1R5G5B5, 25, words16({0xFC00, 0x03E0, 0x801F, 0x4210}),
         {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00848484}, true},
        {"A4R4G4B4", A4R4G4B4, 26, words16({0xFF00, 0x80F0, 0x000F, 0x1234}),
         {0xFFFF0000, 0x8800FF00, 0x000000FF, 0x11223344}, true},
        {"R8G8B8, stored blue first", R8G8B8, 20, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x56, 0x34, 0x12},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456}, false},
        {"L8 is grey", L8, 50, {0x00, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}, false},
        {"A8L8, luminance in the low byte", A8L8, 51, words16({0xFF00, 0x0080, 0x4020, 0x12FF}),
         {0xFF000000, 0x00808080, 0x40202020, 0x12FFFFFF}, true},
        {"A8 is black with alpha", A8, 28, {0x00, 0x40, 0x80, 0xFF}, {0x00000000, 0x40000000, 0x80000000, 0xFF000000},
         true},
    };
    for (const UncompressedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.width = h.height = 2;
        h.format = c.pixelFormat;
        OstrelDdsImage dds;
        ASSERT_TRUE(parse(ddsFile(h, c.pixels), dds));
        EXPECT_EQ(dds.format, c.format);
        ASSERT_EQ(dds.levels.size(), 1u);
        EXPECT_EQ(dds.levels[0], c.pixels);

        OstrelImage image;
        ASSERT_TRUE(decodeDdsLevel(dds, 0, image));
        ASSERT_EQ(image.width, 2u);
        ASSERT_EQ(image.height, 2u);
        const std::uint32_t got[4] = {image.at(0, 0), image.at(1, 0), image.at(0, 1), image.at(1, 1)};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(hex(got[i]), hex(c.expected[i])) << "pixel " << i;
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    }
}

// ---------------------------------------------------------------------------------------

// Colour block rows, two bits a texel with the leftmost in the low bits: the first
// three rows index 0 1 2 3 from the left, the last row 3 2 1 0.
const Bytes RampIndices = {0xE4, 0xE4, 0xE4, 0x1B};
// 3-bit alpha indices 0..7 from texel 0, twice.
const Bytes AlphaRampIndices = {0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};

// Compared as plain numbers, Red565 is above Green565 and Green565 above Blue565. In DXT1 the
// order picks the mode: first endpoint greater means four colours, otherwise three colours and
// transparent black at index 3.
constexpr std::uint16_t Red565 = 0xF800, Green565 = 0x07E0, Blue565 = 0x001F;

struct Texel {
    std::uint32_t x, y, argb;
};

struct BlockCase {
    const char* name;
    std::uint32_t format;
    Bytes block;
    std::vector<Texel> expected;
    bool hasAlpha;
};

TEST(DdsCompressed, BlocksDecode) {
    // Four bits a texel, low nibble first, widened by 17: texel 6 at (2, 1) has alpha 6 and so
    // 0x66.
    const Bytes explicitAlpha = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};  // texel i has alpha i
    // Colour endpoints in DXT1's three-colour order, which DXT2-5 must still read as four colours.
    const Bytes blueToRedAllIndex3 = concat({words16({Blue565, Red565}), {0xFF, 0xFF, 0xFF, 0xFF}});
    const Bytes redAllIndex0 = concat({words16({Red565, Blue565}), {0, 0, 0, 0}});
    // Index 3 in four-colour mode is one third of the first endpoint and two thirds of the second:
    // red 170 (AA) and blue 85 (55). Read in three-colour mode it would have been black.
    const std::vector<Texel> dxt3Expected = {
        {0, 0, 0x00AA0055}, {1, 0, 0x11AA0055}, {2, 1, 0x66AA0055}, {3, 3, 0xFFAA0055}};
    // With 210 above 0, indices 2 to 7 step down in sevenths of 210: index 2 is 180 (B4), index 5
    // is 90 (5A) and index 7 is 30 (1E). Colour is plain red throughout, so just alpha varies.
    const std::vector<Texel> dxt5EightAlphas = {{0, 0, 0xD2FF0000}, {1, 0, 0x00FF0000}, {2, 0, 0xB4FF0000},
                                                {1, 1, 0x5AFF0000}, {3, 1, 0x1EFF0000}, {2, 2, 0xB4FF0000}};

    // In the last case the first alpha, 0, is below 250, so indices 2 to 5 step in fifths, giving
    // 50 (32) and 200 (C8), and 6 and 7 mean 0 and 255. Index byte 0x24 in the third case reads 0,
    // 1, 2, 0 from the left; as it leaves out index 3, hasAlpha must be false even in three-colour
    // mode.
    const BlockCase cases[] = {
        {"DXT1 four colours", Dxt1, concat({words16({Red565, Blue565}), RampIndices}),
         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF0000FF}, {2, 0, 0xFFAA0055}, {3, 0, 0xFF5500AA}, {0, 3, 0xFF5500AA},
          {3, 3, 0xFFFF0000}, {2, 3, 0xFF0000FF}},
         false},
        {"DXT1 three colours and transparent black", Dxt1, concat({words16({Blue565, Red565}), RampIndices}),
         {{0, 0, 0xFF0000FF}, {1, 0, 0xFFFF0000}, {2, 0, 0xFF800080}, {3, 0, 0x00000000}, {0, 3, 0x00000000}}, true},
        {"DXT1 three-colour mode with no transparent texel", Dxt1,
         concat({words16({Blue565, Red565}), {0x24, 0x24, 0x24, 0x24}}),
         {{0, 0, 0xFF0000FF}, {1, 0, 0xFFFF0000}, {2, 0, 0xFF800080}, {3, 3, 0xFF0000FF}}, false},
        {"DXT1 equal endpoints are three colours", Dxt1, concat({words16({Green565, Green565}), RampIndices}),
         {{0, 0, 0xFF00FF00}, {2, 0, 0xFF00FF00}, {3, 0, 0x00000000}}, true},
        {"DXT3 explicit alpha", Dxt3, concat({explicitAlpha, blueToRedAllIndex3}), dxt3Expected, true},
        {"DXT2 read as DXT3", Dxt2, concat({explicitAlpha, blueToRedAllIndex3}), dxt3Expected, true},
        {"DXT5 eight alphas", Dxt5, concat({{210, 0}, AlphaRampIndices, redAllIndex0}), dxt5EightAlphas, true},
        {"DXT4 read as DXT5", Dxt4, concat({{210, 0}, AlphaRampIndices, redAllIndex0}), dxt5EightAlphas, true},
        {"DXT5 six alphas with 0 and 255", Dxt5, concat({{0, 250}, AlphaRampIndices, redAllIndex0}),
         {{0, 0, 0x00FF0000}, {1, 0, 0xFAFF0000}, {2, 0, 0x32FF0000}, {1, 1, 0xC8FF0000}, {2, 1, 0x00FF0000},
          {3, 1, 0xFFFF0000}},
         true},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.format = compressed(c.format);
        OstrelDdsImage dds;
        ASSERT_TRUE(parse(ddsFile(h, c.block), dds));
        // DXT2 and DXT4 keep their own code here although they decode like DXT3 and DXT5.
        EXPECT_EQ(dds.format, c.format);
        OstrelImage image;
        ASSERT_TRUE(decodeDdsLevel(dds, 0, image));
        ASSERT_EQ(image.width, 4u);
        ASSERT_EQ(image.height, 4u);
        for (const Texel& t : c.expected) {
            EXPECT_EQ(hex(image.at(t.x, t.y)), hex(t.argb)) << "at " << t.x << "," << t.y;
        }
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    }
}

// Edge blocks cover texels past the image; only the ones inside may land, and each in
// its own row.
TEST(DdsCompressed, EdgeBlocksAreClipped) {
    const Bytes red = concat({words16({Red565, Blue565}), {0, 0, 0, 0}});
    // 0x54 is index 0 for the leftmost texel and 1 for the other three. In an image 5 pixels wide
    // the green column lands at x = 4; blue in the result means clipped texels were written, for
    // example into the start of the next row.
    const Bytes greenColumnThenBlue = concat({words16({Green565, Blue565}), {0x54, 0x54, 0x54, 0x54}});
    Header h;
    h.width = 5;
    h.height = 3;
    OstrelDdsImage dds;
    ASSERT_TRUE(parse(ddsFile(h, concat({red, greenColumnThenBlue})), dds));
    ASSERT_EQ(dds.levels[0].size(), 16u);

    OstrelImage image;
    ASSERT_TRUE(decodeDdsLevel(dds, 0, image));
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    ASSERT_EQ(image.pixels.size(), 15u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(hex(image.at(x, y)), "FFFF0000") << x << "," << y;
        EXPECT_EQ(hex(image.at(4, y)), "FF00FF00") << "row " << y;
    }
}

// ---------------------------------------------------------------------------------------

TEST(DdsLevels, LevelSizes) {
    // Compressed sizes round up to whole blocks: 2x9 in DXT2 is 1 x 3 blocks of 16 bytes, 48 in
    // all. Uncompressed ones are width x height x bytes per pixel, and the unknown format 99 gives
    // 0.
    const struct {
        std::uint32_t format, width, height;
        std::uint64_t size;
    } cases[] = {
        {Dxt1, 1, 1, 8},   {Dxt1, 8, 2, 16},  {Dxt3, 4, 4, 16}, {Dxt5, 5, 3, 32}, {Dxt2, 2, 9, 48},
        {21, 5, 1, 20},    {22, 3, 2, 24},    {23, 3, 3, 18},   {26, 1, 1, 2},    {99, 4, 4, 0},
        // Rows of the byte-sized layouts are not padded.
        {20, 3, 1, 9},     {50, 3, 3, 9},     {51, 3, 1, 6},    {28, 5, 1, 5},
        // 2^30 x 2^30 blocks of 16 bytes is 2^64: it must not wrap round to 0.
        {Dxt5, 0xFFFFFFFF, 0xFFFFFFFF, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ddsLevelSize(c.format, c.width, c.height), c.size)
            << hex(c.format) << " " << c.width << "x" << c.height;
    }
}

TEST(DdsLevels, MipChainHalvesDownToOnePixel) {
    Header h;
    h.width = 4;
    h.height = 2;
    h.format = A8R8G8B8;
    h.mipCount = 3;
    // Each level has values of its own, so the wrong offset for a level shows up in the decoded
    // pixel. The sizes are 4x2, 2x1 and 1x1: a side that has reached 1 stays at 1.
    const Bytes data = concat({words32({1, 2, 3, 4, 5, 6, 7, 8}), words32({0xA0000001, 0xA0000002}), words32({0xB0000001})});
    OstrelDdsImage dds;
    ASSERT_TRUE(parse(ddsFile(h, data), dds));
    ASSERT_EQ(dds.levels.size(), 3u);
    EXPECT_EQ(dds.levels[0].size(), 32u);
    EXPECT_EQ(dds.levels[1].size(), 8u);
    EXPECT_EQ(dds.levels[2].size(), 4u);

    OstrelImage image;
    ASSERT_TRUE(decodeDdsLevel(dds, 1, image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(hex(image.at(1, 0)), "A0000002");
    ASSERT_TRUE(decodeDdsLevel(dds, 2, image));
    EXPECT_EQ(image.width, 1u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(hex(image.at(0, 0)), "B0000001");

    // Compressed levels below 4x4 still take a whole block.
    Header c;
    c.width = 8;
    c.height = 2;
    c.mipCount = 4;
    // 8x2, 4x1, 2x1 and 1x1 take 2, 1, 1 and 1 blocks. dds still holds the three levels from
    // above, which this parse has to replace.
    ASSERT_TRUE(parse(ddsFile(c, Bytes(16 + 8 + 8 + 8, 0)), dds));
    ASSERT_EQ(dds.levels.size(), 4u);
    EXPECT_EQ(dds.levels[0].size(), 16u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(dds.levels[i].size(), 8u) << "level " << i;
    ASSERT_TRUE(decodeDdsLevel(dds, 3, image));
    EXPECT_EQ(image.width, 1u);
    EXPECT_EQ(image.height, 1u);
}

// Writers leave out header flags and mip counts; the count is read as far as the size
// allows a chain to go.
TEST(DdsLevels, MipCountIsReadTolerantly) {
    // A 4x4 image halves to 2x2 and 1x1, so three levels is the limit whatever larger count the
    // header states. The count is honoured even when the flags do not announce it.
    const struct {
        const char* name;
        std::uint32_t flags, mipCount;
        std::size_t levels;
    } cases[] = {
        {"count 0 is one level", 0x1007, 0, 1},
        {"no header flags at all", 0, 3, 3},
        {"count past the 1x1 level", 0x21007, 9, 3},
        {"absurd count", 0x21007, 0xFFFFFFFF, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.flags = c.flags;
        h.mipCount = c.mipCount;
        h.format = A8R8G8B8;
        // A full 4x4 chain (64 + 16 + 4 bytes), then bytes that must not become levels.
        OstrelDdsImage dds;
        ASSERT_TRUE(parse(ddsFile(h, Bytes(84 + 64, 0)), dds));
        EXPECT_EQ(dds.levels.size(), c.levels);
    }
}

TEST(DdsLevels, TruncatedChainKeepsCompleteLevels) {
    // The levels end at 64, 80 and 84 bytes. A cut inside a level drops that level and keeps the
    // whole ones before it; at 63 bytes not even the first is whole, which the refusal tests
    // cover.
    const struct {
        std::size_t bytes, levels;
    } cases[] = {{84, 3}, {83, 2}, {80, 2}, {79, 1}, {64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Header h;
        h.format = A8R8G8B8;
        h.mipCount = 3;
        Bytes data(c.bytes, 0x5A);
        OstrelDdsImage dds;
        ASSERT_TRUE(parse(ddsFile(h, data), dds));
        ASSERT_EQ(dds.levels.size(), c.levels);
        for (std::size_t i = 0; i < c.levels; ++i) {
            OstrelImage image;
            EXPECT_TRUE(decodeDdsLevel(dds, i, image)) << "level " << i;
        }
    }
}

TEST(DdsLevels, CubeMapKeepsTheFirstFaceAndItsChain) {
    Header h;
    h.width = h.height = 2;
    h.format = A8R8G8B8;
    h.mipCount = 2;
    h.caps2 = 0x200 | 0xFC00;  // cube map with all six faces
    LittleEndian faces;
    for (std::uint32_t face = 0; face < 6; ++face) {
        // The face number goes into bits 8 and up, so a pixel from the second face would read
        // FF000110. Each face is stored with its whole chain, 16 + 4 bytes, before the next face
        // begins.
        for (int i = 0; i < 4; ++i) faces.u32(0xFF000010 | face << 8);
        faces.u32(0xFF000020 | face << 8);
    }
    OstrelDdsImage dds;
    ASSERT_TRUE(parse(ddsFile(h, faces.bytes), dds));
    EXPECT_TRUE(dds.cubeMap);
    ASSERT_EQ(dds.levels.size(), 2u);

    OstrelImage image;
    ASSERT_TRUE(decodeDdsLevel(dds, 0, image));
    EXPECT_EQ(hex(image.at(1, 1)), "FF000010");
    ASSERT_TRUE(decodeDdsLevel(dds, 1, image));
    EXPECT_EQ(hex(image.at(0, 0)), "FF000020");

    // A cube map with only the first face's bytes is as good as a flat texture.
    ASSERT_TRUE(parse(ddsFile(h, Bytes(faces.bytes.begin(), faces.bytes.begin() + 20)), dds));
    EXPECT_EQ(dds.levels.size(), 2u);
}

// ---------------------------------------------------------------------------------------

struct CorruptCase {
    const char* name;
    // A function rather than the bytes, so that large files are built one at a time when their
    // turn comes.
    std::function<Bytes()> file;
};

// Applies change to a valid default Header and adds dataBytes zeros. Callers choose dataBytes to
// fit the changed header unless missing data is the point.
Bytes withHeader(std::function<void(Header&)> change, std::size_t dataBytes) {
    Header h;
    change(h);
    return ddsFile(h, Bytes(dataBytes, 0));
}

TEST(DdsRefusals, CorruptFilesAreRefused) {
    // Each file is whole but for its one fault, so the refusal can only come from it.
    const CorruptCase cases[] = {
        {"empty", [] { return Bytes(); }},
        {"magic only", [] { return Bytes{'D', 'D', 'S', ' '}; }},
        {"header cut short",
         [] {
             Bytes b = withHeader([](Header&) {}, 8);
             b.resize(100);
             return b;
         }},
        {"wrong magic", [] { return withHeader([](Header& h) { h.magic = "DDS_"; }, 8); }},
        {"header size 0", [] { return withHeader([](Header& h) { h.size = 0; }, 8); }},
        {"header size 128", [] { return withHeader([](Header& h) { h.size = 128; }, 8); }},
        {"DX10 FourCC", [] { return withHeader([](Header& h) { h.format = compressed(0x30315844); }, 256); }},
        {"unknown FourCC", [] { return withHeader([](Header& h) { h.format = compressed(0x32495441); }, 256); }},
        {"A8B8G8R8 masks",
         [] {
             return withHeader([](Header& h) { h.format = {Rgb | AlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}; },
                               64);
         }},
        {"24-bit BGR",
         [] { return withHeader([](Header& h) { h.format = {Rgb, 0, 24, 0xFF, 0xFF00, 0xFF0000, 0}; }, 48); }},
        {"R5G6B5 masks at 32 bits",
         [] { return withHeader([](Header& h) { h.format = {Rgb, 0, 32, 0xF800, 0x07E0, 0x001F, 0}; }, 64); }},
        {"8-bit palette", [] { return withHeader([](Header& h) { h.format = {0x20, 0, 8, 0, 0, 0, 0}; }, 16 + 1024); }},
        {"volume texture",
         [] {
             return withHeader(
                 [](Header& h) {
                     // The volume bit in the second capability field, a depth of 2 and the
                     // matching header flag; 16 bytes hold both 8-byte slices, so the data is
                     // complete.
                     h.caps2 = 0x200000;
                     h.depth = 2;
                     h.flags |= 0x800000;
                 },
                 16);
         }},
        {"width 0", [] { return withHeader([](Header& h) { h.width = 0; }, 8); }},
        {"height 0", [] { return withHeader([](Header& h) { h.height = 0; }, 8); }},
        {"width 100000", [] { return withHeader([](Header& h) { h.width = 100000; }, 25000 * 8); }},
        {"height 16385", [] { return withHeader([](Header& h) { h.height = 16385; }, 4097 * 8); }},
        {"decoded size past 256 MiB",
         [] {
             return withHeader(
                 [](Header& h) {
                     // 16384 x 4096 pixels of 4 bytes are exactly 256 MiB, so one more row passes
                     // the limit. The data holds all 4096 x 1025 blocks, which leaves the decoded
                     // size as the reason for refusal.
                     h.width = 16384;
                     h.height = 4097;
                 },
                 std::size_t(4096) * 1025 * 8);
         }},
        {"first level cut short", [] { return withHeader([](Header&) {}, 7); }},
        {"first level cut short under a long chain",
         [] {
             return withHeader(
                 [](Header& h) {
                     // A 4x4 level needs 64 bytes and 63 are given. The huge mip count checks that
                     // a damaged first level is refused, not reported as a chain of no levels.
                     h.format = A8R8G8B8;
                     h.mipCount = 0xFFFFFFFF;
                 },
                 63);
         }},
    };
    // A surface from an earlier file must not survive a refusal.
    OstrelDdsImage dds;
    ASSERT_TRUE(parse(withHeader([](Header&) {}, 8), dds));
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        // Empty input is passed as a null pointer with length 0, which parseDds has to refuse
        // without reading.
        const OstrelImageStatus status = parseDds(file.empty() ? nullptr : file.data(), file.size(), dds);
        EXPECT_FALSE(status);
        EXPECT_NE(status.reason, nullptr);
        EXPECT_TRUE(dds.levels.empty());
        EXPECT_EQ(dds.width, 0u);
    }
}

// A surface put together by hand rather than parsed.
TEST(DdsRefusals, DecodeChecksTheSurfaceItIsGiven) {
    // A 4x4 level takes 8 bytes in DXT1 and 64 in format 21, so 7 and 63 are one short. For format
    // 99 ddsLevelSize gives 0, which 64 bytes would satisfy, so the format itself has to be
    // rejected.
    const struct {
        const char* name;
        std::uint32_t format;
        std::size_t levelBytes;
        std::size_t level;
    } cases[] = {
        {"level past the chain", Dxt1, 8, 1},
        {"level shorter than its size", Dxt1, 7, 0},
        {"uncompressed level shorter than its size", 21, 63, 0},
        {"unknown format", 99, 64, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelDdsImage dds;
        dds.format = c.format;
        dds.width = dds.height = 4;
        dds.levels.push_back(Bytes(c.levelBytes, 0));
        OstrelImage image;
        // Stale contents, to show that a refused decode clears its output and does not just leave
        // it.
        image.width = image.height = 1;
        image.pixels.assign(1, 0xFFFFFFFF);
        EXPECT_FALSE(decodeDdsLevel(dds, c.level, image));
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.width, 0u);
    }
}

}  // namespace
