#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "image/image.h"
#include "render/texture_loader.h"
#include "scene/scene_bridge.h"
#include "tests/debug_output.h"
#include "tests/failing_allocations.h"
#include "tests/image_encoders.h"
#include "tests/render_support.h"
#include "tests/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Pixel (x, y) of the 16 x 8 test picture: left half red, right half blue with a
// green bottom-right quarter, as 0xRRGGBB.
std::uint32_t pictureAt(int x, int y) {
    if (x < 8) return 0xF00000;
    return y < 4 ? 0x0000F0 : 0x00F000;
}

Bytes pictureSamples() {
    Bytes rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = pictureAt(x, y);
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    return rgb;
}

Bytes bmp24() {
    Bytes b = {'B', 'M'};
    const std::uint32_t rowBytes = 16 * 3, dataSize = rowBytes * 8;
    put32(b, 54 + dataSize);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, 16);
    put32(b, 8);  // bottom-up
    put16(b, 1);
    put16(b, 24);
    for (int i = 0; i < 6; ++i) put32(b, 0);
    for (int y = 7; y >= 0; --y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = pictureAt(x, y);
            b.insert(b.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
        }
    return b;
}

Bytes ppm6() {
    const std::string header = "P6\n# test\n16 8\n255\n";
    Bytes b(header.begin(), header.end());
    const Bytes samples = pictureSamples();
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// 32-bit top-left TGA whose left quarter is transparent.
Bytes tga32() {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, 16);
    put16(b, 8);
    b.push_back(32);
    b.push_back(0x28);  // 8 alpha bits, top-left origin
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = pictureAt(x, y);
            b.insert(b.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16),
                               std::uint8_t(x < 4 ? 0 : 255)});
        }
    return b;
}

// A 16 x 8 DXT1 surface with its full chain of 5 levels, every block one colour.
Bytes ddsDxt1() {
    Bytes b = {'D', 'D', 'S', ' '};
    put32(b, 124);
    put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
    put32(b, 8);   // height
    put32(b, 16);  // width
    put32(b, 64);  // linear size
    put32(b, 0);
    put32(b, 5);  // mip levels
    for (int i = 0; i < 11; ++i) put32(b, 0);
    put32(b, 32);
    put32(b, 0x4);  // DDPF_FOURCC
    b.insert(b.end(), {'D', 'X', 'T', '1'});
    for (int i = 0; i < 5; ++i) put32(b, 0);
    put32(b, 0x1000 | 0x400000 | 0x8);  // texture, mip-map, complex
    for (int i = 0; i < 4; ++i) put32(b, 0);
    const std::uint32_t sizes[5] = {4 * 2, 2 * 1, 1, 1, 1};  // blocks per level
    for (std::uint32_t blocks : sizes)
        for (std::uint32_t i = 0; i < blocks; ++i) {
            put16(b, 0xF800);  // pure red in R5G6B5
            put16(b, 0x0000);
            put32(b, 0);  // every texel takes colour 0
        }
    return b;
}

// The picture as a 24-bit DDS (R8G8B8, stored blue first), one level: a layout no
// texture keeps, decoded to X8R8G8B8.
Bytes ddsRgb24() {
    Bytes b = {'D', 'D', 'S', ' '};
    put32(b, 124);
    put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);
    put32(b, 8);       // height
    put32(b, 16);      // width
    put32(b, 16 * 3);  // pitch
    put32(b, 0);
    put32(b, 1);  // mip levels
    for (int i = 0; i < 11; ++i) put32(b, 0);
    put32(b, 32);
    put32(b, 0x40);  // DDPF_RGB
    put32(b, 0);
    put32(b, 24);
    for (std::uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0u}) put32(b, mask);
    put32(b, 0x1000);
    for (int i = 0; i < 4; ++i) put32(b, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = pictureAt(x, y);
            b.insert(b.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
        }
    return b;
}

// The same picture as a bare DIB: a 40-byte info header, then the pixels.
Bytes dib24() {
    const Bytes file = bmp24();
    return Bytes(file.begin() + 14, file.end());
}

struct Texture {
    explicit Texture(IDirect3DTexture8* t) : texture(t) {}
    IDirect3DTexture8* texture;
    D3DSURFACE_DESC level(UINT i) const {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(i, &desc);
        return desc;
    }
    std::uint32_t pixel(UINT levelIndex, int x, int y) const {
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(levelIndex, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        std::uint32_t p;
        std::memcpy(&p, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(levelIndex);
        return p;
    }
};

bool channelsNear(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

using TextureLoading = DeviceTest;

}  // namespace

TEST_F(TextureLoading, EachFormatBecomesAMipMappedTexture) {
    const Bytes samples = pictureSamples();
    struct Case {
        const char* name;
        Bytes bytes;
        D3DFORMAT format;
        bool checkPixels;
        int tolerance;
    };
    std::vector<Case> cases = {
        {"picture.bmp", bmp24(), D3DFMT_X8R8G8B8, true, 0},
        {"picture.ppm", ppm6(), D3DFMT_X8R8G8B8, true, 0},
        {"picture.tga", tga32(), D3DFMT_A8R8G8B8, true, 0},
        {"picture.png", encodePng(samples.data(), 16, 8, PNG_FORMAT_RGB), D3DFMT_X8R8G8B8, true, 0},
        {"picture.jpg", encodeJpeg(samples, 16, 8, 3, 100), D3DFMT_X8R8G8B8, true, 40},
        {"picture.dib", dib24(), D3DFMT_X8R8G8B8, true, 0},
        {"picture.dds", ddsDxt1(), D3DFMT_DXT1, false, 0},
        {"picture-rgb24.dds", ddsRgb24(), D3DFMT_X8R8G8B8, true, 0},
        // The name's extension does not decide the format: the content does.
        {"really-a-png.jpg", encodePng(samples.data(), 16, 8, PNG_FORMAT_RGB), D3DFMT_X8R8G8B8, true, 0},
    };
    OstrelTextureCache& cache = *device_->textureCache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file(c.name, c.bytes);
        IDirect3DTexture8* loaded = cache.load(file.path().c_str());
        ASSERT_NE(loaded, nullptr);
        const Texture texture(loaded);
        EXPECT_EQ(loaded->GetLevelCount(), 5u);  // 16 x 8 down to 1 x 1
        EXPECT_EQ(texture.level(0).Width, 16u);
        EXPECT_EQ(texture.level(0).Height, 8u);
        EXPECT_EQ(texture.level(0).Format, c.format);
        EXPECT_EQ(texture.level(0).Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(texture.level(4).Width, 1u);
        if (!c.checkPixels) continue;
        for (const POINT p : {POINT{1, 1}, POINT{14, 2}, POINT{10, 6}, POINT{6, 7}})
            EXPECT_TRUE(channelsNear(texture.pixel(0, p.x, p.y), pictureAt(p.x, p.y), c.tolerance))
                << p.x << "," << p.y << ": " << std::hex << texture.pixel(0, p.x, p.y);
        // Level 1 averages 2 x 2 blocks: still the quadrants' colours.
        EXPECT_TRUE(channelsNear(texture.pixel(1, 6, 3), pictureAt(13, 7), c.tolerance + 1));
        if (c.format == D3DFMT_A8R8G8B8) {
            EXPECT_EQ(texture.pixel(0, 1, 1) >> 24, 0u);
            EXPECT_EQ(texture.pixel(0, 6, 1) >> 24, 0xFFu);
        }
    }
    EXPECT_EQ(cache.count(), cases.size());
}

TEST_F(TextureLoading, BrokenFilesGiveNoTextureAndSayWhy) {
    const Bytes samples = pictureSamples();
    const Bytes png = encodePng(samples.data(), 16, 8, PNG_FORMAT_RGB);
    const Bytes jpeg = encodeJpeg(samples, 16, 8, 3);
    const Bytes bmp = bmp24();
    const Bytes dds = ddsDxt1();
    Bytes os2Huffman = bmp;
    os2Huffman[14] = 64;  // an OS/2 2.x header...
    os2Huffman[30] = 3;   // ...whose compression 3 is Huffman coding
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.png", {}, "the file cannot be read"},
        {"text.bmp", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         "the data is not an image in any known format"},
        {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2), "damaged PNG header"},
        {"data cut.png", Bytes(png.begin(), png.end() - 30), "damaged or truncated PNG data"},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "damaged or truncated JPEG data"},
        {"cut.bmp", Bytes(bmp.begin(), bmp.begin() + 60), "truncated pixel data"},
        {"cut.dds", Bytes(dds.begin(), dds.begin() + 100), "the DDS header is cut short"},
        {"huffman.bmp", os2Huffman, "unsupported compression"},
    };
    OstrelTextureCache& cache = *device_->textureCache;
    for (const Case& c : cases) {
        const TemporaryFile file(c.name, c.bytes);
        const DebugOutput output;
        EXPECT_EQ(cache.load(file.path().c_str()), nullptr) << c.name;
        const std::string expected = "\"" + file.path() + "\" did not load: " + c.reason + "\n";
        EXPECT_NE(DebugOutput::text().find(expected), std::string::npos)
            << c.name << ": the debug output was \"" << DebugOutput::text() << "\"";
    }
    EXPECT_EQ(cache.load("no such file.png"), nullptr);
    EXPECT_EQ(cache.count(), 0u);
}

// A large picture in two layouts that are decoded through memory of their own: a
// 24-bit BMP and a 24-bit DDS (whose level is first copied out of the file).
Bytes largeBmp24(std::uint32_t side) {
    Bytes b = {'B', 'M'};
    const std::uint32_t dataSize = side * side * 3;
    for (std::uint32_t v : {54 + dataSize, 0u, 54u, 40u, side, side}) put32(b, v);
    put16(b, 1);
    put16(b, 24);
    for (int i = 0; i < 6; ++i) put32(b, 0);
    b.resize(b.size() + dataSize, 0x80);
    return b;
}

Bytes largeDdsRgb24(std::uint32_t side) {
    Bytes b = ddsRgb24();
    b.resize(128);
    const auto set32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    set32(12, side);      // height
    set32(16, side);      // width
    set32(20, side * 3);  // pitch
    b.resize(b.size() + std::size_t(side) * side * 3, 0x40);
    return b;
}

// Memory that runs out while a map is decoded refuses the map with a reason, as any
// other map that does not load, and the next load, with memory back, makes it.
TEST_F(TextureLoading, RunningOutOfMemoryRefusesTheMapWithAReason) {
    constexpr std::uint32_t Side = 1024;  // 3 MiB stored, 4 MiB decoded
    struct Case {
        const char* name;
        Bytes bytes;
        int succeeding;  // large allocations that succeed before the failing ones
        const char* reason;
    };
    const Case cases[] = {
        {"large.bmp", largeBmp24(Side), 0, "no memory for the decoded image"},
        {"large.dds", largeDdsRgb24(Side), 0, "there is not enough memory for the image"},
    };
    constexpr std::size_t Large = std::size_t(1) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(c.succeeding));
        const TemporaryFile file(c.name, c.bytes);
        IDirect3DTexture8* texture = nullptr;
        const char* reason = nullptr;
        failing_allocations::arm(Large, c.succeeding);
        const HRESULT result = createTextureFromFile(d3d(), file.path().c_str(), &texture, &reason);
        failing_allocations::disarm();
        EXPECT_TRUE(failing_allocations::anyFailed());
        EXPECT_TRUE(FAILED(result));
        EXPECT_EQ(texture, nullptr);
        EXPECT_STREQ(reason, c.reason);

        ASSERT_EQ(createTextureFromFile(d3d(), file.path().c_str(), &texture, &reason), S_OK) << reason;
        // What a scene's budget counts of it: every level of the chain, 4 bytes a pixel.
        std::uint64_t chain = 0;
        for (std::uint32_t side = Side; side >= 1; side /= 2) chain += std::uint64_t(side) * side * 4;
        EXPECT_EQ(textureBytesOf(texture), chain);
        texture->Release();
    }
}

// JPEG and PNG decode straight into the first level, and each further level is made
// from the one above it in the texture: every level holds exactly what decoding and
// halving give. 64 x 32 keeps the size on any device.
TEST_F(TextureLoading, DecodedStraightIntoTheTextureWithExactMipLevels) {
    std::vector<std::uint8_t> rgba;
    std::uint32_t seed = 99;
    for (int i = 0; i < 64 * 32; ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgba.insert(rgba.end(), {std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(i), std::uint8_t(seed >> 8)});
    }
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    struct Case {
        const char* name;
        Bytes bytes;
        D3DFORMAT format;
    };
    const Case cases[] = {
        {"noise.png", encodePng(rgba.data(), 64, 32, PNG_FORMAT_RGBA), D3DFMT_A8R8G8B8},
        {"noise.jpg", encodeJpeg(rgb, 64, 32, 3, 90), D3DFMT_X8R8G8B8},
    };
    OstrelTextureCache& cache = *device_->textureCache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelImage expected;
        ASSERT_TRUE(decodeImage(c.bytes.data(), c.bytes.size(), expected));
        const TemporaryFile file(c.name, c.bytes);
        IDirect3DTexture8* loaded = cache.load(file.path().c_str());
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 7u);
        const Texture texture(loaded);
        EXPECT_EQ(texture.level(0).Format, c.format);
        for (UINT level = 0; level < 7; ++level) {
            if (level > 0) expected = halveImage(expected);
            int wrong = 0;
            for (std::uint32_t y = 0; y < expected.height; ++y)
                for (std::uint32_t x = 0; x < expected.width; ++x)
                    wrong += texture.pixel(level, int(x), int(y)) != expected.at(x, y);
            EXPECT_EQ(wrong, 0) << "level " << level;
        }
    }
}

// A file that many materials name is decoded once; a file changed on disk since is
// decoded again; what nothing shows any more can be given back, and all of it at the end.
TEST_F(TextureLoading, OneTexturePerFileUntilItChangesAndWhatIsUnusedGoes) {
    const Bytes samples = pictureSamples();
    const Bytes png = encodePng(samples.data(), 16, 8, PNG_FORMAT_RGB);
    const TemporaryFile file("shared.png", png);
    const TemporaryFile other("other.png", png);
    OstrelTextureCache& cache = *device_->textureCache;
    cache.releaseAll();  // nothing to release yet
    IDirect3DTexture8* first = cache.load(file.path().c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.load(file.path().c_str()), first);
    EXPECT_EQ(cache.count(), 1u);
    IDirect3DTexture8* second = cache.load(other.path().c_str());
    EXPECT_NE(second, first);  // another file, another texture, whatever it holds
    EXPECT_EQ(cache.count(), 2u);

    // The file is written again, now 8 x 8: the next load sees the new picture.
    {
        const Bytes smaller = encodePng(samples.data(), 8, 8, PNG_FORMAT_RGB);
        std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(smaller.data()), static_cast<std::streamsize>(smaller.size()));
    }
    IDirect3DTexture8* changed = cache.load(file.path().c_str());
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(Texture(changed).level(0).Width, 8u);

    // A missing file is looked for once; once it is there it loads.
    const std::string later = file.path() + ".later.png";
    EXPECT_EQ(cache.load(later.c_str()), nullptr);
    EXPECT_EQ(cache.count(), 3u);

    // Only what is in use stays; a stage still holding a texture that goes must not
    // keep a freed one, so the stages are unbound first.
    first->AddRef();
    d3d()->SetTexture(0, first);
    d3d()->SetTexture(3, changed);
    cache.releaseUnused({changed});
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(first->Release(), 0u);  // the cache gave back its own reference
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    d3d()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(cache.load(file.path().c_str()), changed);
    EXPECT_NE(cache.load(other.path().c_str()), nullptr);  // made anew
    {
        const TemporaryFile appeared("shared.png.later.png", png);
        ASSERT_EQ(appeared.path(), later);
        EXPECT_NE(cache.load(later.c_str()), nullptr);
    }

    d3d()->SetTexture(3, changed);
    cache.releaseAll();
    EXPECT_EQ(cache.count(), 0u);
    d3d()->GetTexture(3, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_NE(cache.load(file.path().c_str()), nullptr);
    EXPECT_EQ(cache.count(), 1u);
}

TEST_F(TextureLoading, RealTexturesLoad) {
    const std::string folder = realSceneFolder();
    if (folder.empty()) GTEST_SKIP() << "the real 3DS files are not beside the project (../shared/real-3ds)";
    struct Case {
        const char* file;
        UINT width, height;
    };
    const Case cases[] = {{"IMAGE1.jpg", 400, 300}, {"CWALL02.jpg", 800, 446}, {"IMAGE2.jpg", 800, 608},
                          {"test.png", 512, 512}};
    for (const Case& c : cases) {
        IDirect3DTexture8* loaded = device_->textureCache->load((folder + "/" + c.file).c_str());
        ASSERT_NE(loaded, nullptr) << c.file;
        const Texture texture(loaded);
        EXPECT_EQ(texture.level(0).Width, c.width) << c.file;
        EXPECT_EQ(texture.level(0).Height, c.height) << c.file;
        EXPECT_EQ(loaded->GetLevelCount(), fullMipCount(c.width, c.height)) << c.file;
    }
}

TEST_F(TextureLoading, TexturedQuadShowsTheImage) {
    const Bytes samples = pictureSamples();
    const TemporaryFile file("quad.png", encodePng(samples.data(), 16, 8, PNG_FORMAT_RGB));
    IDirect3DTexture8* texture = device_->textureCache->load(file.path().c_str());
    ASSERT_NE(texture, nullptr);

    // A quad at z = 10 that covers the whole view, wound clockwise toward the camera.
    OstrelMesh quad(4, 2);
    const float corners[4][4] = {{-10, 10, 0, 0}, {10, 10, 1, 0}, {10, -10, 1, 1}, {-10, -10, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position.set(corners[i][0], corners[i][1], 10);
        quad.vertices[i].diffuse = 0xFFFFFFFF;
        quad.vertices[i].tu0 = corners[i][2];
        quad.vertices[i].tv0 = corners[i][3];
    }
    const std::uint32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f)
        for (int j = 0; j < 3; ++j) quad.faces[f].indices[j] = faces[f][j];
    quad.buildNormals();
    quad.createBuffers(d3d(), true);
    quad.fillBuffers();
    quad.material.addLayer(texture, TextureLayerKind::Base);

    const OstrelMatrix identity;
    d3d()->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d()->SetRenderState(D3DRS_LIGHTING, FALSE);  // the vertices' white, unlit
    device_->clearTarget(0);
    device_->clearDepth(1.0f);
    d3d()->BeginScene();
    device_->drawSolid(quad);
    d3d()->EndScene();
    const BackBufferImage image(d3d());
    EXPECT_TRUE(colorNear(image.at(100, 120), {0xF0, 0, 0}, 12));
    EXPECT_TRUE(colorNear(image.at(100, 400), {0xF0, 0, 0}, 12));
    EXPECT_TRUE(colorNear(image.at(540, 100), {0, 0, 0xF0}, 12));
    EXPECT_TRUE(colorNear(image.at(540, 400), {0, 0xF0, 0}, 12));
    quad.destroy();
}
