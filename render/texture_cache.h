// Every texture the viewer loads from an image file, kept so that all of them can be
// given back together when the device goes. There is no lookup: each load reads the
// file again and adds a new texture.
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DDevice8;
struct IDirect3DTexture8;

class OstrelTextureCache {
public:
    explicit OstrelTextureCache(IDirect3DDevice8* device) : device_(device) {}
    ~OstrelTextureCache() { releaseAll(); }
    OstrelTextureCache(const OstrelTextureCache&) = delete;
    OstrelTextureCache& operator=(const OstrelTextureCache&) = delete;

    // A new managed, mip-mapped texture from the image file, owned by the cache, or
    // null when the file cannot be read as an image; then the debug output
    // (OutputDebugStringA) names the file and the reason.
    IDirect3DTexture8* load(const char* path);

    // Unbinds every texture stage, then gives back the cache's reference to each
    // texture, newest first. The cache can be used again afterwards.
    void releaseAll();

    std::uint32_t count() const { return static_cast<std::uint32_t>(textures_.size()); }
    IDirect3DDevice8* device() const { return device_; }

private:
    IDirect3DDevice8* device_;
    std::vector<IDirect3DTexture8*> textures_;
};
