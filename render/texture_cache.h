// Every texture the viewer loads from an image file, one per file: a file that several
// materials name, by whatever path, is decoded once and its texture shared. The cache owns the textures;
// materials refer to them without a reference of their own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/file_identity.h"

struct IDirect3DDevice8;
struct IDirect3DTexture8;

class OstrelTextureCache {
public:
    explicit OstrelTextureCache(IDirect3DDevice8* device) : device_(device) {}
    ~OstrelTextureCache() { releaseAll(); }
    OstrelTextureCache(const OstrelTextureCache&) = delete;
    OstrelTextureCache& operator=(const OstrelTextureCache&) = delete;

    // The texture of the image file: the one already made from the same file while it
    // is unchanged (its volume and file index, size and time of writing), whatever the
    // path that names it, or else a new managed, mip-mapped texture, owned by the cache.
    // Null when the file cannot be read as an image; the debug output
    // (OutputDebugStringA) then names the file and the reason, once, and the file is not
    // decoded again until it changes or releaseUnused() runs. A path that does not open
    // is tried at each load, since that is what finds a file that appears later.
    // Within one load of a scene (until releaseUnused() or releaseAll()), a path asked
    // for again whose size and time of writing are unchanged is taken to be the file it
    // was, without opening it: a scene names the same few files from many materials.
    IDirect3DTexture8* load(const char* path);

    // Unbinds every texture stage and gives back every texture that is not in inUse,
    // and forgets the files that failed: what the objects on screen do not show goes.
    void releaseUnused(const std::vector<IDirect3DTexture8*>& inUse);

    // Unbinds every texture stage, then gives back the cache's reference to each
    // texture, newest first. The cache can be used again afterwards.
    void releaseAll();

    // The textures held.
    std::uint32_t count() const;
    IDirect3DDevice8* device() const { return device_; }

private:
    struct Entry {
        OstrelFileIdentity identity;
        IDirect3DTexture8* texture;  // null: the file did not load
    };
    void report(const std::string& path, const char* reason) const;
    void unbindStages();

    IDirect3DDevice8* device_;
    std::vector<Entry> entries_;  // in load order
    // The entry of each file version: a scene may name tens of thousands of files, so
    // each is looked up, not searched for.
    std::unordered_map<OstrelFileIdentity, std::size_t, OstrelFileIdentityHash> byIdentity_;
    // The paths that did not open, each reported once.
    std::unordered_set<std::string> unopened_;
    // The entry each path gave since the last release: opening a file to learn its
    // identity costs a hundred times what its attributes do (under Wine about a
    // millisecond against ten microseconds), once per material of a large scene.
    std::unordered_map<std::string, std::size_t> recent_;
};
