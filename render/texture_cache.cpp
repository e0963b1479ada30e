#include "render/texture_cache.h"

#include <windows.h>
#include <d3d8.h>

#include <string>

#include "render/texture_loader.h"

namespace {

// Direct3D 8 has at most eight texture stages.
constexpr DWORD MaxTextureStages = 8;

}  // namespace

IDirect3DTexture8* OstrelTextureCache::load(const char* path) {
    IDirect3DTexture8* texture = nullptr;
    const char* reason = nullptr;
    if (FAILED(createTextureFromFile(device_, path, &texture, &reason)) || texture == nullptr) {
        // A missing texture shows nothing on screen; under a debugger, or Wine with
        // WINEDEBUG=+debugstr, this says which file and why.
        std::string message = "Ostrel: the map file \"";
        message += path != nullptr ? path : "";
        message += "\" did not load: ";
        message += reason != nullptr ? reason : "unknown reason";
        message += "\n";
        OutputDebugStringA(message.c_str());
        return nullptr;
    }
    textures_.push_back(texture);
    return texture;
}

void OstrelTextureCache::releaseAll() {
    if (textures_.empty()) return;
    // The stages hold references of their own; releasing a texture down to zero while
    // a stage still points at it would leave the device with a freed texture. Unbinding
    // first lets each texture go with the cache's single reference.
    if (device_ != nullptr) {
        for (DWORD stage = 0; stage < MaxTextureStages; ++stage) device_->SetTexture(stage, nullptr);
    }
    while (!textures_.empty()) {
        IDirect3DTexture8* texture = textures_.back();
        textures_.pop_back();
        if (texture != nullptr) texture->Release();
    }
    textures_.shrink_to_fit();
}
