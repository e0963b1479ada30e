#include "geometry/mesh.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSTREL_FOUR_WIDE 1
#endif

OstrelMesh::OstrelMesh(std::uint32_t vertexCount_, std::uint32_t faceCount_)
    : vertexCount(vertexCount_),
      faceCount(faceCount_),
      faces(faceCount_),
      vertices(vertexCount_) {}

OstrelMesh::~OstrelMesh() {
    // Owners are meant to call destroy() first; this only keeps a forgotten one from
    // leaking device memory, and releaseBuffers() does nothing the second time.
    releaseBuffers();
}

void OstrelMesh::destroy() {
    // The counts go to zero with the arrays so that nothing that trusts them (normals,
    // buffer filling) can read past the freed storage.
    std::vector<OstrelFace>().swap(faces);
    std::vector<OstrelVertex>().swap(vertices);
    faceCount = 0;
    vertexCount = 0;
    releaseBuffers();
}

void computeVertexNormal(std::uint32_t vertex, OstrelVertex* vertices, const OstrelFace* faces,
                         const OstrelVector* faceNormals, std::uint32_t faceCount) {
    OstrelVector sum;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const OstrelFace& face = faces[f];
        if (face.indices[0] == vertex || face.indices[1] == vertex || face.indices[2] == vertex) {
            sum.x += faceNormals[f].x;
            sum.y += faceNormals[f].y;
            sum.z += faceNormals[f].z;
        }
    }
    vertices[vertex].normal = sum;
    vertices[vertex].normal.normalize();
}

// GCC packs a position's z with the normal's x beside it into one vector load, which
// then waits for the sum just stored into that x by the face before: at every shared
// vertex, a stall that cost a third of the time. Kept to scalar loads here.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void addFaceNormals(OstrelVertex* vertices, std::size_t first, std::size_t end, const OstrelFace* faces,
                    std::size_t faceCount) {
    for (std::size_t f = 0; f < faceCount; ++f) {
        const OstrelFace& face = faces[f];
        const std::uint32_t a = face.indices[0], b = face.indices[1], c = face.indices[2];
        // The loader rejects such objects; here the face just contributes nothing.
        if (a < first || b < first || c < first || a >= end || b >= end || c >= end) continue;
        const OstrelVector n = face.computeNormal(vertices, false);
        const auto add = [&n](OstrelVector& sum) {
            sum.x += n.x;
            sum.y += n.y;
            sum.z += n.z;
        };
        add(vertices[a].normal);
        if (b != a) add(vertices[b].normal);
        if (c != a && c != b) add(vertices[c].normal);
    }
}

void normalizeNormals(OstrelVertex* vertices, std::size_t first, std::size_t end) {
    std::size_t i = first;
#ifdef OSTREL_FOUR_WIDE
    // The square root and the divisions take most of the time, one vertex after
    // another; four wide they cost what one did. The same operations in the same order,
    // each exactly rounded, give the same bits; a zero length leaves the normal as it is.
    for (; i + 4 <= end; i += 4) {
        OstrelVertex* v = vertices + i;
        const __m128 x = _mm_setr_ps(v[0].normal.x, v[1].normal.x, v[2].normal.x, v[3].normal.x);
        const __m128 y = _mm_setr_ps(v[0].normal.y, v[1].normal.y, v[2].normal.y, v[3].normal.y);
        const __m128 z = _mm_setr_ps(v[0].normal.z, v[1].normal.z, v[2].normal.z, v[3].normal.z);
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
        const auto unit = [&](__m128 c) {
            return _mm_or_ps(_mm_and_ps(zero, c), _mm_andnot_ps(zero, _mm_div_ps(c, length)));
        };
        alignas(16) float ux[4], uy[4], uz[4];
        _mm_store_ps(ux, unit(x));
        _mm_store_ps(uy, unit(y));
        _mm_store_ps(uz, unit(z));
        for (int k = 0; k < 4; ++k) v[k].normal = OstrelVector(ux[k], uy[k], uz[k]);
    }
#endif
    for (; i < end; ++i) vertices[i].normal.normalize();
}

void buildVertexNormals(OstrelVertex* vertices, std::size_t first, std::size_t end, const OstrelFace* faces,
                        std::size_t faceCount) {
    // Equivalent to computeVertexNormal() for every vertex, bit for bit: each vertex
    // starts from (0, 0, 0) and receives the normals of its faces in face order, once
    // per face, so every sum is formed by the same float additions in the same order.
    // One pass over the faces instead of one per vertex keeps large objects loading in
    // milliseconds rather than minutes.
    for (std::size_t i = first; i < end; ++i) vertices[i].normal.clear();
    addFaceNormals(vertices, first, end, faces, faceCount);
    normalizeNormals(vertices, first, end);
}

void OstrelMesh::buildNormals() {
    // The counts are what the mesh means; the array sizes are what may be touched.
    const std::size_t usedVertices = std::min<std::size_t>(vertexCount, vertices.size());
    const std::size_t usedFaces = std::min<std::size_t>(faceCount, faces.size());
    buildVertexNormals(vertices.data(), 0, usedVertices, faces.data(), usedFaces);
}

namespace {

// The corners of one vertex, each with the normal it takes, and the copy of the vertex
// it ends up naming.
struct Corner {
    OstrelVector normal;
    std::uint32_t slot;  // face * 3 + corner
};

bool sameBits(const OstrelVector& a, const OstrelVector& b) {
    return std::memcmp(&a, &b, sizeof(OstrelVector)) == 0;
}

bool bitsBefore(const OstrelVector& a, const OstrelVector& b) {
    return std::memcmp(&a, &b, sizeof(OstrelVector)) < 0;
}

// A stable sort that costs nothing to set up for the handful of faces at a vertex.
template <typename T, typename Before>
void sortFew(std::vector<T>& items, Before before) {
    if (items.size() > 32) {
        std::stable_sort(items.begin(), items.end(), before);
        return;
    }
    for (std::size_t i = 1; i < items.size(); ++i)
        for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
}

}  // namespace

void OstrelMesh::buildNormalsBySmoothingGroups(const std::vector<std::uint32_t>& groups) {
    const std::size_t vertexTotal = vertices.size(), faceTotal = faces.size();
    // Many writers put every face of an object in one group. Every vertex that a face
    // names then keeps its one normal, the plain average, and no vertex is split: the
    // averaging gives the very same result in place, without copying the vertices.
    if (faceTotal != 0 && groups.size() >= faceTotal && groups[0] != 0 &&
        std::all_of(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(faceTotal),
                    [&](std::uint32_t mask) { return mask == groups[0]; })) {
        std::vector<bool> named(vertexTotal, false);
        std::size_t count = 0;
        for (const OstrelFace& face : faces)
            for (std::uint32_t index : face.indices)
                if (index < vertexTotal && !named[index]) named[index] = true, ++count;
        if (count == vertexTotal) {
            buildNormals();
            return;
        }
    }
    std::vector<OstrelVector> faceNormals(faceTotal);
    for (std::size_t f = 0; f < faceTotal; ++f) faceNormals[f] = faces[f].computeNormal(vertices.data(), false);

    // The faces at each vertex, once each, in face order.
    std::vector<std::uint32_t> first(vertexTotal + 1, 0), at;
    const auto distinctCorners = [this](std::size_t f, auto visit) {
        const std::uint32_t* i = faces[f].indices;
        visit(i[0]);
        if (i[1] != i[0]) visit(i[1]);
        if (i[2] != i[0] && i[2] != i[1]) visit(i[2]);
    };
    for (std::size_t f = 0; f < faceTotal; ++f) distinctCorners(f, [&](std::uint32_t v) { ++first[v + 1]; });
    for (std::size_t v = 0; v < vertexTotal; ++v) first[v + 1] += first[v];
    at.resize(first[vertexTotal]);
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t f = 0; f < faceTotal; ++f)
            distinctCorners(f, [&](std::uint32_t v) { at[next[v]++] = static_cast<std::uint32_t>(f); });
    }

    // Beyond this many different masks at one vertex (only a made-up file has them:
    // a modeller has 32 groups) each mask smooths with its own kind alone, so that the
    // work stays in proportion to the faces.
    constexpr std::size_t MaxMasksAtAVertex = 64;
    std::vector<OstrelVertex> copies;
    copies.reserve(vertexTotal);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byMask;  // (mask, face)
    std::vector<std::uint32_t> masks;
    std::vector<OstrelVector> sums, smoothed;
    std::vector<Corner> corners;
    // The faces keep naming the original vertices until every vertex is done.
    std::vector<std::uint32_t> renumbered(faceTotal * 3);
    for (std::size_t v = 0; v < vertexTotal; ++v) {
        // Most vertices lie inside one group: every face there has the same mask. Their
        // one normal is the sum in face order, as below, without the sorting.
        const std::uint32_t firstMask = first[v] < first[v + 1] ? groups[at[first[v]]] : 0;
        bool oneMask = firstMask != 0;
        for (std::uint32_t k = first[v] + 1; oneMask && k < first[v + 1]; ++k) oneMask = groups[at[k]] == firstMask;
        if (oneMask) {
            OstrelVector sum;
            for (std::uint32_t k = first[v]; k < first[v + 1]; ++k) {
                const OstrelVector& n = faceNormals[at[k]];
                sum.x += n.x;
                sum.y += n.y;
                sum.z += n.z;
            }
            sum.normalize();
            copies.push_back(vertices[v]);
            copies.back().normal = sum;
            const auto copy = static_cast<std::uint32_t>(copies.size() - 1);
            for (std::uint32_t k = first[v]; k < first[v + 1]; ++k)
                for (std::uint32_t c = 0; c < 3; ++c)
                    if (faces[at[k]].indices[c] == v) renumbered[at[k] * 3 + c] = copy;
            continue;
        }
        // The vertex's faces in groups, by mask; the sums keep face order within a mask.
        byMask.clear();
        for (std::uint32_t k = first[v]; k < first[v + 1]; ++k)
            if (groups[at[k]] != 0) byMask.emplace_back(groups[at[k]], at[k]);
        sortFew(byMask, [](const auto& a, const auto& b) { return a.first < b.first; });
        masks.clear();
        sums.clear();
        for (const auto& [mask, f] : byMask) {
            if (masks.empty() || masks.back() != mask) {
                masks.push_back(mask);
                sums.emplace_back();
            }
            const OstrelVector& n = faceNormals[f];
            sums.back().x += n.x;
            sums.back().y += n.y;
            sums.back().z += n.z;
        }
        if (masks.size() > MaxMasksAtAVertex) {
            smoothed = sums;
        } else {
            smoothed.assign(masks.size(), OstrelVector());
            for (std::size_t m = 0; m < masks.size(); ++m) {
                for (std::size_t o = 0; o < masks.size(); ++o) {
                    if ((masks[m] & masks[o]) == 0) continue;
                    smoothed[m].x += sums[o].x;
                    smoothed[m].y += sums[o].y;
                    smoothed[m].z += sums[o].z;
                }
            }
        }
        for (OstrelVector& n : smoothed) n.normalize();
        corners.clear();
        for (std::uint32_t k = first[v]; k < first[v + 1]; ++k) {
            const std::uint32_t f = at[k];
            OstrelVector normal = faceNormals[f];
            if (groups[f] == 0) {
                normal.normalize();
            } else {
                normal = smoothed[std::lower_bound(masks.begin(), masks.end(), groups[f]) - masks.begin()];
            }
            for (std::uint32_t c = 0; c < 3; ++c)
                if (faces[f].indices[c] == v) corners.push_back({normal, f * 3 + c});
        }
        // Corners with the same normal share one copy of the vertex.
        sortFew(corners, [](const Corner& a, const Corner& b) { return bitsBefore(a.normal, b.normal); });
        for (std::size_t k = 0; k < corners.size(); ++k) {
            if (k == 0 || !sameBits(corners[k].normal, corners[k - 1].normal)) {
                copies.push_back(vertices[v]);
                copies.back().normal = corners[k].normal;
            }
            renumbered[corners[k].slot] = static_cast<std::uint32_t>(copies.size() - 1);
        }
    }
    for (std::size_t f = 0; f < faceTotal; ++f)
        for (std::size_t c = 0; c < 3; ++c) faces[f].indices[c] = renumbered[f * 3 + c];
    vertices = std::move(copies);
    vertexCount = static_cast<std::uint32_t>(vertices.size());
}

std::unique_ptr<OstrelMesh> OstrelMesh::extractFaces(const std::vector<std::uint32_t>& faceIndices) const {
    auto part = std::make_unique<OstrelMesh>(0, 0);
    part->faces.reserve(faceIndices.size());
    constexpr std::uint32_t Unused = 0xFFFFFFFFu;
    std::vector<std::uint32_t> renumbered(vertices.size(), Unused);
    for (std::uint32_t f : faceIndices) {
        OstrelFace face = faces[f];
        for (std::uint32_t& index : face.indices) {
            if (renumbered[index] == Unused) {
                renumbered[index] = static_cast<std::uint32_t>(part->vertices.size());
                part->vertices.push_back(vertices[index]);
            }
            index = renumbered[index];
        }
        part->faces.push_back(face);
    }
    part->vertexCount = static_cast<std::uint32_t>(part->vertices.size());
    part->faceCount = static_cast<std::uint32_t>(part->faces.size());
    part->innerMatrix = innerMatrix;
    part->orientationMatrix = orientationMatrix;
    part->outerMatrix = outerMatrix;
    part->positionMatrix = positionMatrix;
    part->material = material;
    return part;
}

const OstrelMatrix& OstrelMesh::composeWorldMatrix() {
    worldMatrix.setIdentity();
    worldMatrix.postMultiply(innerMatrix);
    worldMatrix.postMultiply(orientationMatrix);
    // The position factor comes third although its field is declared last.
    worldMatrix.postMultiply(positionMatrix);
    worldMatrix.postMultiply(outerMatrix);
    return worldMatrix;
}
