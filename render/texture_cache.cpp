#include "render/texture_cache.h"

#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <unordered_set>

#include "render/map_file.h"
#include "render/texture_loader.h"

namespace {

// Direct3D 8 has at most eight texture stages.
constexpr DWORD MaxTextureStages = 8;

}  // namespace

void OstrelTextureCache::report(const std::string& path, const char* reason) const {
    // A missing texture shows nothing on screen; under a debugger, or Wine with
    // WINEDEBUG=+debugstr, this says which file and why.
    std::string message = "Ostrel: the map file \"" + path + "\" did not load: ";
    message += reason != nullptr ? reason : "unknown reason";
    message += "\n";
    OutputDebugStringA(message.c_str());
}

IDirect3DTexture8* OstrelTextureCache::load(const char* path) {
    const std::string name = path != nullptr ? path : "";
    if (const auto seen = recent_.find(name); seen != recent_.end()) {
        const Entry& entry = entries_[seen->second];
        std::uint64_t size = 0, written = 0;
        if (mapFileStamp(path, size, written) && size == entry.identity.size && written == entry.identity.written)
            return entry.texture;
    }
    // The file is opened once for both its identity and its bytes, so the texture
    // kept under an identity is made from that very version.
    OstrelMapFile file(path);
    if (!file.isOpen()) {
        if (unopened_.insert(name).second) report(name, file.failure());
        return nullptr;
    }
    if (!unopened_.empty()) unopened_.erase(name);
    const auto known = byIdentity_.find(file.identity());
    if (known != byIdentity_.end()) {
        recent_[name] = known->second;
        return entries_[known->second].texture;
    }

    IDirect3DTexture8* texture = nullptr;
    const char* reason = nullptr;
    if (FAILED(createTextureFromMapFile(device_, file, &texture, &reason)) || texture == nullptr) {
        texture = nullptr;
        report(name, reason);
    }
    byIdentity_[file.identity()] = entries_.size();
    recent_[name] = entries_.size();
    entries_.push_back({file.identity(), texture});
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
    byIdentity_.clear();
    unopened_.clear();
    recent_.clear();
    for (Entry& entry : entries_) {
        if (entry.texture == nullptr) continue;
        if (used.count(entry.texture) != 0) {
            byIdentity_[entry.identity] = kept.size();
            kept.push_back(std::move(entry));
        } else {
            entry.texture->Release();
        }
    }
    entries_ = std::move(kept);
}

void OstrelTextureCache::releaseAll() {
    unopened_.clear();
    recent_.clear();
    if (entries_.empty()) return;
    unbindStages();
    byIdentity_.clear();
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
