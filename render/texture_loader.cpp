// The texture-from-file loader: reads an image file, recognises it by content and
// creates a managed texture with a full mip chain. Images with alpha become
// A8R8G8B8 textures, the others X8R8G8B8; a DDS file keeps its own format (DXT data is
// uploaded compressed when the device takes it, and decompressed otherwise).
#include "render/texture_loader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "image/image.h"
#include "render/map_file.h"

namespace {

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

D3DFORMAT formatFor(bool hasAlpha) { return hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; }

// Each level below the first is made from the locked level above it, in place, so the
// chain costs one pass over each level and no copy.
bool buildMipChain(IDirect3DTexture8* texture, const D3DLOCKED_RECT& first, std::uint32_t width,
                   std::uint32_t height) {
    D3DLOCKED_RECT above = first;
    const UINT levels = texture->GetLevelCount();
    for (UINT level = 1; level < levels; ++level) {
        D3DLOCKED_RECT below;
        if (FAILED(texture->LockRect(level, &below, nullptr, 0))) {
            texture->UnlockRect(level - 1);
            return false;
        }
        halvePixels(static_cast<const std::uint8_t*>(above.pBits), std::size_t(above.Pitch), width, height,
                    static_cast<std::uint8_t*>(below.pBits), std::size_t(below.Pitch));
        texture->UnlockRect(level - 1);
        above = below;
        width = halvedSide(width);
        height = halvedSide(height);
    }
    texture->UnlockRect(levels - 1);
    return true;
}

HRESULT createFromImage(IDirect3DDevice8* device, OstrelImage image, IDirect3DTexture8** texture) {
    std::uint32_t width = image.width, height = image.height;
    textureSize(sizeRules(device), width, height);
    if (width != image.width || height != image.height) image = resizeImage(image, width, height);
    IDirect3DTexture8* created = nullptr;
    if (FAILED(device->CreateTexture(width, height, fullMipCount(width, height), 0, formatFor(image.hasAlpha),
                                     D3DPOOL_MANAGED, &created)) ||
        created == nullptr)
        return E_FAIL;
    D3DLOCKED_RECT first;
    if (FAILED(created->LockRect(0, &first, nullptr, 0))) {
        created->Release();
        return E_FAIL;
    }
    auto* out = static_cast<std::uint8_t*>(first.pBits);
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(out + std::size_t(row) * first.Pitch, &image.pixels[std::size_t(row) * width], std::size_t(width) * 4);
    image = OstrelImage();
    if (!buildMipChain(created, first, width, height)) {
        created->Release();
        return E_FAIL;
    }
    *texture = created;
    return S_OK;
}

// Where JPEG and PNG decoding writes: straight into the locked first level of a new
// texture when the device takes the image's size as it is, else into an image that is
// resized afterwards.
class TextureTarget : public OstrelPixelTarget {
public:
    explicit TextureTarget(IDirect3DDevice8* device) : device_(device) {}
    ~TextureTarget() override {
        if (locked_) texture_->UnlockRect(0);
        if (texture_ != nullptr) texture_->Release();
    }
    TextureTarget(const TextureTarget&) = delete;
    TextureTarget& operator=(const TextureTarget&) = delete;

    std::uint8_t* rows(std::uint32_t width, std::uint32_t height, bool hasAlpha, std::size_t& pitch) override {
        std::uint32_t w = width, h = height;
        textureSize(sizeRules(device_), w, h);
        if (w != width || h != height) {
            if (!allocateImage(image_, width, height)) return nullptr;
            image_.hasAlpha = hasAlpha;
            pitch = std::size_t(width) * 4;
            return reinterpret_cast<std::uint8_t*>(image_.pixels.data());
        }
        if (FAILED(device_->CreateTexture(width, height, fullMipCount(width, height), 0, formatFor(hasAlpha),
                                          D3DPOOL_MANAGED, &texture_)) ||
            texture_ == nullptr || FAILED(texture_->LockRect(0, &first_, nullptr, 0))) {
            deviceFailed_ = true;
            return nullptr;
        }
        locked_ = true;
        width_ = width;
        height_ = height;
        pitch = std::size_t(first_.Pitch);
        return static_cast<std::uint8_t*>(first_.pBits);
    }

    // Whether the decoder stopped because the device gave no texture to decode into.
    bool deviceFailed() const { return deviceFailed_; }

    HRESULT finish(IDirect3DTexture8** texture) {
        if (texture_ == nullptr) return createFromImage(device_, std::move(image_), texture);
        locked_ = false;  // the chain unlocks every level
        if (!buildMipChain(texture_, first_, width_, height_)) return E_FAIL;
        *texture = texture_;
        texture_ = nullptr;
        return S_OK;
    }

private:
    IDirect3DDevice8* device_;
    IDirect3DTexture8* texture_ = nullptr;
    D3DLOCKED_RECT first_{};
    bool locked_ = false;
    bool deviceFailed_ = false;
    std::uint32_t width_ = 0, height_ = 0;
    OstrelImage image_;
};

// The stored layouts a texture keeps as they are; the others are decoded.
bool keepsStoredFormat(std::uint32_t format) {
    return isCompressed(format) || (format >= D3DFMT_A8R8G8B8 && format <= D3DFMT_A4R4G4B4);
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
    if (keepsSize && dds.levels.size() == levels && keepsStoredFormat(dds.format) && formatSupported(device, format)) {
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

// Decodes the bytes of an image file into a new texture; on failure, why says why.
HRESULT createFromBytes(IDirect3DDevice8* device, const std::uint8_t* data, std::size_t size,
                        IDirect3DTexture8** texture, const char*& why) {
    HRESULT result = E_FAIL;
    // An image within the size limits may still need more memory than is left: the map
    // is then refused like any other, and whatever was made for it goes with the stack.
    try {
        // A DDS file cannot also be a BMP or PPM, so taking it first keeps the order of
        // recognition and lets its stored format through. JPEG and PNG likewise carry
        // signatures no earlier format shares, and decode straight into the texture.
        OstrelDdsImage dds;
        if (const OstrelImageStatus status = parseDds(data, size, dds); status.recognised) {
            if (!status) {
                why = status.reason;
                return E_FAIL;
            }
            result = createFromDds(device, dds, texture);
        } else if (looksLikeJpeg(data, size) || looksLikePng(data, size)) {
            TextureTarget target(device);
            const bool jpeg = looksLikeJpeg(data, size);
            const OstrelImageStatus status =
                jpeg ? decodeJpegInto(data, size, target) : decodePngInto(data, size, target);
            if (!status) {
                why = target.deviceFailed() ? "the device could not create the texture" : status.reason;
                return E_FAIL;
            }
            result = target.finish(texture);
        } else {
            OstrelImage image;
            if (const OstrelImageStatus status = decodeImage(data, size, image); !status) {
                why = status.reason;
                return E_FAIL;
            }
            result = createFromImage(device, std::move(image), texture);
        }
    } catch (const std::bad_alloc&) {
        why = "there is not enough memory for the image";
        return E_OUTOFMEMORY;
    }
    if (FAILED(result)) why = "the device could not create the texture";
    return result;
}

}  // namespace

HRESULT createTextureFromMapFile(IDirect3DDevice8* device, OstrelMapFile& file, IDirect3DTexture8** texture,
                                 const char** reason) {
    const char* unused = nullptr;
    const char*& why = reason != nullptr ? *reason : unused;
    why = nullptr;
    if (texture != nullptr) *texture = nullptr;
    if (device == nullptr || texture == nullptr) {
        why = "no device, path or texture";
        return E_INVALIDARG;
    }
    if (!file.bringBytes()) {
        why = file.failure();
        return E_FAIL;
    }
    HRESULT result = E_FAIL;
    if (!file.decode([&] { result = createFromBytes(device, file.data(), file.size(), texture, why); })) {
        // Whatever came of bytes that changed underneath is no picture of the file.
        if (*texture != nullptr) (*texture)->Release();
        *texture = nullptr;
        why = file.failure();
        return E_FAIL;
    }
    return result;
}

HRESULT createTextureFromFile(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture,
                              const char** reason) {
    if (device == nullptr || path == nullptr || texture == nullptr) {
        if (texture != nullptr) *texture = nullptr;
        if (reason != nullptr) *reason = "no device, path or texture";
        return E_INVALIDARG;
    }
    OstrelMapFile file(path);
    return createTextureFromMapFile(device, file, texture, reason);
}
