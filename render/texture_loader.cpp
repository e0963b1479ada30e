#include "render/texture_loader.h"

HRESULT createTextureFromFile(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture) {
    if (texture != nullptr) *texture = nullptr;
    if (device == nullptr || path == nullptr || texture == nullptr) return E_INVALIDARG;
    // No image format is recognised yet.
    return E_FAIL;
}
