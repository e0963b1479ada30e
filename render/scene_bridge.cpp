/*
 * Lets scene code reach the device and its texture cache, giving null when either is absent.
 */
#include "scene/scene_bridge.h"

#include "render/device.h"

IDirect3DDevice8* direct3dDeviceOf(OstrelDevice* device) { return device != nullptr ? device->device : nullptr; }

IDirect3DTexture8* loadTextureWith(OstrelDevice* device, const char* path) {
    if (device == nullptr || !device->textureCache) return nullptr;
    // The cache owns the result, so callers must not release it.
    return device->textureCache->load(path);
}

std::uint64_t textureBytesOf(IDirect3DTexture8* texture) {
    if (texture == nullptr) return 0;
    std::uint64_t bytes = 0;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC description;
        // Size covers one level: 4x4 at 32 bits sums to 64 + 16 + 4 = 84.
        if (SUCCEEDED(texture->GetLevelDesc(level, &description))) bytes += description.Size;
    }
    return bytes;
}
