#include "geometry/scene.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

struct Box {
    OstrelVector low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max()};
    OstrelVector high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max()};
    bool empty = true;

    void add(const OstrelVector& p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        empty = false;
    }
    OstrelVector middle() const {
        if (empty) return {};
        return {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    }
};

OstrelVector worldPosition(const OstrelVertex& vertex, const OstrelMesh& object) {
    OstrelVector p = vertex.position;
    p.transform(object.positionMatrix);
    return p;
}

bool opaque(const OstrelMaterial& material) { return material.opacity == 1.0f; }

// Appends the object's vertices, moved from its own pivot to the scene's, and its
// faces, renumbered after the vertices already there.
void append(OstrelMesh& merged, const OstrelMesh& object, const std::vector<OstrelVector>& world,
            const OstrelVector& pivot) {
    const auto base = static_cast<std::uint32_t>(merged.vertices.size());
    for (std::size_t v = 0; v < object.vertices.size(); ++v) {
        OstrelVertex moved = object.vertices[v];
        moved.position = {world[v].x - pivot.x, world[v].y - pivot.y, world[v].z - pivot.z};
        merged.vertices.push_back(moved);
    }
    for (const OstrelFace& face : object.faces) {
        OstrelFace renumbered = face;
        for (std::uint32_t& index : renumbered.indices) index += base;
        merged.faces.push_back(renumbered);
    }
    merged.vertexCount = static_cast<std::uint32_t>(merged.vertices.size());
    merged.faceCount = static_cast<std::uint32_t>(merged.faces.size());
}

}  // namespace

bool drawsAlike(const OstrelMaterial& a, const OstrelMaterial& b) {
    const auto sameColor = [](const OstrelColor& x, const OstrelColor& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    if (!sameColor(a.diffuse, b.diffuse) || !sameColor(a.ambient, b.ambient) || !sameColor(a.specular, b.specular) ||
        !sameColor(a.emissive, b.emissive))
        return false;
    if (a.power != b.power || a.layerCount != b.layerCount || a.reflectionFactor != b.reflectionFactor ||
        a.opacity != b.opacity || a.specularEnabled != b.specularEnabled || a.mapAmount != b.mapAmount ||
        a.twoSided != b.twoSided || a.selfIllumination != b.selfIllumination)
        return false;
    const int layers = std::clamp(a.layerCount, 0, MaxTextureLayers);
    for (int i = 0; i < layers; ++i)
        if (a.layerTextures[i] != b.layerTextures[i] || a.layerKinds[i] != b.layerKinds[i] ||
            a.layerTilings[i] != b.layerTilings[i])
            return false;
    return true;
}

namespace {

// The object as pieces of at most maxVertices vertices each, its faces in order; the
// object itself when it is small enough.
void splitToFit(std::unique_ptr<OstrelMesh> object, std::uint32_t maxVertices,
                std::vector<std::unique_ptr<OstrelMesh>>& pieces) {
    if (object->vertices.size() <= maxVertices || maxVertices < 3) {
        pieces.push_back(std::move(object));
        return;
    }
    std::vector<std::uint32_t> seenIn(object->vertices.size(), 0);  // piece number + 1
    std::vector<std::uint32_t> faces;
    std::uint32_t piece = 1, used = 0;
    for (std::uint32_t f = 0; f < object->faces.size(); ++f) {
        const std::uint32_t* i = object->faces[f].indices;
        // The face's vertices that the piece does not have yet, each once.
        const auto fresh = [&] {
            std::uint32_t count = 0;
            for (int k = 0; k < 3; ++k) {
                const bool repeated = (k > 0 && i[k] == i[0]) || (k > 1 && i[k] == i[1]);
                if (!repeated && seenIn[i[k]] != piece) ++count;
            }
            return count;
        };
        if (used + fresh() > maxVertices) {
            pieces.push_back(object->extractFaces(faces));
            faces.clear();
            ++piece;
            used = 0;
        }
        used += fresh();
        for (int k = 0; k < 3; ++k) seenIn[i[k]] = piece;
        faces.push_back(f);
    }
    if (!faces.empty()) pieces.push_back(object->extractFaces(faces));
    object->destroy();
}

}  // namespace

void OstrelScene::assemble(std::vector<std::unique_ptr<OstrelMesh>> parts, std::uint32_t maxVertices) {
    destroy();
    std::vector<std::unique_ptr<OstrelMesh>> objects;
    objects.reserve(parts.size());
    for (auto& part : parts) splitToFit(std::move(part), maxVertices, objects);
    objectCount = static_cast<std::uint32_t>(objects.size());
    // Every vertex where the file puts it, worked out once.
    std::vector<std::vector<OstrelVector>> world(objects.size());
    Box bounds;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        world[i].reserve(objects[i]->vertices.size());
        for (const OstrelVertex& vertex : objects[i]->vertices) {
            world[i].push_back(worldPosition(vertex, *objects[i]));
            bounds.add(world[i].back());
        }
    }
    pivot = bounds.middle();

    // Which mesh takes each object. Opaque objects are gathered by material; a mesh
    // that would grow past what every device can index is closed and a new one begun.
    // Each object that is not opaque gets a mesh of its own, after all the opaque ones.
    std::vector<std::size_t> target(objects.size());
    std::vector<const OstrelMaterial*> surfaces;
    std::vector<std::size_t> vertexCounts, faceCounts;
    std::vector<std::size_t> open;  // meshes that still take objects
    const auto begin = [&](const OstrelMaterial& material) {
        surfaces.push_back(&material);
        vertexCounts.push_back(0);
        faceCounts.push_back(0);
        return surfaces.size() - 1;
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const OstrelMesh& object = *objects[i];
        if (!opaque(object.material)) continue;
        std::size_t mesh = surfaces.size();
        for (std::size_t candidate : open) {
            if (drawsAlike(*surfaces[candidate], object.material)) {
                mesh = candidate;
                break;
            }
        }
        if (mesh < surfaces.size() && vertexCounts[mesh] + object.vertices.size() > maxVertices) {
            open.erase(std::find(open.begin(), open.end(), mesh));
            mesh = surfaces.size();
        }
        if (mesh == surfaces.size()) open.push_back(begin(object.material));
        target[i] = mesh;
        vertexCounts[mesh] += object.vertices.size();
        faceCounts[mesh] += object.faces.size();
    }
    firstTranslucent = surfaces.size();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (opaque(objects[i]->material)) continue;
        target[i] = begin(objects[i]->material);
        vertexCounts[target[i]] = objects[i]->vertices.size();
        faceCounts[target[i]] = objects[i]->faces.size();
    }

    for (std::size_t m = 0; m < surfaces.size(); ++m) {
        auto mesh = std::make_unique<OstrelMesh>(0, 0);
        mesh->material = *surfaces[m];
        mesh->positionMatrix.translate(pivot.x, pivot.y, pivot.z);
        mesh->vertices.reserve(vertexCounts[m]);
        mesh->faces.reserve(faceCounts[m]);
        meshes.push_back(std::move(mesh));
    }
    // In the objects' order, so that a mesh's parts keep the file's order.
    for (std::size_t i = 0; i < objects.size(); ++i) append(*meshes[target[i]], *objects[i], world[i], pivot);
    for (auto& object : objects) object->destroy();

    middles.clear();
    for (const auto& mesh : meshes) {
        Box box;
        for (const OstrelVertex& vertex : mesh->vertices) box.add(vertex.position);
        middles.push_back(box.middle());
    }
}

void OstrelScene::createBuffers(IDirect3DDevice8* device) {
    for (const auto& mesh : meshes) {
        mesh->createBuffers(device, true);
        mesh->fillBuffers();
    }
}

void OstrelScene::destroy() {
    for (const auto& mesh : meshes) mesh->destroy();
    meshes.clear();
    middles.clear();
    firstTranslucent = 0;
    objectCount = 0;
    pivot = {};
}

std::vector<std::size_t> OstrelScene::drawOrder(const OstrelMatrix& orientation, const OstrelVector& eye) const {
    const auto byDistance = [&](std::size_t from, std::size_t to) {
        std::vector<std::pair<float, std::size_t>> meshesAt;
        for (std::size_t i = from; i < to; ++i) {
            OstrelVector p = middles[i];
            p.transform(orientation);
            const float dx = p.x + pivot.x - eye.x, dy = p.y + pivot.y - eye.y, dz = p.z + pivot.z - eye.z;
            meshesAt.emplace_back(dx * dx + dy * dy + dz * dz, i);
        }
        // Equal distances keep the file's order.
        std::stable_sort(meshesAt.begin(), meshesAt.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return meshesAt;
    };
    std::vector<std::size_t> order;
    const std::size_t opaqueCount = std::min(firstTranslucent, meshes.size());
    // Opaque meshes from the nearest: what lies behind them then fails the depth test
    // before it costs any texturing or blending.
    for (const auto& entry : byDistance(0, opaqueCount)) order.push_back(entry.second);
    // The others from the farthest, so that each blends over what lies behind it.
    const auto translucent = byDistance(opaqueCount, meshes.size());
    for (auto entry = translucent.rbegin(); entry != translucent.rend(); ++entry) order.push_back(entry->second);
    return order;
}
