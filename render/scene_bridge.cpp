/*
 * Reaches an OstrelDevice's Direct3D device and cached textures, giving null without one.
 */
#include "scene/scene_bridge.h"

#include "render/device.h"

IDirect3DDevice8* direct3dDeviceOf(OstrelDevice* device) { return device != nullptr ? device->device : nullptr; }

IDirect3DTexture8* loadTextureWith(OstrelDevice* device, const char* path) {
    if (device == nullptr || !device->textureCache) return nullptr;
    // The cache keeps ownership, so the caller must not release the result.
    return device->textureCache->load(path);
}
