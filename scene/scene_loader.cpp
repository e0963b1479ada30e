#include "scene/scene_loader.h"

#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>

#include "geometry/mesh.h"
#include "geometry/scene.h"
#include "scene/chunk_ids.h"
#include "scene/chunk_walker.h"
#include "scene/keyframer.h"
#include "scene/scene_budget.h"
#include "scene/scene_reader.h"

namespace {

// Where a run of chunks of one kind stands as a walk passes: the run begins at the
// first chunk of the kind and ends at the first chunk of another kind after it, as
// the searches for one object or one entry have it.
class Run {
public:
    explicit Run(std::uint16_t id) : id_(id) {}
    // Whether this chunk belongs to the run.
    bool takes(std::uint16_t id) {
        if (state_ == State::After) return false;
        if (id == id_) {
            state_ = State::In;
            return true;
        }
        if (state_ == State::In) state_ = State::After;
        return false;
    }

private:
    enum class State { Before, In, After };
    std::uint16_t id_;
    State state_ = State::Before;
};


// A named object found by the walk, read once the walk has found every entry.
struct ObjectAt {
    std::string name;
    OstrelChunk chunk;
    std::int64_t contents;  // just after its name
    std::uint32_t vertices, faces;  // as its lists declare them, 0 when they do not fit
};

struct MaterialRead {
    bool read = false;
    OstrelMaterial material;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What each piece of each object is handed to: the object's number among the loaded
// ones, its name, its mesh (normals built, placed by its positionMatrix), the piece's
// faces (all of them when faces is null) and their material.
using PieceSink = std::function<void(std::size_t object, const std::string& name, const OstrelMesh& mesh,
                                     const std::uint32_t* faces, std::size_t count, const OstrelMaterial& material)>;

// One walk from the editor chunk's contents to the end of the file, the walk that every
// search makes: the entries that a search for a material would find (the first of a
// name winning), the objects of the listing and the maps that stand on their own. Then
// each object is read where it lies, one at a time into the same arrays, and handed on
// piece by piece, one piece for each material its faces name. Returns the objects tried.
// Told before each object how many vertices and faces it and the objects after it
// declare.
using Expectation = std::function<void(std::uint64_t vertices, std::uint64_t faces)>;

std::int32_t readEveryObject(OstrelSceneReader& reader, const PieceSink& take, const Expectation& expect,
                             std::int32_t& loaded) {
    reader.beginLoad();
    loaded = 0;
    const std::int64_t contents = reader.editorContents();
    if (contents < 0) return 0;

    // Each entry is read as the walk passes it, so that reading the objects later
    // never has to go back for their materials.
    struct EntryRead {
        std::int64_t end = 0;
        bool read = false;
        OstrelMaterialValues values;
        std::string failure;
    };
    std::unordered_map<std::string, EntryRead> entries;
    std::vector<OstrelLooseMap> looseMaps;
    std::vector<ObjectAt> objects;
    Run entryRun(chunk::MaterialEntry), objectRun(chunk::NamedObject);
    OstrelChunkWalker walker(reader, contents, reader.size());
    OstrelChunk found;
    while (walker.next(found)) {
        if (entryRun.takes(found.id)) {
            OstrelSceneReader::NameBuffer name;
            if (reader.readEntryName(found, name) && entries.find(name) == entries.end()) {
                EntryRead entry;
                entry.end = found.end;
                entry.read = reader.readMaterialEntry(found, entry.values);
                if (!entry.read) entry.failure = reader.failure();
                entries.emplace(name, std::move(entry));
            }
        } else if (objectRun.takes(found.id)) {
            OstrelSceneReader::NameBuffer name;
            reader.readName(found, name);
            ObjectAt object{name, found, reader.position(), 0, 0};
            reader.meshCounts(found, object.contents, object.vertices, object.faces);
            objects.push_back(std::move(object));
        } else {
            reader.readLooseMap(found, looseMaps);
        }
    }

    // Each material once, however many objects name it. Its maps come from the
    // texture cache, which keeps one texture per file.
    std::unordered_map<std::string, MaterialRead> materials;
    const auto materialNamed = [&](const std::string& name) -> const MaterialRead& {
        auto known = materials.find(name);
        if (known != materials.end()) return known->second;
        MaterialRead material;
        const auto entry = entries.find(name);
        std::string failure = "the file has no material entry of that name";
        if (entry != entries.end()) {
            if (entry->second.read) {
                OstrelMaterialValues values = entry->second.values;
                values.takeMapsAfter(entry->second.end, looseMaps);
                reader.applyMaterial(values, material.material);
                material.read = true;
            } else {
                failure = entry->second.failure;
            }
        }
        if (!material.read) {
            reader.note("material " + quoted(name) + " not read");
            reader.diagnose("material " + quoted(name) + " in " + quoted(reader.path()) + " not read: " + failure);
        }
        return materials.emplace(name, material).first->second;
    };
    // Without a material that could be read the faces are opaque white, as a single
    // load has them.
    OstrelMaterial white;
    white.setDiffuseAndAmbient(1, 1, 1, 1);

    std::int32_t tried = 0;
    OstrelMeshRead read;
    std::vector<std::uint32_t> firstOf, order;  // each material's faces, one after another
    std::vector<IDirect3DTexture8*> textures;  // those an object shows
    std::uint64_t expectedVertices = 0, expectedFaces = 0;
    for (const ObjectAt& object : objects) expectedVertices += object.vertices, expectedFaces += object.faces;
    for (const ObjectAt& object : objects) {
        expect(expectedVertices, expectedFaces);
        expectedVertices -= object.vertices;
        expectedFaces -= object.faces;
        read.materials.clear();
        read.faceMaterials.clear();
        read.smoothing.clear();
        read.lightOrCamera = false;
        if (!reader.readTriangleMesh(object.chunk, object.contents, read)) {
            if (read.lightOrCamera) continue;
            ++tried;
            reader.diagnose("object " + quoted(object.name) + " in " + quoted(reader.path()) +
                            " not read: " + reader.failure());
            continue;
        }
        ++tried;
        OstrelMesh& mesh = *read.mesh;
        OstrelSceneReader::buildNormals(read);
        // An object whose geometry alone would take the scene past its budget is left
        // out before its maps are loaded.
        const std::uint64_t geometry = geometryBytes(mesh.vertices.size(), mesh.faces.size());
        if (!reader.budgetHasRoom(object.name, geometry)) continue;
        const auto materialOf = [&](std::size_t group) -> const OstrelMaterial& {
            if (group >= read.materials.size()) return white;
            const MaterialRead& material = materialNamed(read.materials[group]);
            return material.read ? material.material : white;
        };
        // The faces of each material, the materials in the order first named and the
        // faces in no group last, each in file order.
        const std::size_t groups = read.materials.size() + 1;
        firstOf.assign(groups + 1, 0);
        for (std::uint16_t m : read.faceMaterials) ++firstOf[(m == OstrelMeshRead::NoMaterial ? groups - 1 : m) + 1];
        std::size_t used = 0, only = groups - 1;
        for (std::size_t g = 0; g < groups; ++g) {
            if (firstOf[g + 1] != 0) ++used, only = g;
            firstOf[g + 1] += firstOf[g];
        }
        textures.clear();
        const auto showsTextures = [&](const OstrelMaterial& material) {
            for (int i = 0; i < material.layerCount && i < MaxTextureLayers; ++i)
                textures.push_back(material.layerTextures[i]);
        };
        if (read.faceMaterials.empty()) showsTextures(materialOf(groups));
        for (std::size_t g = 0; g < groups && !read.faceMaterials.empty(); ++g)
            if (firstOf[g + 1] > firstOf[g]) showsTextures(materialOf(g));
        if (!reader.takeFromBudget(object.name, geometry, textures)) continue;
        const auto index = static_cast<std::size_t>(loaded++);
        if (read.faceMaterials.empty() || used == 1) {
            take(index, object.name, mesh, nullptr, 0, materialOf(read.faceMaterials.empty() ? groups : only));
            continue;
        }
        order.resize(read.faceMaterials.size());
        std::vector<std::uint32_t> next(firstOf.begin(), firstOf.end() - 1);
        for (std::uint32_t f = 0; f < read.faceMaterials.size(); ++f) {
            const std::uint16_t m = read.faceMaterials[f];
            order[next[m == OstrelMeshRead::NoMaterial ? groups - 1 : m]++] = f;
        }
        for (std::size_t g = 0; g < groups; ++g)
            if (firstOf[g + 1] > firstOf[g])
                take(index, object.name, mesh, order.data() + firstOf[g], firstOf[g + 1] - firstOf[g], materialOf(g));
    }
    return tried;
}

}  // namespace

std::int32_t loadAllObjects(OstrelSceneReader& reader, std::vector<OstrelSceneObject>& loaded) {
    const std::size_t before = loaded.size();
    std::int32_t count = 0;
    try {
        return readEveryObject(
            reader,
            [&](std::size_t object, const std::string& name, const OstrelMesh& mesh, const std::uint32_t* faces,
                std::size_t faceCount, const OstrelMaterial& material) {
                if (loaded.size() == before + object) loaded.push_back({name, {}});
                std::unique_ptr<OstrelMesh> part;
                if (faces == nullptr) {
                    part = std::make_unique<OstrelMesh>(0, 0);
                    part->vertices = mesh.vertices;
                    part->faces = mesh.faces;
                    part->vertexCount = mesh.vertexCount;
                    part->faceCount = mesh.faceCount;
                    part->orientationMatrix = mesh.orientationMatrix;
                    part->positionMatrix = mesh.positionMatrix;
                } else {
                    part = mesh.extractFaces(std::vector<std::uint32_t>(faces, faces + faceCount));
                }
                part->material = material;
                loaded.back().parts.push_back(std::move(part));
            },
            [](std::uint64_t, std::uint64_t) {}, count);
    } catch (const std::bad_alloc&) {
        loaded.erase(loaded.begin() + static_cast<std::ptrdiff_t>(before), loaded.end());
        reader.outOfMemory("the scene");
        return 0;
    }
}

namespace {

// The object nodes that must move their objects: those whose own tracks or whose
// parents' tracks have more than one key, and every node of an object placed more than
// once (an instance stands where its node puts it even when nothing moves). Each gets
// an animated group of its own, listed under its object's name.
std::unordered_map<std::string, std::vector<std::uint32_t>> nodesThatPlace(const OstrelAnimation& animation,
                                                                         std::vector<OstrelScene::AnimatedGroup>& groups) {
    const std::vector<OstrelNode>& nodes = animation.keyframer().nodes;
    std::vector<bool> moves(nodes.size(), false);
    std::unordered_map<std::string, int> placings;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const OstrelNode& node = nodes[i];
        for (const OstrelTrack* track : {&node.position, &node.rotation, &node.scale})
            if (track->keys.size() > 1) moves[i] = true;
        if (node.parent >= 0 && moves[std::size_t(node.parent)]) moves[i] = true;
        if (node.kind == OstrelNodeKind::Object && !node.dummy()) ++placings[node.name];
    }
    std::unordered_map<std::string, std::vector<std::uint32_t>> byObject;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const OstrelNode& node = nodes[i];
        if (node.kind != OstrelNodeKind::Object || node.dummy()) continue;
        if (!moves[i] && placings[node.name] < 2) continue;
        OstrelScene::AnimatedGroup group;
        group.node = static_cast<int>(i);
        groups.push_back(group);
        byObject[node.name].push_back(static_cast<std::uint32_t>(groups.size()));
    }
    return byObject;
}

// The local axes as the file stores them, from the matrices the reader gave the mesh:
// the rows of its orientation as read, and its pivot back in the file's axes.
OstrelMatrix fileAxesOf(const OstrelMesh& mesh) {
    OstrelMatrix axes = mesh.orientationMatrix;
    axes.m[3][0] = mesh.positionMatrix.m[3][0];
    axes.m[3][1] = mesh.positionMatrix.m[3][2];
    axes.m[3][2] = mesh.positionMatrix.m[3][1];
    axes.m[3][3] = 1;
    return axes;
}

}  // namespace

std::int32_t loadScene(OstrelSceneReader& reader, OstrelScene& scene, std::uint32_t maxVertices,
                       std::int32_t& loaded) {
    // A scene too big for the machine is refused whole: what was built of it goes, and
    // whatever the caller shows stays.
    try {
        // The keyframer is read first, so that each object can go into meshes of its
        // node's own; one that cannot be read leaves the scene standing as stored.
        OstrelKeyframer keyframer;
        const bool hasKeyframer = reader.readKeyframer(keyframer);
        const std::string keyframerFailure = hasKeyframer ? std::string() : reader.failure();
        std::shared_ptr<const OstrelAnimation> animation;
        std::vector<OstrelScene::AnimatedGroup> animatedGroups;
        std::unordered_map<std::string, std::vector<std::uint32_t>> placed;
        if (hasKeyframer) {
            animation = std::make_shared<const OstrelAnimation>(std::move(keyframer));
            placed = nodesThatPlace(*animation, animatedGroups);
        }
        OstrelSceneBuilder builder(scene, maxVertices);
        const std::int32_t tried = readEveryObject(
            reader,
            [&](std::size_t, const std::string& name, const OstrelMesh& mesh, const std::uint32_t* faces,
                std::size_t count, const OstrelMaterial& material) {
                const auto nodes = placed.find(name);
                if (nodes == placed.end()) {
                    builder.setGroup(0);
                    builder.add(mesh, faces, count, material);
                    return;
                }
                // Once for each node that places it: an instance is the same mesh again.
                for (std::uint32_t group : nodes->second) {
                    animatedGroups[group - 1].objectAxes = fileAxesOf(mesh);
                    builder.setGroup(group);
                    builder.add(mesh, faces, count, material);
                }
            },
            [&](std::uint64_t vertices, std::uint64_t faces) { builder.expect(vertices, faces); }, loaded);
        builder.finish();
        if (!keyframerFailure.empty()) {
            reader.note("keyframer not read");
            reader.diagnose("the keyframer of " + quoted(reader.path()) + " not read: " + keyframerFailure);
        }
        reader.readCameras(scene.cameras);
        reader.readLights(scene.lights, scene.ambient, scene.hasAmbient);
        if (animation) {
            scene.animation = std::move(animation);
            scene.animatedGroups = std::move(animatedGroups);
            scene.placeAtFrame(scene.animation->firstFrame());
        }
        return tried;
    } catch (const std::bad_alloc&) {
        scene.destroy();
        loaded = 0;
        reader.outOfMemory("the scene");
        return 0;
    }
}

bool loadOneObject(OstrelSceneReader& reader, const char* name, std::vector<OstrelSceneObject>& loaded) {
    try {
        OstrelSceneObject object{name != nullptr ? name : "", {}};
        if (!reader.readObjectParts(name, object.parts)) return false;
        loaded.push_back(std::move(object));
        return true;
    } catch (const std::bad_alloc&) {
        return reader.outOfMemory("object \"" + std::string(name != nullptr ? name : "") + "\"");
    }
}

std::vector<std::string> sceneNotes(const OstrelSceneReader& reader, std::int32_t tried, std::int32_t loaded) {
    const std::int32_t leftOut = reader.objectsLeftOut();
    std::vector<std::string> notes = {std::to_string(loaded) + " of " + std::to_string(tried) + " objects"};
    if (tried > loaded + leftOut) notes.push_back(std::to_string(tried - loaded - leftOut) + " skipped");
    if (leftOut > 0) notes.push_back(std::to_string(leftOut) + " did not fit");
    notes.insert(notes.end(), reader.loadNotes().begin(), reader.loadNotes().end());
    return notes;
}

std::vector<std::unique_ptr<OstrelMesh>> allParts(std::vector<OstrelSceneObject>& objects) {
    std::vector<std::unique_ptr<OstrelMesh>> parts;
    for (OstrelSceneObject& object : objects)
        for (auto& part : object.parts) parts.push_back(std::move(part));
    return parts;
}
