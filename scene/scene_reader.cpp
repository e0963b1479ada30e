#include "scene/scene_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "geometry/material.h"
#include "geometry/mesh.h"
#include "scene/chunk_ids.h"
#include "scene/scene_bridge.h"
#include "scene/texture_paths.h"

namespace {

constexpr std::uint32_t HeaderSize = 6;

// A length below the header's own size would make a walk stand still or go back, and
// one of 2^31 or more turns into a backward move as a signed 32-bit distance.
bool plausibleLength(std::uint32_t length) { return length >= HeaderSize && length < 0x80000000u; }

}  // namespace

OstrelSceneReader::OstrelSceneReader(OstrelDevice* device) : device_(device) {
    setTexturePathPrefix(nullptr);
    // Without a device there is nothing to make textures on, so no map is missed and
    // no map file is opened only to be left unused.
    if (device != nullptr) textureLoader_ = [device](const char* path) { return loadTextureWith(device, path); };
}

OstrelSceneReader::~OstrelSceneReader() {
    if (isOpen_) file_.close();
}

void OstrelSceneReader::setTexturePathPrefix(const char* prefix) {
    texturePathPrefix_ = prefix != nullptr ? prefix : "";
}

bool OstrelSceneReader::readBytes(void* destination, std::size_t count) {
    if (file_.read(destination, count) == count) return true;
    endOfData_ = true;
    return false;
}

std::uint8_t OstrelSceneReader::readByte() {
    std::uint8_t b = 0;
    return readBytes(&b, 1) ? b : 0;
}

std::uint16_t OstrelSceneReader::readWord() {
    std::uint8_t b[2];
    if (!readBytes(b, sizeof b)) return 0;
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t OstrelSceneReader::readDword() {
    std::uint8_t b[4];
    if (!readBytes(b, sizeof b)) return 0;
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

float OstrelSceneReader::readFloat() {
    const std::uint32_t bits = readDword();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t OstrelSceneReader::readString(NameBuffer& destination) {
    std::size_t stored = 0;
    std::uint32_t consumed = 0;
    for (;;) {
        std::uint8_t c = 0;
        if (!readBytes(&c, 1)) break;
        ++consumed;
        if (c == 0) break;
        if (stored < NameBufferSize - 1) destination[stored++] = static_cast<char>(c);
    }
    destination[stored] = '\0';
    return consumed;
}

OstrelVector OstrelSceneReader::readVector() {
    const float f1 = readFloat();
    const float f2 = readFloat();
    const float f3 = readFloat();
    return OstrelVector(f1, f3, f2);
}

OstrelChunkHeader& OstrelSceneReader::readChunkHeader(OstrelChunkHeader& header) {
    header.id = readWord();
    header.length = readDword();
    return header;
}

void OstrelSceneReader::skip(std::int32_t distance) {
    if (!file_.seekRelative(distance)) endOfData_ = true;
}

void OstrelSceneReader::rewind() {
    file_.seekStart();
    endOfData_ = false;
}

bool OstrelSceneReader::malformed() {
    endOfData_ = true;
    return false;
}

// Skips by distance, as long as the move ends after chunkStart, where the chunk being
// left began; otherwise the chunk is malformed and the walk ends as at end of data.
// Every walk then advances through the file and ends, whatever its bytes are.
bool OstrelSceneReader::skipWithin(std::int64_t distance, std::int64_t chunkStart) {
    if (distance < INT32_MIN || distance > INT32_MAX || position() + distance <= chunkStart)
        return malformed();
    skip(static_cast<std::int32_t>(distance));
    return !endOfData_;
}

bool OstrelSceneReader::locateEditorChunk() {
    rewind();
    // Consecutive words from offset 0: only even offsets are tested, and the first
    // 0x3D3D is taken for the editor chunk wherever it lies.
    while (readWord() != chunk::Editor) {
        if (endOfData_) return false;
    }
    skip(4);
    return !endOfData_;
}

bool OstrelSceneReader::walkToFirst(std::uint16_t wantedId) {
    for (;;) {
        const std::int64_t start = position();
        OstrelChunkHeader header;
        readChunkHeader(header);
        if (endOfData_) return false;
        if (header.id == wantedId) break;
        if (!plausibleLength(header.length)) return malformed();
        if (!skipWithin(static_cast<std::int64_t>(header.length) - HeaderSize, start)) return false;
    }
    skip(-static_cast<std::int32_t>(HeaderSize));
    return !endOfData_;
}

bool OstrelSceneReader::findObject(const char* name) {
    if (name == nullptr || !locateEditorChunk() || !walkToFirst(chunk::NamedObject)) return false;
    for (;;) {
        const std::int64_t start = position();
        OstrelChunkHeader header;
        readChunkHeader(header);
        if (header.id != chunk::NamedObject) return false;
        if (!plausibleLength(header.length)) return malformed();
        NameBuffer objectName;
        const std::uint32_t nameBytes = readString(objectName);
        if (std::strcmp(objectName, name) == 0) return true;
        const std::int64_t distance = static_cast<std::int64_t>(header.length) - nameBytes - HeaderSize;
        if (!skipWithin(distance, start)) return false;
    }
}

bool OstrelSceneReader::findMaterial(const char* name) {
    if (name == nullptr || !locateEditorChunk() || !walkToFirst(chunk::MaterialEntry)) return false;
    for (;;) {
        const std::int64_t start = position();
        OstrelChunkHeader entry;
        readChunkHeader(entry);
        if (entry.id != chunk::MaterialEntry) return false;
        if (!plausibleLength(entry.length)) return malformed();
        // The entry's first sub-chunk is taken to be its name chunk, id unchecked.
        OstrelChunkHeader nameChunk;
        readChunkHeader(nameChunk);
        if (!plausibleLength(nameChunk.length)) return malformed();
        NameBuffer materialName;
        readString(materialName);
        if (std::strcmp(materialName, name) == 0) return true;
        // From the end of the name chunk to the chunk after the entry.
        const std::int64_t distance =
            static_cast<std::int64_t>(entry.length) - nameChunk.length - HeaderSize;
        if (!skipWithin(distance, start)) return false;
    }
}

std::int32_t OstrelSceneReader::listObjects(std::vector<std::string>& names) {
    if (!locateEditorChunk() || !walkToFirst(chunk::NamedObject)) return 0;
    std::vector<std::string> found;
    for (;;) {
        const std::int64_t start = position();
        OstrelChunkHeader header;
        readChunkHeader(header);
        if (header.id != chunk::NamedObject || !plausibleLength(header.length)) break;
        NameBuffer objectName;
        const std::uint32_t nameBytes = readString(objectName);
        found.emplace_back(objectName);
        const std::int64_t distance = static_cast<std::int64_t>(header.length) - nameBytes - HeaderSize;
        if (!skipWithin(distance, start)) break;
    }
    names.insert(names.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return static_cast<std::int32_t>(found.size());
}

bool OstrelSceneReader::checkSignature() {
    // The first word is read even when nothing could be opened: that read then fails
    // and sets the end-of-data flag.
    const std::uint16_t signature = readWord();
    if (file_.isOpen() && signature == chunk::Main) {
        isOpen_ = true;
        return true;
    }
    file_.close();
    return false;
}

bool OstrelSceneReader::open(const char* path) {
    close();
    forgetWalks();
    file_.open(path);
    sceneFolder_ = path != nullptr ? folderOf(path) : std::string();
    return checkSignature();
}

bool OstrelSceneReader::openBytes(std::vector<std::uint8_t> bytes) {
    close();
    forgetWalks();
    file_.openBytes(std::move(bytes));
    sceneFolder_.clear();
    return checkSignature();
}

void OstrelSceneReader::close() {
    file_.close();
    forgetWalks();
    isOpen_ = false;
}

bool OstrelSceneReader::readTriangleMesh(MeshRead& read) {
    OstrelChunkHeader header;
    // The chunks of a triangle mesh, in the one order this loader accepts: vertex
    // list, optional mapping coordinates, local axes, face list.
    if (readChunkHeader(header).id != chunk::TriangleMesh) return false;  // a light or a camera
    if (readChunkHeader(header).id != chunk::VertexList) return false;

    // The object is read straight into a mesh of its own, which replaces the mesh in
    // the slot only once all of it has been read. Large arrays are costly to come by
    // (under Wine each new page is), so they are made once, in place.
    const std::uint16_t vertexCount = readWord();
    auto mesh = std::make_unique<OstrelMesh>(vertexCount, 0);
    for (OstrelVertex& vertex : mesh->vertices) vertex.position = readVector();

    if (readChunkHeader(header).id == chunk::MappingCoordinates) {
        if (readWord() != vertexCount) return false;
        for (OstrelVertex& vertex : mesh->vertices) {
            vertex.tu0 = readFloat();
            // The file puts v = 0 at the bottom of the image, Direct3D at its top:
            // taken as stored, every texture would show mirrored top to bottom.
            vertex.tv0 = 1.0f - readFloat();
        }
    } else {
        skip(-static_cast<std::int32_t>(HeaderSize));
    }

    if (readChunkHeader(header).id != chunk::LocalAxes) return false;
    float rows[4][3];
    for (auto& row : rows)
        for (float& value : row) value = readFloat();
    read.orientation = OstrelMatrix(rows[0][0], rows[0][1], rows[0][2], 0,
                                    rows[1][0], rows[1][1], rows[1][2], 0,
                                    rows[2][0], rows[2][1], rows[2][2], 0,
                                    0, 0, 0, 1);
    // The file's vertices are already in world coordinates and row 3 is the object's
    // pivot. The vertices are kept relative to the pivot and the pivot goes into the
    // translation, both in the viewer's axes, so that the object is drawn where the
    // file puts it and spins about its own pivot. The row is assigned, not multiplied
    // in: a product would turn -0 into +0 and an infinite pivot into NaNs elsewhere.
    const OstrelVector pivot(rows[3][0], rows[3][2], rows[3][1]);
    for (OstrelVertex& vertex : mesh->vertices) {
        vertex.position.x -= pivot.x;
        vertex.position.y -= pivot.y;
        vertex.position.z -= pivot.z;
    }
    read.position.setIdentity();
    read.position.m[3][0] = pivot.x;
    read.position.m[3][1] = pivot.y;
    read.position.m[3][2] = pivot.z;

    if (readChunkHeader(header).id != chunk::FaceList) return false;
    const std::uint16_t faceCount = readWord();
    mesh->faceCount = faceCount;
    mesh->faces.resize(faceCount);
    bool facesInRange = true;
    for (OstrelFace& face : mesh->faces) {
        const std::uint16_t a = readWord(), b = readWord(), c = readWord();
        readWord();  // the face's flags
        // Stored a, c, b: the winding turns round with the axes.
        face.indices[0] = a;
        face.indices[1] = c;
        face.indices[2] = b;
        facesInRange = facesInRange && a < vertexCount && b < vertexCount && c < vertexCount;
    }
    // A cut-off object, one with nothing to draw, or a face that names a vertex the
    // object does not have, is not loaded: the mesh on screen stays.
    if (endOfData_ || vertexCount == 0 || faceCount == 0 || !facesInRange) return false;

    // Only a face material group that comes first in the face list counts.
    read.hasMaterial = readChunkHeader(header).id == chunk::FaceMaterialGroup;
    if (read.hasMaterial) readString(read.materialName);
    read.mesh = std::move(mesh);
    return true;
}

bool OstrelSceneReader::loadObject(const char* name, std::unique_ptr<OstrelMesh>& meshSlot) {
    loadNotes_.clear();
    if (!findObject(name)) return false;
    MeshRead read;
    if (!readTriangleMesh(read)) return false;

    if (meshSlot) meshSlot->destroy();
    meshSlot = std::move(read.mesh);
    OstrelMesh& loaded = *meshSlot;
    loaded.buildNormals();
    loaded.createBuffers(direct3dDeviceOf(device_), true);
    loaded.fillBuffers();
    loaded.orientationMatrix = read.orientation;
    loaded.positionMatrix = read.position;
    // A missing or unreadable material would leave the surface black, invisible on
    // the black background: such a mesh is opaque white, like one without a material.
    if (!read.hasMaterial || !loadMaterial(read.materialName, loaded.material)) {
        loaded.material.setDiffuseAndAmbient(1, 1, 1, 1);
        if (read.hasMaterial)
            loadNotes_.insert(loadNotes_.begin(), std::string("material \"") + read.materialName + "\" not read");
    }
    return true;
}

std::int32_t OstrelSceneReader::loadAllObjects(std::vector<OstrelSceneObject>& loaded) {
    loadNotes_.clear();
    // The material entries findMaterial would find, by name, the first of a name
    // winning: the run of entries from the first one on.
    std::map<std::string, std::int64_t> materialEntries;
    // The chunks a search may skip together, and where their run ends.
    std::vector<std::int64_t> run;
    const auto closeRun = [this, &run](std::int64_t end) {
        for (std::int64_t start : run) runEnds_[start] = end;
        run.clear();
    };
    if (locateEditorChunk() && walkToFirst(chunk::MaterialEntry)) {
        for (;;) {
            const std::int64_t start = position();
            closeRun(start);
            OstrelChunkHeader entry, nameChunk;
            readChunkHeader(entry);
            if (entry.id != chunk::MaterialEntry || !plausibleLength(entry.length)) break;
            readChunkHeader(nameChunk);
            if (!plausibleLength(nameChunk.length)) break;
            NameBuffer materialName;
            readString(materialName);
            materialEntries.emplace(materialName, position());
            // As findMaterial goes on: from the end of the name chunk to the chunk
            // after the entry.
            const std::int64_t distance = static_cast<std::int64_t>(entry.length) - nameChunk.length - HeaderSize;
            if (!skipWithin(distance, start)) break;
            // A search skips the entry by its whole length; only where that lands on
            // the same chunk may it skip the entry with the rest of the run.
            if (position() == start + static_cast<std::int64_t>(entry.length)) run.push_back(start);
        }
    }

    // The objects, in one walk through the run of named objects that listObjects
    // names. Each one's mesh is read where it lies; the walk then goes on from the
    // end of its chunk, wherever the mesh's reading stopped.
    struct Pending {
        std::string name;
        MeshRead read;
    };
    std::vector<Pending> objects;
    std::int32_t tried = 0;
    if (locateEditorChunk() && walkToFirst(chunk::NamedObject)) {
        for (;;) {
            const std::int64_t start = position();
            closeRun(start);
            OstrelChunkHeader header;
            readChunkHeader(header);
            if (header.id != chunk::NamedObject || !plausibleLength(header.length)) break;
            const std::int64_t end = start + header.length;
            NameBuffer objectName;
            readString(objectName);
            const std::int64_t contents = position();
            OstrelChunkHeader first;
            readChunkHeader(first);
            const bool lightOrCamera = !endOfData_ && (first.id == chunk::Light || first.id == chunk::Camera);
            if (!lightOrCamera) {
                ++tried;
                moveTo(contents);
                Pending object{objectName, MeshRead()};
                if (readTriangleMesh(object.read)) objects.push_back(std::move(object));
            }
            // Past the chunk by its length, as the listing goes, wherever the mesh's
            // reading stopped.
            moveTo(end);
            run.push_back(start);
        }
    }

    // Each material once; every object that names it gets a copy. Its maps come from
    // the texture cache, which keeps one texture per file.
    struct MaterialRead {
        bool read = false;
        OstrelMaterial material;
    };
    std::map<std::string, MaterialRead> materials;
    std::vector<std::string> notes;
    const auto note = [&notes](std::string text) {
        if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(std::move(text));
    };
    for (Pending& object : objects) {
        auto mesh = std::move(object.read.mesh);
        mesh->buildNormals();
        mesh->orientationMatrix = object.read.orientation;
        mesh->positionMatrix = object.read.position;
        bool hasMaterial = object.read.hasMaterial;
        if (hasMaterial) {
            const std::string name = object.read.materialName;
            auto found = materials.find(name);
            if (found == materials.end()) {
                MaterialRead material;
                loadNotes_.clear();
                const auto entry = materialEntries.find(name);
                if (entry != materialEntries.end()) {
                    moveTo(entry->second);
                    material.read = readMaterialHere(material.material);
                }
                for (std::string& text : loadNotes_) note(std::move(text));
                if (!material.read) note("material \"" + name + "\" not read");
                found = materials.emplace(name, material).first;
            }
            // A material that could not be read leaves the object opaque white, as a
            // single load does, with what the failed read may have set.
            mesh->material = found->second.material;
            hasMaterial = found->second.read;
        }
        if (!hasMaterial) mesh->material.setDiffuseAndAmbient(1, 1, 1, 1);
        loaded.push_back({std::move(object.name), std::move(mesh)});
    }
    loadNotes_ = std::move(notes);
    return tried;
}

bool OstrelSceneReader::readPercentage(std::uint16_t id, std::uint16_t& value) {
    OstrelChunkHeader header;
    if (readChunkHeader(header).id != id) return false;
    if (readChunkHeader(header).id != chunk::Percentage) return false;
    value = readWord();
    return true;
}

// Reads chunk headers, skipping every whole chunk whose id is not among ids, until one
// is; false at the end of the data.
bool OstrelSceneReader::walkToAny(std::initializer_list<std::uint16_t> ids, std::uint16_t& found) {
    // A walk that begins with the end already reached stops at its first header; it
    // is walked as it comes and not remembered.
    const bool remember = !endOfData_;
    std::uint64_t key = 0;
    for (std::uint16_t id : ids) key = (key << 16) | id;
    std::vector<std::int64_t> passed;
    WalkOutcome outcome;
    bool known = false;
    for (;;) {
        const std::int64_t start = position();
        if (remember) {
            const auto end = walkEnds_.find({key, start});
            if (end != walkEnds_.end()) {
                outcome = end->second;
                known = true;
                break;
            }
            passed.push_back(start);
            const auto run = runEnds_.find(start);
            if (run != runEnds_.end() && std::find(ids.begin(), ids.end(), chunk::MaterialEntry) == ids.end() &&
                std::find(ids.begin(), ids.end(), chunk::NamedObject) == ids.end()) {
                moveTo(run->second);
                continue;
            }
        }
        OstrelChunkHeader header;
        readChunkHeader(header);
        if (endOfData_) break;
        if (std::find(ids.begin(), ids.end(), header.id) != ids.end()) {
            outcome.found = static_cast<std::uint16_t>(header.id);
            outcome.reached = true;
            break;
        }
        if (!plausibleLength(header.length)) {
            malformed();
            break;
        }
        if (!skipWithin(static_cast<std::int64_t>(header.length) - HeaderSize, start)) break;
    }
    if (known) {
        moveTo(outcome.position);
        endOfData_ = !outcome.reached;
    } else {
        outcome.position = position();
    }
    for (std::int64_t start : passed) walkEnds_[{key, start}] = outcome;
    if (outcome.reached) found = outcome.found;
    return outcome.reached;
}

void OstrelSceneReader::moveTo(std::int64_t target) {
    file_.seekStart();
    endOfData_ = !file_.seekRelative(target);
}

void OstrelSceneReader::forgetWalks() {
    walkEnds_.clear();
    runEnds_.clear();
}

// Inside a map chunk: its percentage (read, not used), then the header of its file
// name chunk, so that the name comes next.
bool OstrelSceneReader::readMapStart() {
    OstrelChunkHeader header;
    if (readChunkHeader(header).id != chunk::Percentage) return false;
    readWord();
    return readChunkHeader(header).id == chunk::MapFileName;
}

IDirect3DTexture8* OstrelSceneReader::loadMap(const char* name) {
    if (!textureLoader_) return nullptr;  // nothing to make textures on: nothing missed
    bool seen = false;
    for (const std::string& path : textureCandidates(sceneFolder_, texturePathPrefix_ + name)) {
        if (IDirect3DTexture8* texture = textureLoader_(path.c_str())) return texture;
        if (!seen) {
            if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
                seen = true;
                std::fclose(file);
            }
        }
    }
    // The user is told which map is missing, and whether fixing the file or its
    // place would help.
    loadNotes_.push_back(std::string("map \"") + name + (seen ? "\" not decoded" : "\" not found"));
    return nullptr;
}

bool OstrelSceneReader::loadMaterial(const char* name, OstrelMaterial& material) {
    return findMaterial(name) && readMaterialHere(material);
}

// The material entry's contents from just after its name on.
bool OstrelSceneReader::readMaterialHere(OstrelMaterial& material) {
    OstrelChunkHeader header;

    // Colours: ambient, diffuse, specular, each exactly one 24-bit colour chunk.
    std::uint8_t colors[3][3];
    const std::uint16_t colorIds[3] = {chunk::AmbientColor, chunk::DiffuseColor, chunk::SpecularColor};
    for (int i = 0; i < 3; ++i) {
        if (readChunkHeader(header).id != colorIds[i]) return false;
        if (readChunkHeader(header).id != chunk::Color24) return false;
        for (std::uint8_t& channel : colors[i]) channel = readByte();
    }

    std::uint16_t shininess = 0, strength = 0, transparency = 0;
    if (!readPercentage(chunk::Shininess, shininess)) return false;
    if (!readPercentage(chunk::ShininessStrength, strength)) return false;
    // The 0.01 is single precision, so a strength of 100 scales by slightly less than
    // one: 255 stays 254. Above 100 a byte saturates instead of wrapping round.
    const double factor = strength * static_cast<double>(0.01f);
    for (std::uint8_t& channel : colors[2]) {
        const double scaled = channel * factor;
        channel = scaled >= 255.0 ? 255 : static_cast<std::uint8_t>(scaled);
    }
    if (factor != 0.0) material.specularEnabled = true;
    if (!readPercentage(chunk::Transparency, transparency)) return false;
    const float opacity = static_cast<float>(1.0 - transparency * static_cast<double>(0.01f));

    std::uint16_t found = 0;
    if (!walkToAny({chunk::SelfIllumination}, found)) return false;
    if (readChunkHeader(header).id != chunk::Percentage) return false;
    readWord();  // the self-illumination, read and not used

    NameBuffer textureName = {}, bumpName = {}, reflectionName = {};
    bool hasTexture = false, hasBump = false, hasReflection = false;
    if (walkToAny({chunk::TextureMap}, found)) {
        if (!readMapStart()) return false;
        if (readByte() != 0) {
            skip(-1);
            readString(textureName);
            hasTexture = true;
        }
        // The other maps are searched for to the end of the file; later material
        // entries are skipped whole, so only this material's maps are found.
        while (!endOfData_ && walkToAny({chunk::OpacityMap, chunk::ReflectionMap, chunk::BumpMap}, found)) {
            if (found == chunk::OpacityMap) continue;  // its sub-chunks are walked past one by one
            if (!readMapStart()) return false;
            if (found == chunk::ReflectionMap) {
                readString(reflectionName);
                hasReflection = true;
            } else {
                readString(bumpName);
                hasBump = true;
            }
        }
    }

    constexpr float ByteToUnit = 1.0f / 255.0f;
    material.setAmbient(colors[0][0] * ByteToUnit, colors[0][1] * ByteToUnit, colors[0][2] * ByteToUnit);
    material.setDiffuse(colors[1][0] * ByteToUnit, colors[1][1] * ByteToUnit, colors[1][2] * ByteToUnit);
    material.setSpecular(colors[2][0] * ByteToUnit, colors[2][1] * ByteToUnit, colors[2][2] * ByteToUnit);
    material.setPower(static_cast<float>(shininess));
    material.setOpacity(opacity);
    const struct {
        bool present;
        const char* name;
        TextureLayerKind kind;
    } maps[] = {{hasTexture, textureName, TextureLayerKind::Base},
                {hasBump, bumpName, TextureLayerKind::Bump},
                {hasReflection, reflectionName, TextureLayerKind::Reflection}};
    for (const auto& map : maps) {
        if (!map.present) continue;
        if (IDirect3DTexture8* texture = loadMap(map.name)) material.addLayer(texture, map.kind);
    }
    return true;
}
