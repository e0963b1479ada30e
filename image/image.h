// Decoded images for textures, and the decoders of every image format a material may
// name. The decoders are portable: they read bytes already in memory, check every size
// and offset against what the bytes hold, and refuse with a reason instead of reading
// or writing out of bounds, whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Images larger than this on a side, or whose decoded pixels would take more than
// MaxImageBytes, are refused before anything is allocated for them.
constexpr std::uint32_t MaxImageSide = 16384;
constexpr std::uint64_t MaxImageBytes = 256ull * 1024 * 1024;

// 32-bit pixels 0xAARRGGBB, row by row from the top, no padding.
struct OstrelImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasAlpha = false;  // whether any alpha information came with the image
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// Why a decoder refused its input; empty when it succeeded. A decoder that found its
// own format but could not read it says so (recognised), so that the reason reaches
// the user instead of a vague "not an image".
struct OstrelImageStatus {
    const char* reason = nullptr;
    bool recognised = true;
    explicit operator bool() const { return reason == nullptr; }
    static OstrelImageStatus ok() { return {}; }
    static OstrelImageStatus fail(const char* why) { return {why, true}; }
    static OstrelImageStatus notThisFormat(const char* why) { return {why, false}; }
};

// Checks a size against MaxImageSide, and 4 bytes a pixel plus extraBytes (what a
// decoder holds beside the pixels) against MaxImageBytes.
OstrelImageStatus checkImageSize(std::uint64_t width, std::uint64_t height, std::uint64_t extraBytes = 0);

// Checks a size as above; on success sizes the image's pixels, all zero. Memory that
// cannot be had is a refusal too.
OstrelImageStatus allocateImage(OstrelImage& image, std::uint64_t width, std::uint64_t height);

// Where the JPEG and PNG decoders write their pixels, so that they can decode straight
// into a locked texture: rows of 0xAARRGGBB words (BGRA bytes), pitch bytes apart.
class OstrelPixelTarget {
public:
    virtual ~OstrelPixelTarget() = default;
    // Called once, with a size already checked, before any pixel is written. Returns
    // the first row and sets pitch, or returns null to stop the decoding.
    virtual std::uint8_t* rows(std::uint32_t width, std::uint32_t height, bool hasAlpha, std::size_t& pitch) = 0;
};

// Each decoder recognises its format by content. On failure the image is left empty.
OstrelImageStatus decodeBmp(const std::uint8_t* data, std::size_t size, OstrelImage& image);  // "BM" file
OstrelImageStatus decodeDib(const std::uint8_t* data, std::size_t size, OstrelImage& image);  // bare info header
OstrelImageStatus decodePpm(const std::uint8_t* data, std::size_t size, OstrelImage& image);  // P3 and P6
OstrelImageStatus decodeTga(const std::uint8_t* data, std::size_t size, OstrelImage& image);
OstrelImageStatus decodeJpeg(const std::uint8_t* data, std::size_t size, OstrelImage& image);
OstrelImageStatus decodePng(const std::uint8_t* data, std::size_t size, OstrelImage& image);
// The same two decoders writing into a target. On failure the target may hold a part.
OstrelImageStatus decodeJpegInto(const std::uint8_t* data, std::size_t size, OstrelPixelTarget& target);
OstrelImageStatus decodePngInto(const std::uint8_t* data, std::size_t size, OstrelPixelTarget& target);
// Whether the data begins with the JPEG or the PNG signature.
bool looksLikeJpeg(const std::uint8_t* data, std::size_t size);
bool looksLikePng(const std::uint8_t* data, std::size_t size);

// A DirectDraw surface as stored: its Direct3D format code and the raw bytes of each
// mip level of its first face, largest first.
struct OstrelDdsImage {
    std::uint32_t format = 0;  // a D3DFORMAT value: 21 A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5,
                               // 24 X1R5G5B5, 25 A1R5G5B5, 26 A4R4G4B4, or 'DXT1'..'DXT5';
                               // and 20 R8G8B8, 28 A8, 50 L8, 51 A8L8, which textures
                               // get decoded to A8R8G8B8 or X8R8G8B8
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool cubeMap = false;
    std::vector<std::vector<std::uint8_t>> levels;
};

OstrelImageStatus parseDds(const std::uint8_t* data, std::size_t size, OstrelDdsImage& dds);
// The bytes one level of the format takes, or 0 for a format the parser does not know.
std::uint64_t ddsLevelSize(std::uint32_t format, std::uint32_t width, std::uint32_t height);
// Converts one level of a parsed surface to 32-bit pixels (every format it parses).
OstrelImageStatus decodeDdsLevel(const OstrelDdsImage& dds, std::size_t level, OstrelImage& image);

// The next mip level: each dimension above 1 halved, each pixel the average of the
// 2 x 2 (or 2 x 1) block it covers, channel by channel, rounded.
OstrelImage halveImage(const OstrelImage& image);
// The same from rows of 32-bit pixels pitch bytes apart into another such block,
// which holds the halved size (halvedSide of each side).
void halvePixels(const std::uint8_t* source, std::size_t sourcePitch, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* target, std::size_t targetPitch);
inline std::uint32_t halvedSide(std::uint32_t side) { return side > 1 ? side / 2 : 1; }

// Bilinear resampling to another size, for devices that need power-of-two sides or
// cannot hold the image's full size.
OstrelImage resizeImage(const OstrelImage& image, std::uint32_t width, std::uint32_t height);

// The number of levels of a full mip chain down to 1 x 1.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height);

enum class OstrelImageFormat { Unknown, Bmp, Ppm, Dds, Jpeg, Png, Tga, Dib };
const char* imageFormatName(OstrelImageFormat format);

// Tries the decoders in the order BMP, PPM, DDS, JPEG, PNG, TGA, DIB and takes the
// first that accepts the data. A DDS file is decoded to its first level's pixels here;
// texture creation uses parseDds itself to keep the stored format. When none accepts
// it, the reason is that of the first decoder that recognised the data as its own.
OstrelImageStatus decodeImage(const std::uint8_t* data, std::size_t size, OstrelImage& image,
                              OstrelImageFormat* format = nullptr);
