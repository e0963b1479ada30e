// What the parts of scene_bench share: the clock and its figures, the one way into the
// scene loading code, the limit that a load is judged against, and the memory children.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/scene.h"

class OstrelDevice;
struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> values;
    bool empty() const { return values.empty(); }
    double best(bool highest = false) const {
        return highest ? *std::max_element(values.begin(), values.end())
                       : *std::min_element(values.begin(), values.end());
    }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

IDirect3DDevice8* direct3dOf(OstrelDevice* device);
// The most vertices a mesh may take on the device, or the portable default without one.
std::uint32_t maxVerticesOf(OstrelDevice* device);
// Each timed load starts with no texture made, as the viewer's first open of a file does.
void forgetTextures(OstrelDevice* device);

struct LoadResult {
    std::size_t objects = 0;
    std::uint32_t vertices = 0, faces = 0;
    std::size_t meshes = 0;  // after merging
    std::size_t notes = 0;   // what the title bar would list as missing
    // What the scene's arrays hold in the records the device takes: vertices x 44 plus
    // faces x 12, which the device buffers hold too.
    std::uint64_t dataBytes() const {
        return std::uint64_t(vertices) * MeshVertexStride + std::uint64_t(faces) * 12u;
    }
};

struct LoadOptions {
    // Hands the objects' parts out here unmerged, without buffers, and leaves the scene
    // empty (for drawing every object as a mesh of its own).
    std::vector<std::unique_ptr<OstrelMesh>>* unmerged = nullptr;
    // Without a device the reader looks for no map file at all; this makes it look for
    // each, as the viewer does, with nothing decoding, so that missing maps cost what
    // they cost the viewer in look-ups and notes.
    bool lookForMapsWithoutDevice = false;
};

// The bench's one way into the scene loading code, as the viewer's Load All goes: the
// file opened, every object read, the objects merged by material, the merged meshes'
// buffers made on the device. Returns the milliseconds taken (result.objects says how
// many loaded), or -1 when the file cannot be opened.
double loadWhole(OstrelDevice* device, const std::string& path, OstrelScene& scene, LoadResult& result,
                 const LoadOptions& options = {});

// The fastest a whole load could be, to judge the real one by: one read of the file
// into a new buffer, a walk of its chunks that looks at nothing but the objects'
// vertices, mapping and faces, and one pass into new final arrays (the device's vertex
// records and 32-bit indices), with, on a device, buffers of the same sizes created and
// filled. No normals, materials, textures or merging. The vertices are cut, at object
// boundaries, into ranges of at most the device's vertex limit, for drawing.
struct LimitScene {
    struct Range {
        std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, faceCount = 0;
    };
    OstrelVertex* vertices = nullptr;
    std::uint32_t* indices = nullptr;
    std::uint32_t vertexCount = 0, faceCount = 0;
    std::vector<Range> ranges;
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    // Of the time taken, the part spent making and filling the device buffers.
    double buffersMs = 0;

    LimitScene() = default;
    LimitScene(const LimitScene&) = delete;
    LimitScene& operator=(const LimitScene&) = delete;
    ~LimitScene() { release(); }
    void release();
    std::uint64_t dataBytes() const {
        return std::uint64_t(vertexCount) * MeshVertexStride + std::uint64_t(faceCount) * 12u;
    }
};

// Returns the milliseconds taken, or -1 when the file cannot be read. With normals, each
// object's smooth normals are built as its records are written, while they are in the
// cache: the least a load must do for the arrays to light as the viewer's do.
double loadLimit(IDirect3DDevice8* device, std::uint32_t maxVertices, const std::string& path, LimitScene& scene,
                 bool withNormals = false);

// Memory after and during a load, each measured in a child process of its own (the
// bench started again with --memory-child) so that each has its own peak. Prints its
// figures; without the Windows build's process counters it says so and returns.
void measureMemory(const std::vector<std::string>& peakFiles, const std::string& residentFile);
// The child's side; returns the process's exit code.
int memoryChild(const std::string& kind, const std::string& path, const std::string& out);

}  // namespace bench
