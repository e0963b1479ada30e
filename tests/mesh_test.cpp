#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "geometry/default_cube.h"
#include "geometry/mesh.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float Tolerance = 1e-5f;

void expectVector(const OstrelVector& v, float x, float y, float z, float tolerance = Tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void expectIdentity(const OstrelMatrix& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
}

OstrelVector transformed(OstrelVector v, const OstrelMatrix& m) {
    v.transform(m);
    return v;
}

float length(const OstrelVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float dot(const OstrelVector& a, const OstrelVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void setFace(OstrelFace& face, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    face.indices[0] = a;
    face.indices[1] = b;
    face.indices[2] = c;
}

// The slow definition of the vertex normals, the one buildNormals must match exactly.
void referenceNormals(OstrelMesh& mesh) {
    std::vector<OstrelVector> faceNormals;
    for (const OstrelFace& face : mesh.faces) faceNormals.push_back(face.computeNormal(mesh.vertices.data(), false));
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k)
        computeVertexNormal(k, mesh.vertices.data(), mesh.faces.data(), faceNormals.data(), mesh.faceCount);
}

}  // namespace

TEST(Mesh, ConstructionGivesZeroedArraysAndIdentityMatrices) {
    OstrelMesh mesh(5, 3);
    EXPECT_TRUE(mesh.indexed);
    EXPECT_EQ(mesh.vertexCount, 5u);
    EXPECT_EQ(mesh.faceCount, 3u);
    ASSERT_EQ(mesh.vertices.size(), 5u);
    ASSERT_EQ(mesh.faces.size(), 3u);
    const OstrelVertex zeroVertex{};
    for (const OstrelVertex& v : mesh.vertices) EXPECT_EQ(std::memcmp(&v, &zeroVertex, sizeof v), 0);
    for (const OstrelFace& f : mesh.faces) EXPECT_EQ(f.indices[0] | f.indices[1] | f.indices[2], 0u);
    for (const OstrelMatrix* m : {&mesh.worldMatrix, &mesh.innerMatrix, &mesh.orientationMatrix,
                                  &mesh.outerMatrix, &mesh.positionMatrix})
        expectIdentity(*m);
    EXPECT_EQ(mesh.vertexBuffer, nullptr);
    EXPECT_EQ(mesh.indexBuffer, nullptr);
    EXPECT_FALSE(mesh.drawable());
    EXPECT_EQ(mesh.material.layerCount, 0);
}

TEST(Mesh, DestroyFreesTheArraysAndCanBeRepeated) {
    OstrelMesh mesh(4, 2);
    mesh.destroy();
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.faces.empty());
    EXPECT_EQ(mesh.vertices.capacity(), 0u);
    EXPECT_EQ(mesh.faces.capacity(), 0u);
    // The counts follow the arrays, so a later buildNormals has nothing to walk.
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_EQ(mesh.faceCount, 0u);
    mesh.buildNormals();
    mesh.destroy();
    EXPECT_EQ(mesh.vertexBuffer, nullptr);
    EXPECT_EQ(mesh.indexBuffer, nullptr);
}

TEST(Mesh, ComposeWorldMatrixAppliesInnerOrientationPositionOuter) {
    OstrelMesh mesh(0, 0);
    expectIdentity(mesh.composeWorldMatrix());

    // Rotate first, then move: R x T, not T x R.
    mesh.orientationMatrix.rotate(0, Pi / 2, 0);
    mesh.positionMatrix.translate(0, 0, 10);
    expectVector(transformed(OstrelVector(0, 0, 1), mesh.composeWorldMatrix()), 1, 0, 10, 1e-4f);

    // The position factor acts before the outer one although it is declared after it.
    mesh.innerMatrix = OstrelMatrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    mesh.outerMatrix.rotate(0, 0, Pi / 2);
    const OstrelMatrix& world = mesh.composeWorldMatrix();
    EXPECT_EQ(&world, &mesh.worldMatrix);
    // (0,0,1) -> scaled (0,0,2) -> turned (2,0,0) -> moved (2,0,10) -> turned (0,2,10).
    expectVector(transformed(OstrelVector(0, 0, 1), world), 0, 2, 10, 1e-4f);
    // Each call starts again from the identity instead of piling onto the last result.
    expectVector(transformed(OstrelVector(0, 0, 1), mesh.composeWorldMatrix()), 0, 2, 10, 1e-4f);
}

TEST(MeshNormals, FaceNormalIsTheEdgeCrossProduct) {
    OstrelVertex v[3];
    v[0].position.set(1, 1, 1);
    v[1].position.set(1, 4, 1);  // e1 = (0, 3, 0)
    v[2].position.set(3, 1, 1);  // e2 = (2, 0, 0)
    OstrelFace face;
    setFace(face, 0, 1, 2);
    // Clockwise as seen from -z, so the normal faces -z, twice the area (6) long.
    expectVector(face.computeNormal(v, false), 0, 0, -6, 0);
    expectVector(face.computeNormal(v, true), 0, 0, -1, 0);
    setFace(face, 0, 2, 1);
    expectVector(face.computeNormal(v, false), 0, 0, 6, 0);
}

TEST(MeshNormals, CoplanarTrianglesGiveThePlaneNormal) {
    // A quad of two triangles wound alike and sharing the edge 1-2, of unequal areas,
    // turned out of the axis planes.
    OstrelMatrix turn;
    turn.rotate(0.3f, -0.7f, 1.1f);
    OstrelMesh mesh(4, 2);
    const float corners[4][2] = {{0, 0}, {0, 1}, {3, 0}, {3, 2}};
    for (int i = 0; i < 4; ++i)
        mesh.vertices[i].position = transformed(OstrelVector(corners[i][0], corners[i][1], 0), turn);
    setFace(mesh.faces[0], 0, 1, 2);
    setFace(mesh.faces[1], 2, 1, 3);
    mesh.buildNormals();

    OstrelMatrix turnOnly = turn;
    turnOnly.m[3][0] = turnOnly.m[3][1] = turnOnly.m[3][2] = 0;
    const OstrelVector plane = transformed(OstrelVector(0, 0, -1), turnOnly);
    for (const OstrelVertex& v : mesh.vertices) expectVector(v.normal, plane.x, plane.y, plane.z);
}

TEST(MeshNormals, LargerFacesWeighMore) {
    OstrelMesh mesh(5, 2);
    mesh.vertices[1].position.set(0, 10, 0);
    mesh.vertices[2].position.set(10, 0, 0);
    mesh.vertices[3].position.set(0, 0, 1);
    mesh.vertices[4].position.set(0, 1, 0);
    setFace(mesh.faces[0], 0, 1, 2);  // normal (0, 0, -100)
    setFace(mesh.faces[1], 0, 3, 4);  // normal (-1, 0, 0)
    mesh.buildNormals();
    const float n = std::sqrt(1.0f + 100.0f * 100.0f);
    expectVector(mesh.vertices[0].normal, -1 / n, 0, -100 / n);
    expectVector(mesh.vertices[3].normal, -1, 0, 0);
}

TEST(MeshNormals, AFaceNamingAVertexTwiceCountsOnce) {
    // Given face normals, so the degenerate faces still carry a direction.
    OstrelVertex vertices[4];
    OstrelFace faces[3];
    setFace(faces[0], 0, 0, 1);
    setFace(faces[1], 2, 0, 0);
    setFace(faces[2], 3, 1, 0);
    const OstrelVector faceNormals[3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    computeVertexNormal(0, vertices, faces, faceNormals, 3);
    const float third = 1 / std::sqrt(3.0f);
    expectVector(vertices[0].normal, third, third, third);
    // In buildNormals such a face is degenerate and adds zero; the bit-for-bit
    // comparison below holds it to the same rule.
}

TEST(MeshNormals, BuildNormalsMatchesThePerVertexDefinitionBitForBit) {
    // Shared vertices, faces that repeat an index, unused vertices, and some vertices on
    // an integer grid in the z = 0 plane whose normals have exact (and signed) zeros.
    constexpr std::uint32_t vertexCount = 1500, faceCount = 4000;
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_int_distribution<std::uint32_t> grid(0, 20);
    std::uniform_int_distribution<std::uint32_t> anyVertex(0, vertexCount - 101);  // 100 unused
    std::uniform_int_distribution<int> percent(0, 99);

    OstrelMesh fast(vertexCount, faceCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        OstrelVector& p = fast.vertices[i].position;
        if (i % 4 == 0)
            p.set(float(grid(random)), float(grid(random)), 0);
        else
            p.set(coordinate(random), coordinate(random), coordinate(random) * 0.01f);
    }
    for (OstrelFace& face : fast.faces) {
        const std::uint32_t a = anyVertex(random), b = anyVertex(random), c = anyVertex(random);
        const int kind = percent(random);
        if (kind < 5)
            setFace(face, a, a, c);
        else if (kind < 10)
            setFace(face, a, b, a);
        else if (kind < 12)
            setFace(face, a, a, a);
        else if (kind < 40)  // a flat face on the grid
            setFace(face, a & ~3u, b & ~3u, c & ~3u);
        else
            setFace(face, a, b, c);
    }
    OstrelMesh reference(vertexCount, faceCount);
    reference.vertices = fast.vertices;
    reference.faces = fast.faces;

    fast.buildNormals();
    referenceNormals(reference);
    ASSERT_EQ(std::memcmp(fast.faces.data(), reference.faces.data(), faceCount * sizeof(OstrelFace)), 0);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        ASSERT_EQ(std::memcmp(&fast.vertices[i], &reference.vertices[i], sizeof(OstrelVertex)), 0)
            << "vertex " << i << ": (" << fast.vertices[i].normal.x << ", " << fast.vertices[i].normal.y
            << ", " << fast.vertices[i].normal.z << ") against (" << reference.vertices[i].normal.x
            << ", " << reference.vertices[i].normal.y << ", " << reference.vertices[i].normal.z << ")";
    }
}

TEST(MeshNormals, EmptyMeshesAndOutOfRangeIndicesAreHarmless) {
    const std::uint32_t counts[][2] = {{0, 0}, {0, 3}, {3, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(testing::Message() << c[0] << " vertices, " << c[1] << " faces");
        OstrelMesh mesh(c[0], c[1]);
        mesh.buildNormals();  // with no vertices the faces' zero indices are all out of range
        for (const OstrelVertex& v : mesh.vertices) expectVector(v.normal, 0, 0, 0, 0);
        mesh.destroy();
    }

    // Faces reaching past the vertex array add nothing and leave memory alone (the
    // sanitizers watch this); the good face still gives its vertices their normal.
    OstrelMesh mesh(4, 4);
    mesh.vertices[1].position.set(0, 1, 0);
    mesh.vertices[2].position.set(1, 0, 0);
    mesh.vertices[3].position.set(5, 5, 5);
    setFace(mesh.faces[0], 4, 1, 2);
    setFace(mesh.faces[1], 0, 1, 2);
    setFace(mesh.faces[2], 3, 0xFFFFFFFFu, 0);
    setFace(mesh.faces[3], 1, 3, 0x80000000u);
    mesh.buildNormals();
    for (int i = 0; i < 3; ++i) expectVector(mesh.vertices[i].normal, 0, 0, -1, 0);
    expectVector(mesh.vertices[3].normal, 0, 0, 0, 0);
}

TEST(DefaultCube, SidesInTableOrderWithOutwardNormals) {
    const float corners[36][3] = {
        {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},  {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
        {-1, 1, 1},  {-1, 1, -1}, {-1, -1, -1}, {-1, 1, 1},  {-1, -1, -1}, {-1, -1, 1},
        {-1, 1, 1},  {-1, -1, 1}, {1, 1, 1},    {1, 1, 1},   {-1, -1, 1}, {1, -1, 1},
        {1, 1, -1},  {1, 1, 1},   {1, -1, 1},   {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
        {-1, 1, -1}, {1, 1, 1},   {1, 1, -1},   {-1, 1, 1},  {1, 1, 1},   {-1, 1, -1},
        {-1, -1, 1}, {-1, -1, -1}, {1, -1, 1},  {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},
    };
    const float sideNormals[12][3] = {{0, 0, -1}, {0, 0, -1}, {-1, 0, 0}, {-1, 0, 0},
                                      {0, 0, 1},  {0, 0, 1},  {1, 0, 0},  {1, 0, 0},
                                      {0, 1, 0},  {0, 1, 0},  {0, -1, 0}, {0, -1, 0}};

    const std::unique_ptr<OstrelMesh> cube = makeDefaultCube(30.0f);
    ASSERT_EQ(cube->vertexCount, 36u);
    ASSERT_EQ(cube->faceCount, 12u);
    ASSERT_EQ(cube->vertices.size(), 36u);
    ASSERT_EQ(cube->faces.size(), 12u);
    EXPECT_TRUE(cube->indexed);
    EXPECT_EQ(cube->material.layerCount, 0);
    expectIdentity(cube->composeWorldMatrix());

    for (std::uint32_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(testing::Message() << "triangle " << k);
        const OstrelFace& face = cube->faces[k];
        OstrelVector centre;
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t i = 3 * k + j;
            EXPECT_EQ(face.indices[j], i);
            const OstrelVertex& v = cube->vertices[i];
            EXPECT_EQ(v.position.x, 15 * corners[i][0]);
            EXPECT_EQ(v.position.y, 15 * corners[i][1]);
            EXPECT_EQ(v.position.z, 15 * corners[i][2]);
            expectVector(v.normal, sideNormals[k][0], sideNormals[k][1], sideNormals[k][2], 0);
            EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
            EXPECT_EQ(v.tu0 + v.tv0 + v.tu1 + v.tv1, 0.0f);
            centre.set(centre.x + v.position.x, centre.y + v.position.y, centre.z + v.position.z);
        }
        // Outward: the face normal points from the cube's centre toward the triangle.
        const OstrelVector normal = face.computeNormal(cube->vertices.data(), true);
        expectVector(normal, sideNormals[k][0], sideNormals[k][1], sideNormals[k][2], 0);
        EXPECT_GT(dot(normal, centre), 0.0f);
    }
}

// The normals come from the unit corners before scaling, so a tiny or a huge cube has
// exactly the unit normals of its sides.
TEST(DefaultCube, NormalsAreExactWhateverTheSize) {
    const std::unique_ptr<OstrelMesh> reference = makeDefaultCube(30.0f);
    for (float size : {1.0f, 30.0f, 0.001f, 1e30f}) {
        const std::unique_ptr<OstrelMesh> cube = makeDefaultCube(size);
        for (std::uint32_t i = 0; i < 36; ++i) {
            const OstrelVector& n = cube->vertices[i].normal;
            const OstrelVector& r = reference->vertices[i].normal;
            EXPECT_TRUE(n.x == r.x && n.y == r.y && n.z == r.z && length(n) == 1.0f) << size << ", vertex " << i;
        }
        EXPECT_EQ(std::fabs(cube->vertices[0].position.x), size / 2) << size;
    }
}
