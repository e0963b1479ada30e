// Every texture the viewer loads from an image file, one per file: a file that several
// materials name is decoded once and its texture shared. The cache owns the textures;
// materials refer to them without a reference of their own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct IDirect3DDevice8;
struct IDirect3DTexture8;

class OstrelTextureCache {
public:
    explicit OstrelTextureCache(IDirect3DDevice8* device) : device_(device) {}
    ~OstrelTextureCache() { releaseAll(); }
    OstrelTextureCache(const OstrelTextureCache&) = delete;
    OstrelTextureCache& operator=(const OstrelTextureCache&) = delete;

    // The texture of the image file: the one already made from it while the file is
    // unchanged (same size and time of writing), or else a new managed, mip-mapped
    // texture, owned by the cache. Null when the file cannot be read as an image; the
    // debug output (OutputDebugStringA) then names the file and the reason, once, and
    // the file is not tried again until it changes or releaseUnused() runs.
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
    // What tells a file's versions apart without reading it.
    struct FileStamp {
        bool exists = false;
        std::uint64_t size = 0;
        std::uint64_t written = 0;
        bool operator==(const FileStamp& other) const {
            return exists == other.exists && size == other.size && written == other.written;
        }
    };
    struct Entry {
        std::string path;
        FileStamp stamp;
        IDirect3DTexture8* texture;  // null: the file did not load
    };
    static FileStamp stampOf(const char* path);
    void unbindStages();

    IDirect3DDevice8* device_;
    std::vector<Entry> entries_;  // in load order
    // The newest entry of each path: a scene may name tens of thousands of files, so
    // each is looked up, not searched for.
    std::unordered_map<std::string, std::size_t> newest_;
};
