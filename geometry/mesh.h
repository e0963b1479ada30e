// The one kind of renderable object: a triangle mesh held as arrays of vertex and face
// records in memory and as a vertex buffer and an index buffer on the device, with the
// four matrices that place it in the world and its material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/material.h"
#include "geometry/matrix.h"
#include "geometry/vector.h"

struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

// The vertex record, copied byte for byte into the vertex buffer.
struct OstrelVertex {
    OstrelVector position;
    OstrelVector normal;
    std::uint32_t diffuse = 0;  // 0xAARRGGBB
    float tu0 = 0.0f;
    float tv0 = 0.0f;
    float tu1 = 0.0f;
    float tv1 = 0.0f;
};

// Position, normal, diffuse colour and two 2-D texture coordinate sets:
// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2.
constexpr std::uint32_t MeshVertexFormat = 0x252;
constexpr std::uint32_t MeshVertexStride = 44;
static_assert(sizeof(OstrelVertex) == MeshVertexStride, "OstrelVertex must match MeshVertexFormat");
static_assert(offsetof(OstrelVertex, diffuse) == 24 && offsetof(OstrelVertex, tu1) == 36,
              "OstrelVertex fields must sit where MeshVertexFormat expects them");

// Three indices and nothing else, so that a mesh's faces cost what the index buffer
// does. The face normal is a step of the normal computation, not part of the record:
// kept beside every face it would double what the faces of a loaded scene hold.
struct OstrelFace {
    std::uint32_t indices[3] = {0, 0, 0};  // winding order

    // Cross product of the edges i0->i1 and i0->i2: twice the triangle's area long,
    // pointing toward a viewer who sees the indices clockwise. Unit length if asked.
    OstrelVector computeNormal(const OstrelVertex* vertices, bool normalize) const {
        const OstrelVector& p0 = vertices[indices[0]].position;
        const OstrelVector& p1 = vertices[indices[1]].position;
        const OstrelVector& p2 = vertices[indices[2]].position;
        const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
        const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
        OstrelVector normal(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x);
        if (normalize) normal.normalize();
        return normal;
    }
};
static_assert(sizeof(OstrelFace) == 12, "a face is its three indices");

// The sum of the normals of the faces that name the vertex (once each, in face order),
// made unit, stored as that vertex's normal. faceNormals[f] is the normal of faces[f].
void computeVertexNormal(std::uint32_t vertex, OstrelVertex* vertices, const OstrelFace* faces,
                         const OstrelVector* faceNormals, std::uint32_t faceCount);

// Builds the normals of the vertices from first to end, named by the faces, whose
// indices count from vertices[0]: those of buildNormals(), for part of an array.
// A face that names a vertex outside the range adds nothing.
void buildVertexNormals(OstrelVertex* vertices, std::size_t first, std::size_t end, const OstrelFace* faces,
                        std::size_t faceCount);
// Its middle step alone: adds each face's normal to the normals of the vertices it
// names (once per vertex), which the caller has cleared and makes unit afterwards.
void addFaceNormals(OstrelVertex* vertices, std::size_t first, std::size_t end, const OstrelFace* faces,
                    std::size_t faceCount);

// Makes the normals of the vertices from first to end unit, as OstrelVector::normalize()
// makes each, bit for bit: four at a time where the processor can.
void normalizeNormals(OstrelVertex* vertices, std::size_t first, std::size_t end);

class OstrelMesh {
public:
    OstrelMesh(std::uint32_t vertexCount, std::uint32_t faceCount);
    ~OstrelMesh();
    OstrelMesh(const OstrelMesh&) = delete;
    OstrelMesh& operator=(const OstrelMesh&) = delete;

    bool indexed = true;
    std::uint32_t vertexCount = 0;
    std::uint32_t faceCount = 0;
    std::vector<OstrelFace> faces;
    std::vector<OstrelVertex> vertices;
    OstrelMatrix worldMatrix;
    OstrelMatrix innerMatrix;
    OstrelMatrix orientationMatrix;
    OstrelMatrix outerMatrix;
    OstrelMatrix positionMatrix;
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    OstrelMaterial material;

    // Frees the arrays, then the buffers.
    void destroy();
    // All face normals (unnormalized, so larger faces weigh more), then every vertex
    // normal, in time proportional to vertices plus faces.
    void buildNormals();
    // Normals as the modeller's smoothing groups mean them, one 32-bit mask per face:
    // a face's corner at a vertex takes the normals of the faces at that same vertex
    // that share a group with it, and a face in no group (mask 0) is flat. A vertex
    // whose corners end up with different normals is split into copies with the same
    // position and mapping, so the vertex count may grow (past 65,535 too). Faces must
    // name vertices the mesh has.
    void buildNormalsBySmoothingGroups(const std::vector<std::uint32_t>& groups);
    // inner x orientation x position x outer.
    const OstrelMatrix& composeWorldMatrix();

    // Whether there is anything to draw: a mesh without vertices or faces has no
    // buffers and is never drawn.
    bool drawable() const { return vertexBuffer != nullptr && indexBuffer != nullptr; }

    // A mesh of the given faces alone, with only the vertices they name (in the order
    // they are first named), and this mesh's matrices and material; no buffers.
    std::unique_ptr<OstrelMesh> extractFaces(const std::vector<std::uint32_t>& faceIndices) const;

    // Device buffers. Static buffers take usage 0, the others D3DUSAGE_DYNAMIC. A mesh
    // with no vertices or no faces asks for no buffer.
    void createBuffers(IDirect3DDevice8* device, bool staticBuffers);
    void fillBuffers();
    void releaseBuffers();
};
