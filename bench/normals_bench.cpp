// Times the vertex normals of a mesh at the largest size the 3DS format allows
// (65,535 vertices and faces), and the per-vertex face scan they must agree with on a
// smaller mesh, where that scan still finishes in reasonable time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/mesh.h"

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

int main() {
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
    for (OstrelFace& face : reference.faces) face.computeNormal(reference.vertices.data(), false);
    for (std::uint32_t k = 0; k < smallCount; ++k)
        computeVertexNormal(k, reference.vertices.data(), reference.faces.data(), smallCount);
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
    return same ? 0 : 1;
}
