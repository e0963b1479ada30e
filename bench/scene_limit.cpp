// The limit a whole load is judged against: the least work that ends with the file's
// triangles in the arrays and buffers the device draws from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/scene_bench.h"
#include "geometry/mesh.h"
#include "scene/chunk_ids.h"

#ifdef _WIN32
#include <windows.h>
#include <d3d8.h>
#endif

namespace bench {

namespace {

std::uint16_t wordAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t dwordAt(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);  // little-endian on every target of this program
    return v;
}

float floatAt(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Calls visit(id, data, end) for each child in [begin, end); a child whose length
// leaves its parent ends the walk, so that no read strays outside the file.
template <class Visit>
void eachChild(const std::uint8_t* begin, const std::uint8_t* end, Visit&& visit) {
    while (end - begin >= 6) {
        const std::uint32_t length = dwordAt(begin + 2);
        if (length < 6 || length > static_cast<std::size_t>(end - begin)) return;
        visit(wordAt(begin), begin + 6, begin + length);
        begin += length;
    }
}

// A triangle mesh's three chunks that the limit reads, checked against their counts.
struct MeshChunks {
    const std::uint8_t* vertexData = nullptr;
    const std::uint8_t* mappingData = nullptr;
    const std::uint8_t* faceData = nullptr;
    std::uint32_t vertices = 0, faces = 0;
};

MeshChunks meshChunks(const std::uint8_t* begin, const std::uint8_t* end) {
    MeshChunks found;
    eachChild(begin, end, [&](std::uint16_t id, const std::uint8_t* data, const std::uint8_t* stop) {
        if (stop - data < 2) return;
        const std::uint32_t count = wordAt(data);
        const auto room = static_cast<std::size_t>(stop - data - 2);
        if (id == chunk::VertexList && room >= count * 12u) {
            found.vertexData = data + 2;
            found.vertices = count;
        } else if (id == chunk::MappingCoordinates && room >= count * 8u) {
            found.mappingData = data + 2;
        } else if (id == chunk::FaceList && room >= count * 8u) {
            found.faceData = data + 2;
            found.faces = count;
        }
    });
    if (!found.vertexData || !found.faceData) return {};
    return found;
}

// Every triangle mesh of the file in order.
template <class Visit>
void eachMesh(const std::uint8_t* file, std::size_t size, Visit&& visit) {
    eachChild(file, file + size, [&](std::uint16_t id, const std::uint8_t* data, const std::uint8_t* end) {
        if (id != chunk::Main) return;
        eachChild(data, end, [&](std::uint16_t id, const std::uint8_t* data, const std::uint8_t* end) {
            if (id != chunk::Editor) return;
            eachChild(data, end, [&](std::uint16_t id, const std::uint8_t* data, const std::uint8_t* end) {
                if (id != chunk::NamedObject) return;
                const void* nul = std::memchr(data, 0, static_cast<std::size_t>(end - data));
                if (!nul) return;
                eachChild(static_cast<const std::uint8_t*>(nul) + 1, end,
                          [&](std::uint16_t id, const std::uint8_t* data, const std::uint8_t* end) {
                              if (id != chunk::TriangleMesh) return;
                              const MeshChunks mesh = meshChunks(data, end);
                              if (mesh.vertices && mesh.faces) visit(mesh);
                          });
            });
        });
    });
}

// The file's bytes in a buffer of their own, as a loader that reads the file once
// would hold them.
std::uint8_t* readWhole(const std::string& path, std::size_t& size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    auto* bytes = length > 0 ? static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length))) : nullptr;
    if (bytes && std::fread(bytes, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
        std::free(bytes);
        bytes = nullptr;
    }
    std::fclose(file);
    size = bytes ? static_cast<std::size_t>(length) : 0;
    return bytes;
}

#ifdef _WIN32
void makeBuffers(IDirect3DDevice8* device, LimitScene& scene) {
    if (FAILED(device->CreateVertexBuffer(scene.vertexCount * MeshVertexStride, 0, MeshVertexFormat, D3DPOOL_DEFAULT,
                                          &scene.vertexBuffer)))
        scene.vertexBuffer = nullptr;
    if (FAILED(device->CreateIndexBuffer(scene.faceCount * 12, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &scene.indexBuffer)))
        scene.indexBuffer = nullptr;
    BYTE* data = nullptr;
    if (scene.vertexBuffer && SUCCEEDED(scene.vertexBuffer->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, scene.vertices, std::size_t(scene.vertexCount) * MeshVertexStride);
        scene.vertexBuffer->Unlock();
    }
    data = nullptr;
    if (scene.indexBuffer && SUCCEEDED(scene.indexBuffer->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, scene.indices, std::size_t(scene.faceCount) * 12u);
        scene.indexBuffer->Unlock();
    }
}
#endif

}  // namespace

void LimitScene::release() {
#ifdef _WIN32
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
#endif
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    std::free(vertices);
    std::free(indices);
    vertices = nullptr;
    indices = nullptr;
    vertexCount = faceCount = 0;
    buffersMs = 0;
    ranges.clear();
}

double loadLimit(IDirect3DDevice8* device, std::uint32_t maxVertices, const std::string& path, LimitScene& scene,
                 bool withNormals) {
    scene.release();
    const auto start = Clock::now();
    std::size_t size = 0;
    std::uint8_t* file = readWhole(path, size);
    if (!file) return -1;

    // The sizes first, from the counts alone, so that the arrays are made once at
    // their final sizes and written once.
    std::uint64_t vertices = 0, faces = 0;
    eachMesh(file, size, [&](const MeshChunks& mesh) {
        vertices += mesh.vertices;
        faces += mesh.faces;
    });
    // Left uninitialised: the pass below writes every byte.
    scene.vertices = static_cast<OstrelVertex*>(std::malloc(std::size_t(vertices) * sizeof(OstrelVertex)));
    scene.indices = static_cast<std::uint32_t*>(std::malloc(std::size_t(faces) * 12u));
    if ((vertices && !scene.vertices) || (faces && !scene.indices)) {
        std::free(file);
        scene.release();
        return -1;
    }

    OstrelVertex* vertex = scene.vertices;
    std::uint32_t* index = scene.indices;
    const OstrelVector firstNormal = withNormals ? OstrelVector(0, 0, 0) : OstrelVector(0, 1, 0);
    eachMesh(file, size, [&](const MeshChunks& mesh) {
        OstrelVertex* const objectVertices = vertex;
        const std::uint32_t* const objectIndices = index;
        if (scene.ranges.empty() || scene.ranges.back().vertexCount + mesh.vertices > maxVertices) {
            scene.ranges.push_back({scene.vertexCount, 0, scene.faceCount * 3, 0});
        }
        LimitScene::Range& range = scene.ranges.back();
        const std::uint32_t base = range.vertexCount;
        for (std::uint32_t v = 0; v < mesh.vertices; ++v, ++vertex) {
            const std::uint8_t* p = mesh.vertexData + v * 12u;
            const std::uint8_t* uv = mesh.mappingData ? mesh.mappingData + v * 8u : nullptr;
            const float u = uv ? floatAt(uv) : 0.0f, t = uv ? 1.0f - floatAt(uv + 4) : 0.0f;
            // The file's y is the viewer's z, as the reader has it.
            ::new (static_cast<void*>(vertex))
                OstrelVertex{{floatAt(p), floatAt(p + 8), floatAt(p + 4)}, firstNormal, 0xFFFFFFFFu, u, t, u, t};
        }
        for (std::uint32_t f = 0; f < mesh.faces; ++f, index += 3) {
            const std::uint8_t* p = mesh.faceData + f * 8u;
            std::uint32_t a = wordAt(p), b = wordAt(p + 2), c = wordAt(p + 4);
            // A face naming a vertex the object lacks would index another object's.
            if (a >= mesh.vertices || b >= mesh.vertices || c >= mesh.vertices) a = b = c = 0;
            index[0] = base + a;
            index[1] = base + c;
            index[2] = base + b;
        }
        if (withNormals) {
            // The indices count from the range's first vertex, the object's from its own.
            OstrelVertex* const rangeVertices = objectVertices - base;
            addFaceNormals(rangeVertices, base, base + mesh.vertices, reinterpret_cast<const OstrelFace*>(objectIndices),
                           mesh.faces);
            normalizeNormals(rangeVertices, base, base + mesh.vertices);
        }
        range.vertexCount += mesh.vertices;
        range.faceCount += mesh.faces;
        scene.vertexCount += mesh.vertices;
        scene.faceCount += mesh.faces;
    });
    std::free(file);

#ifdef _WIN32
    if (device) {
        const auto buffers = Clock::now();
        makeBuffers(device, scene);
        scene.buffersMs = millisecondsSince(buffers);
    }
#else
    (void)device;
#endif
    return millisecondsSince(start);
}

}  // namespace bench
