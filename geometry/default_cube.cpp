#include "geometry/default_cube.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::uint32_t CubeVertexCount = 36;
constexpr std::uint32_t CubeFaceCount = 12;
constexpr std::uint32_t CubeDiffuse = 0x00FFFFFF;

// Corners at unit half-size, three per triangle, each triangle clockwise as seen from
// outside so that its normal points out of the cube.
constexpr float UnitCorners[CubeVertexCount][3] = {
    {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},    // -z
    {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1},  // -z
    {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1},   // -x
    {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1},   // -x
    {-1, 1, 1}, {-1, -1, 1}, {1, 1, 1},      // +z
    {1, 1, 1}, {-1, -1, 1}, {1, -1, 1},      // +z
    {1, 1, -1}, {1, 1, 1}, {1, -1, 1},       // +x
    {1, 1, -1}, {1, -1, 1}, {1, -1, -1},     // +x
    {-1, 1, -1}, {1, 1, 1}, {1, 1, -1},      // +y
    {-1, 1, 1}, {1, 1, 1}, {-1, 1, -1},      // +y
    {-1, -1, 1}, {-1, -1, -1}, {1, -1, 1},   // -y
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},   // -y
};

}  // namespace

std::unique_ptr<OstrelMesh> makeDefaultCube(float size) {
    OstrelVertex vertices[CubeVertexCount];
    for (std::uint32_t i = 0; i < CubeVertexCount; ++i)
        vertices[i].position.set(UnitCorners[i][0], UnitCorners[i][1], UnitCorners[i][2]);

    // Normals come from the unit corners, before scaling, so the face normals are 4
    // long whatever the size; only their direction reaches the vertices.
    OstrelFace faces[CubeFaceCount];
    OstrelVector faceNormals[CubeFaceCount];
    for (std::uint32_t k = 0; k < CubeFaceCount; ++k) {
        faces[k].indices[0] = 3 * k;
        faces[k].indices[1] = 3 * k + 1;
        faces[k].indices[2] = 3 * k + 2;
        faceNormals[k] = faces[k].computeNormal(vertices, false);
    }

    const float scale = size * 0.5f;
    for (std::uint32_t i = 0; i < CubeVertexCount; ++i) {
        OstrelVector& p = vertices[i].position;
        p.set(p.x * scale, p.y * scale, p.z * scale);
        vertices[i].diffuse = CubeDiffuse;
        computeVertexNormal(i, vertices, faces, faceNormals, CubeFaceCount);
    }

    auto mesh = std::make_unique<OstrelMesh>(CubeVertexCount, CubeFaceCount);
    std::copy(std::begin(vertices), std::end(vertices), mesh->vertices.begin());
    std::copy(std::begin(faces), std::end(faces), mesh->faces.begin());
    return mesh;
}

void buildDefaultCube(IDirect3DDevice8* device, float size, std::unique_ptr<OstrelMesh>& slot) {
    std::unique_ptr<OstrelMesh> cube = makeDefaultCube(size);
    cube->createBuffers(device, true);
    cube->fillBuffers();
    if (slot) slot->destroy();
    slot = std::move(cube);
}
