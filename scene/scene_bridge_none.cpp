// Without a renderer there is no device to hold buffers or textures.
#include "scene/scene_bridge.h"

IDirect3DDevice8* direct3dDeviceOf(OstrelDevice*) { return nullptr; }
IDirect3DTexture8* loadTextureWith(OstrelDevice*, const char*) { return nullptr; }
std::uint64_t textureBytesOf(IDirect3DTexture8*) { return 0; }
