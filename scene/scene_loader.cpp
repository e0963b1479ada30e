#include "scene/scene_loader.h"

#include <map>
#include <utility>

#include "geometry/mesh.h"
#include "scene/chunk_ids.h"
#include "scene/chunk_walker.h"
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

// A map chunk that stands on its own among the chunks after the entries: the search
// for an entry's maps, which runs on to the end of the file, meets it.
struct LooseMap {
    std::int64_t start;
    std::uint16_t id;
    OstrelMaterialValues::Map map;
};

struct Pending {
    std::string name;
    OstrelMeshRead read;
};

struct MaterialRead {
    bool read = false;
    OstrelMaterial material;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::int32_t loadAllObjects(OstrelSceneReader& reader, std::vector<OstrelSceneObject>& loaded) {
    reader.clearNotes();
    const std::int64_t contents = reader.editorContents();
    if (contents < 0) return 0;

    // One walk from the editor chunk's contents to the end of the file, the walk that
    // every search makes: the entries that a search for a material would find (the
    // first of a name winning), the objects of the listing, each read where it lies,
    // and the maps that stand on their own.
    std::map<std::string, OstrelChunk> entries;
    std::vector<LooseMap> looseMaps;
    std::vector<Pending> objects;
    std::int32_t tried = 0;
    Run entryRun(chunk::MaterialEntry), objectRun(chunk::NamedObject);
    OstrelChunkWalker walker(reader, contents, reader.size());
    OstrelChunk found;
    while (walker.next(found)) {
        if (entryRun.takes(found.id)) {
            OstrelSceneReader::NameBuffer name;
            if (reader.readEntryName(found, name)) entries.emplace(name, found);
        } else if (objectRun.takes(found.id)) {
            OstrelSceneReader::NameBuffer name;
            reader.readName(found, name);
            Pending object{name, OstrelMeshRead()};
            if (reader.readTriangleMesh(found, reader.position(), object.read)) {
                ++tried;
                objects.push_back(std::move(object));
            } else if (!object.read.lightOrCamera) {
                ++tried;
                reader.diagnose("object " + quoted(object.name) + " in " + quoted(reader.path()) +
                                " not read: " + reader.failure());
            }
        } else if (found.id == chunk::TextureMap || found.id == chunk::BumpMap || found.id == chunk::ReflectionMap) {
            OstrelMaterialValues::Map map;
            if (reader.readMap(found, map)) looseMaps.push_back({found.start, found.id, map});
        }
    }

    // Each material once; every object that names it gets a copy. Its maps come from
    // the texture cache, which keeps one texture per file.
    std::map<std::string, MaterialRead> materials;
    const auto materialNamed = [&](const std::string& name) -> const MaterialRead& {
        auto known = materials.find(name);
        if (known != materials.end()) return known->second;
        MaterialRead material;
        const auto entry = entries.find(name);
        OstrelMaterialValues values;
        std::string failure = "the file has no material entry of that name";
        if (entry != entries.end()) {
            if (reader.readMaterialEntry(entry->second, values)) {
                for (const LooseMap& map : looseMaps)
                    if (map.start >= entry->second.end) values.takeMap(map.id, map.map);
                reader.applyMaterial(values, material.material);
                material.read = true;
            } else {
                failure = reader.failure();
            }
        }
        if (!material.read) {
            reader.note("material " + quoted(name) + " not read");
            reader.diagnose("material " + quoted(name) + " in " + quoted(reader.path()) + " not read: " + failure);
        }
        return materials.emplace(name, material).first->second;
    };
    for (Pending& object : objects) {
        std::vector<OstrelObjectPart> parts = OstrelSceneReader::finishParts(object.read, true);
        OstrelSceneObject done{std::move(object.name), {}};
        for (OstrelObjectPart& part : parts) {
            bool hasMaterial = part.material >= 0;
            if (hasMaterial) {
                const MaterialRead& material = materialNamed(object.read.materials[static_cast<std::size_t>(part.material)]);
                part.mesh->material = material.material;
                hasMaterial = material.read;
            }
            // Without a material that could be read the faces are opaque white, as a
            // single load has them.
            if (!hasMaterial) part.mesh->material.setDiffuseAndAmbient(1, 1, 1, 1);
            done.parts.push_back(std::move(part.mesh));
        }
        loaded.push_back(std::move(done));
    }
    return tried;
}

bool loadOneObject(OstrelSceneReader& reader, const char* name, std::vector<OstrelSceneObject>& loaded) {
    OstrelSceneObject object{name != nullptr ? name : "", {}};
    if (!reader.readObjectParts(name, object.parts)) return false;
    loaded.push_back(std::move(object));
    return true;
}

std::vector<std::unique_ptr<OstrelMesh>> allParts(std::vector<OstrelSceneObject>& objects) {
    std::vector<std::unique_ptr<OstrelMesh>> parts;
    for (OstrelSceneObject& object : objects)
        for (auto& part : object.parts) parts.push_back(std::move(part));
    return parts;
}
