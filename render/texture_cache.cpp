#include "render/texture_cache.h"

#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <unordered_set>

#include "render/texture_loader.h"

namespace {

// Direct3D 8 has at most eight texture stages.
constexpr DWORD MaxTextureStages = 8;

}  // namespace

OstrelTextureCache::FileStamp OstrelTextureCache::stampOf(const char* path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return stamp;
    stamp.exists = true;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

IDirect3DTexture8* OstrelTextureCache::load(const char* path) {
    const std::string name = path != nullptr ? path : "";
    const FileStamp stamp = stampOf(path);
    const auto known = newest_.find(name);
    if (known != newest_.end() && entries_[known->second].stamp == stamp) return entries_[known->second].texture;

    IDirect3DTexture8* texture = nullptr;
    const char* reason = nullptr;
    if (FAILED(createTextureFromFile(device_, path, &texture, &reason)) || texture == nullptr) {
        texture = nullptr;
        // A missing texture shows nothing on screen; under a debugger, or Wine with
        // WINEDEBUG=+debugstr, this says which file and why.
        std::string message = "Ostrel: the map file \"" + name + "\" did not load: ";
        message += reason != nullptr ? reason : "unknown reason";
        message += "\n";
        OutputDebugStringA(message.c_str());
    }
    newest_[name] = entries_.size();
    entries_.push_back({name, stamp, texture});
    return texture;
}

void OstrelTextureCache::unbindStages() {
    // The stages hold references of their own; releasing a texture down to zero while
    // a stage still points at it would leave the device with a freed texture. Unbinding
    // first lets each texture go with the cache's single reference.
    if (device_ == nullptr) return;
    for (DWORD stage = 0; stage < MaxTextureStages; ++stage) device_->SetTexture(stage, nullptr);
}

void OstrelTextureCache::releaseUnused(const std::vector<IDirect3DTexture8*>& inUse) {
    unbindStages();
    const std::unordered_set<IDirect3DTexture8*> used(inUse.begin(), inUse.end());
    std::vector<Entry> kept;
    newest_.clear();
    for (Entry& entry : entries_) {
        if (entry.texture == nullptr) continue;
        if (used.count(entry.texture) != 0) {
            newest_[entry.path] = kept.size();
            kept.push_back(std::move(entry));
        } else {
            entry.texture->Release();
        }
    }
    entries_ = std::move(kept);
}

void OstrelTextureCache::releaseAll() {
    if (entries_.empty()) return;
    unbindStages();
    newest_.clear();
    while (!entries_.empty()) {
        IDirect3DTexture8* texture = entries_.back().texture;
        entries_.pop_back();
        if (texture != nullptr) texture->Release();
    }
    entries_.shrink_to_fit();
}

std::uint32_t OstrelTextureCache::count() const {
    return static_cast<std::uint32_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.texture != nullptr; }));
}
