// The texture-from-file loader: reads an image file, recognises it by content and
// creates a managed texture with a full mip chain. Images with alpha become
// A8R8G8B8 textures, the others X8R8G8B8; a DDS file keeps its own format (DXT data is
// uploaded compressed when the device takes it, and decompressed otherwise).
#include "render/texture_loader.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "render/image/image.h"

namespace {

// The largest image file read: well above any image within the decoded-size limit,
// even as plain-text PPM, and far below what would strain memory.
constexpr long long MaxFileBytes = 1024ll * 1024 * 1024;

bool readWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = false;
    if (_fseeki64(file, 0, SEEK_END) == 0) {
        const long long size = _ftelli64(file);
        if (size > 0 && size <= MaxFileBytes && _fseeki64(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        }
    }
    std::fclose(file);
    return ok;
}

std::uint32_t nextPowerOfTwo(std::uint32_t n) {
    std::uint32_t p = 1;
    while (p < n && p < (1u << 30)) p <<= 1;
    return p;
}

// What the device allows for a texture's size.
struct SizeRules {
    bool powerOfTwo = false;
    bool square = false;
    std::uint32_t maxWidth = MaxImageSide;
    std::uint32_t maxHeight = MaxImageSide;
};

SizeRules sizeRules(IDirect3DDevice8* device) {
    SizeRules rules;
    D3DCAPS8 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) return rules;
    rules.powerOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    rules.square = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    if (caps.MaxTextureWidth != 0) rules.maxWidth = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight != 0) rules.maxHeight = caps.MaxTextureHeight;
    return rules;
}

// The size the texture gets: the image's own, grown to powers of two (and square) if
// the device needs it, and halved until it fits the device's largest texture.
void textureSize(const SizeRules& rules, std::uint32_t& width, std::uint32_t& height) {
    if (rules.powerOfTwo) {
        width = nextPowerOfTwo(width);
        height = nextPowerOfTwo(height);
    }
    if (rules.square) width = height = (width > height ? width : height);
    while (width > rules.maxWidth || height > rules.maxHeight) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

bool formatSupported(IDirect3DDevice8* device, D3DFORMAT format) {
    IDirect3D8* direct3d = nullptr;
    if (FAILED(device->GetDirect3D(&direct3d)) || direct3d == nullptr) return false;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DDISPLAYMODE mode{};
    bool supported = false;
    if (SUCCEEDED(device->GetCreationParameters(&creation)) && SUCCEEDED(device->GetDisplayMode(&mode))) {
        supported = SUCCEEDED(direct3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format, 0,
                                                          D3DRTYPE_TEXTURE, format));
    }
    direct3d->Release();
    return supported;
}

bool isCompressed(std::uint32_t format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Copies one level's rows into a locked texture level. Compressed formats are copied
// by rows of 4 x 4 blocks.
bool copyLevel(IDirect3DTexture8* texture, UINT level, const std::uint8_t* data, std::size_t rowBytes,
               std::uint32_t rows) {
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    auto* out = static_cast<std::uint8_t*>(locked.pBits);
    for (std::uint32_t row = 0; row < rows; ++row)
        std::memcpy(out + std::size_t(row) * locked.Pitch, data + row * rowBytes, rowBytes);
    texture->UnlockRect(level);
    return true;
}

HRESULT createFromImage(IDirect3DDevice8* device, OstrelImage image, IDirect3DTexture8** texture) {
    std::uint32_t width = image.width, height = image.height;
    textureSize(sizeRules(device), width, height);
    if (width != image.width || height != image.height) image = resizeImage(image, width, height);
    const UINT levels = fullMipCount(width, height);
    const D3DFORMAT format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    IDirect3DTexture8* created = nullptr;
    if (FAILED(device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &created)) ||
        created == nullptr)
        return E_FAIL;
    const UINT made = created->GetLevelCount();
    for (UINT level = 0; level < made; ++level) {
        if (level > 0) image = halveImage(image);
        if (!copyLevel(created, level, reinterpret_cast<const std::uint8_t*>(image.pixels.data()),
                       std::size_t(image.width) * 4, image.height)) {
            created->Release();
            return E_FAIL;
        }
    }
    *texture = created;
    return S_OK;
}

// A DDS file keeps its format and levels when the device takes them as they are and
// they form a full chain; otherwise its first level is decoded and mip-mapped here.
HRESULT createFromDds(IDirect3DDevice8* device, const OstrelDdsImage& dds, IDirect3DTexture8** texture) {
    const SizeRules rules = sizeRules(device);
    std::uint32_t width = dds.width, height = dds.height;
    textureSize(rules, width, height);
    const bool keepsSize = width == dds.width && height == dds.height;
    const UINT levels = fullMipCount(dds.width, dds.height);
    const D3DFORMAT format = static_cast<D3DFORMAT>(dds.format);
    if (keepsSize && dds.levels.size() == levels && formatSupported(device, format)) {
        IDirect3DTexture8* created = nullptr;
        if (SUCCEEDED(device->CreateTexture(dds.width, dds.height, levels, 0, format, D3DPOOL_MANAGED, &created)) &&
            created != nullptr && created->GetLevelCount() == levels) {
            bool ok = true;
            for (UINT level = 0; level < levels && ok; ++level) {
                const std::uint32_t w = dds.width >> level ? dds.width >> level : 1;
                const std::uint32_t h = dds.height >> level ? dds.height >> level : 1;
                const std::uint32_t rows = isCompressed(dds.format) ? (h + 3) / 4 : h;
                const std::size_t rowBytes = dds.levels[level].size() / rows;
                ok = dds.levels[level].size() == ddsLevelSize(dds.format, w, h) &&
                     copyLevel(created, level, dds.levels[level].data(), rowBytes, rows);
            }
            if (ok) {
                *texture = created;
                return S_OK;
            }
        }
        if (created != nullptr) created->Release();
    }
    OstrelImage image;
    if (!decodeDdsLevel(dds, 0, image)) return E_FAIL;
    return createFromImage(device, std::move(image), texture);
}

}  // namespace

HRESULT createTextureFromFile(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture) {
    if (texture != nullptr) *texture = nullptr;
    if (device == nullptr || path == nullptr || texture == nullptr) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return E_FAIL;

    // A DDS file cannot also be a BMP or PPM, so taking it first keeps the order of
    // recognition and lets its stored format through.
    OstrelDdsImage dds;
    if (parseDds(bytes.data(), bytes.size(), dds)) return createFromDds(device, dds, texture);
    OstrelImage image;
    if (!decodeImage(bytes.data(), bytes.size(), image)) return E_FAIL;
    bytes.clear();
    bytes.shrink_to_fit();
    return createFromImage(device, std::move(image), texture);
}
