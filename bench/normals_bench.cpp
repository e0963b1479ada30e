// Times the vertex normals of a mesh at the largest size the 3DS format allows
// (65,535 vertices and faces), and the per-vertex face scan they must agree with on a
// smaller mesh, where that scan still finishes in reasonable time; then the normals by
// smoothing groups beside the plain averaging on the terrain of samples/large.3ds (its
// path given on the command line), in one group and in one group a tile's side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A jittered height field: one triangle per grid cell, alternating diagonals, so most
// vertices are shared by several faces as in a real model; faces left over once the
// cells run out join random vertices.
void fillGridMesh(OstrelMesh& mesh, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::uniform_real_distribution<float> height(-2.0f, 2.0f);
    const std::uint32_t width = static_cast<std::uint32_t>(std::ceil(std::sqrt(double(mesh.vertexCount))));
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        mesh.vertices[i].position.set(float(i % width) + jitter(random), height(random),
                                      float(i / width) + jitter(random));
    }
    std::uint32_t f = 0;
    for (std::uint32_t row = 0; f < mesh.faceCount && (row + 1) * width < mesh.vertexCount; ++row) {
        for (std::uint32_t col = 0; f < mesh.faceCount && col + 1 < width; ++col) {
            const std::uint32_t a = row * width + col, b = a + 1, c = a + width, d = c + 1;
            OstrelFace& face = mesh.faces[f];
            if ((row + col) % 2 == 0) {
                if (d >= mesh.vertexCount) continue;
                face.indices[0] = a, face.indices[1] = c, face.indices[2] = d;
            } else {
                if (c >= mesh.vertexCount) continue;
                face.indices[0] = a, face.indices[1] = c, face.indices[2] = b;
            }
            ++f;
        }
    }
    std::uniform_int_distribution<std::uint32_t> anyVertex(0, mesh.vertexCount - 1);
    for (; f < mesh.faceCount; ++f)
        for (std::uint32_t& index : mesh.faces[f].indices) index = anyVertex(random);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// The best and median of runs of work on a fresh copy of the mesh each time.
template <typename Work>
void timeOnCopies(const char* what, const OstrelMesh& mesh, int runs, Work work) {
    std::vector<double> times;
    std::uint32_t vertices = 0;
    for (int run = 0; run < runs; ++run) {
        OstrelMesh copy(0, 0);
        copy.vertices = mesh.vertices;
        copy.faces = mesh.faces;
        copy.vertexCount = mesh.vertexCount;
        copy.faceCount = mesh.faceCount;
        const Clock::time_point start = Clock::now();
        work(copy);
        times.push_back(millisecondsSince(start));
        vertices = copy.vertexCount;
    }
    std::printf("%s, %d runs: best %.3f ms, median %.3f ms (%u vertices after)\n", what, runs,
                *std::min_element(times.begin(), times.end()), median(times), vertices);
}

void smoothingOnTerrain(const char* path) {
    OstrelSceneReader reader(nullptr);
    std::unique_ptr<OstrelMesh> terrain;
    if (!reader.open(path) || !reader.loadObject("Terrain", terrain)) {
        std::printf("%s: no Terrain object to time the smoothing groups on\n", path);
        return;
    }
    std::printf("the terrain of %s: %u vertices, %u faces\n", path, terrain->vertexCount, terrain->faceCount);
    constexpr int runs = 21;
    timeOnCopies("  averaged over every face (no smoothing groups)", *terrain, runs,
                 [](OstrelMesh& m) { m.buildNormals(); });
    const std::vector<std::uint32_t> one(terrain->faceCount, 1);
    timeOnCopies("  by smoothing groups, all in one", *terrain, runs,
                 [&](OstrelMesh& m) { m.buildNormalsBySmoothingGroups(one); });
    // Each tile of 12 faces in groups by the side they face, as a box's sides are.
    std::vector<std::uint32_t> sides(terrain->faceCount);
    for (std::uint32_t f = 0; f < terrain->faceCount; ++f) sides[f] = 1u << ((f / 2) % 6);
    timeOnCopies("  by smoothing groups, six groups, vertices split", *terrain, runs,
                 [&](OstrelMesh& m) { m.buildNormalsBySmoothingGroups(sides); });
}

int main(int argc, char** argv) {
    constexpr std::uint32_t largeCount = 65535, smallCount = 8000;
    constexpr int runs = 21;

    OstrelMesh large(largeCount, largeCount);
    fillGridMesh(large, 1);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        large.buildNormals();
        times.push_back(millisecondsSince(start));
    }
    std::printf("buildNormals, %u vertices / %u faces, %d runs: best %.3f ms, median %.3f ms\n",
                largeCount, largeCount, runs, *std::min_element(times.begin(), times.end()),
                median(times));

    OstrelMesh fast(smallCount, smallCount);
    fillGridMesh(fast, 2);
    OstrelMesh reference(smallCount, smallCount);
    reference.vertices = fast.vertices;
    reference.faces = fast.faces;

    Clock::time_point start = Clock::now();
    std::vector<OstrelVector> faceNormals;
    for (const OstrelFace& face : reference.faces) faceNormals.push_back(face.computeNormal(reference.vertices.data(), false));
    for (std::uint32_t k = 0; k < smallCount; ++k)
        computeVertexNormal(k, reference.vertices.data(), reference.faces.data(), faceNormals.data(), smallCount);
    const double referenceTime = millisecondsSince(start);

    start = Clock::now();
    fast.buildNormals();
    const double fastTime = millisecondsSince(start);

    const bool same = std::memcmp(fast.vertices.data(), reference.vertices.data(),
                                  smallCount * sizeof(OstrelVertex)) == 0;
    std::printf("per-vertex face scan, %u vertices / %u faces, 1 run: %.3f ms\n", smallCount,
                smallCount, referenceTime);
    std::printf("buildNormals on the same mesh, 1 run: %.3f ms; results %s\n", fastTime,
                same ? "identical" : "DIFFER");
    if (argc > 1) smoothingOnTerrain(argv[1]);
    return same ? 0 : 1;
}
