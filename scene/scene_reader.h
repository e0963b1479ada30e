// Reader of 3DS scene files. It reads the chunk format strictly, in fixed orders: it
// lists the named objects of a file and finds a named object or a material entry by
// name. The object and material loaders continue from the positions the searches
// leave. Every refusal is a false or zero result; nothing is reported from here.
//
// One reader serves one command: construct, open, one listing or one load, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/material.h"
#include "geometry/matrix.h"
#include "geometry/vector.h"
#include "scene/scene_file.h"

class OstrelDevice;
class OstrelMesh;
struct IDirect3DTexture8;

// One object of a scene loaded whole: its name and its mesh, placed where the file puts
// it, with its normals and material but without device buffers.
struct OstrelSceneObject {
    std::string name;
    std::unique_ptr<OstrelMesh> mesh;
};

struct OstrelChunkHeader {
    std::uint32_t id = 0;      // the 16-bit chunk id, widened with zeros
    std::uint32_t length = 0;  // the whole chunk in bytes, header included, as stored
};

class OstrelSceneReader {
public:
    // Every name and file name read from a file lands in a buffer of this size, so it
    // holds at most 255 characters.
    static constexpr std::size_t NameBufferSize = 256;
    using NameBuffer = char[NameBufferSize];

    // The device is not owned and may be null where no buffers or textures are made.
    explicit OstrelSceneReader(OstrelDevice* device);
    ~OstrelSceneReader();
    OstrelSceneReader(const OstrelSceneReader&) = delete;
    OstrelSceneReader& operator=(const OstrelSceneReader&) = delete;

    // Primitive reads: little-endian, at the position. A short read returns 0 and sets
    // the sticky end-of-data flag, which only rewind() clears.
    virtual std::uint8_t readByte();
    virtual std::uint16_t readWord();
    virtual std::uint32_t readDword();
    virtual float readFloat();
    // Reads through the first NUL. Stores at most 255 characters and a NUL; the rest
    // of a longer string is read past but not stored. Returns the bytes it took from
    // the file, NUL included, so that callers can skip by what the name really used.
    virtual std::uint32_t readString(NameBuffer& destination);
    // Three floats f1, f2, f3 as (f1, f3, f2): the file's Y axis is the viewer's Z.
    virtual OstrelVector readVector();
    virtual OstrelChunkHeader& readChunkHeader(OstrelChunkHeader& header);
    virtual void skip(std::int32_t distance);
    virtual void rewind();
    virtual bool findObject(const char* name);
    virtual bool findMaterial(const char* name);
    virtual bool open(const char* path);
    virtual void close();
    // Loads the named triangle-mesh object into a new mesh with its material and
    // replaces the slot's mesh with it; on any failure the slot is left as it was.
    virtual bool loadObject(const char* name, std::unique_ptr<OstrelMesh>& meshSlot);
    // Reads the named material's colours, power, opacity and maps into the record. On
    // failure only its specularEnabled may have changed.
    virtual bool loadMaterial(const char* name, OstrelMaterial& material);
    // Appends the names of the named objects in file order, duplicates, lights and
    // cameras included, and returns their count.
    virtual std::int32_t listObjects(std::vector<std::string>& names);

    // Loads every triangle-mesh object of the file in one walk through it, in file
    // order, each with its own material, into loaded. The objects are those
    // listObjects names; lights and cameras are passed over and not counted, and an
    // object that cannot be read (cut off, out of order, empty) is skipped. Each
    // material is read once, however many objects name it. Returns how many objects
    // were tried: the loaded ones and the skipped ones. loadNotes() then tells, once
    // each, what the loaded objects could not bring along.
    std::int32_t loadAllObjects(std::vector<OstrelSceneObject>& loaded);

    // Serves bytes already in memory as the scene file, with the signature checked as
    // open() checks it.
    bool openBytes(std::vector<std::uint8_t> bytes);

    void setTexturePathPrefix(const char* prefix);
    const std::string& texturePathPrefix() const { return texturePathPrefix_; }

    // How map files become textures: the render device's texture cache unless replaced
    // (tests replace it to see which paths are asked for).
    using TextureLoader = std::function<IDirect3DTexture8*(const char* path)>;
    void setTextureLoader(TextureLoader loader) { textureLoader_ = std::move(loader); }

    // What the last loadObject or loadAllObjects could not bring along although the object loaded: a
    // material that could not be read, a map file not found or not decoded. Each is a
    // short phrase such as: map "crate.png" not found.
    const std::vector<std::string>& loadNotes() const { return loadNotes_; }

    OstrelDevice* device() const { return device_; }
    bool isOpen() const { return isOpen_; }
    bool endOfData() const { return endOfData_; }
    std::int64_t position() const { return file_.position(); }
    // Bytes read from the scene file since it was opened.
    std::uint64_t bytesFetched() const { return file_.bytesFetched(); }

private:
    // A triangle mesh read from just after its object's name, not yet handed out.
    struct MeshRead {
        std::unique_ptr<OstrelMesh> mesh;  // vertices relative to the pivot, no normals yet
        OstrelMatrix orientation;
        OstrelMatrix position;
        bool hasMaterial = false;
        NameBuffer materialName = {};
    };
    // Where a walk that looks for some chunk ids ends when it starts at a position:
    // after the header of the first such chunk, or at the end of the data.
    struct WalkOutcome {
        std::int64_t position = 0;
        std::uint16_t found = 0;
        bool reached = false;
    };

    bool checkSignature();
    void forgetWalks();
    void moveTo(std::int64_t position);
    bool readTriangleMesh(MeshRead& read);
    bool readMaterialHere(OstrelMaterial& material);
    bool locateEditorChunk();
    bool walkToFirst(std::uint16_t wantedId);
    bool readBytes(void* destination, std::size_t count);
    bool skipWithin(std::int64_t distance, std::int64_t chunkStart);
    bool malformed();
    bool readPercentage(std::uint16_t id, std::uint16_t& value);
    bool walkToAny(std::initializer_list<std::uint16_t> ids, std::uint16_t& found);
    bool readMapStart();
    IDirect3DTexture8* loadMap(const char* name);

    OstrelDevice* const device_;
    OstrelSceneFile file_;
    bool endOfData_ = false;
    bool isOpen_ = false;
    std::string texturePathPrefix_;
    std::string sceneFolder_;  // where the open scene file lies; map files are looked for there
    TextureLoader textureLoader_;
    std::vector<std::string> loadNotes_;
    // The material loader's searches run on to the end of the file. A walk's end
    // depends only on where it starts and what it looks for, so every start it passes
    // is remembered with its end, and a later walk through the same chunks, for the
    // next material of a scene, takes the end at once instead of walking again.
    std::map<std::pair<std::uint64_t, std::int64_t>, WalkOutcome> walkEnds_;
    // Runs of whole material entries or named objects already walked past: from the
    // start of each chunk of a run to where the run ended. A search for map or
    // material chunks, which never stops at such a chunk, goes straight there.
    std::map<std::int64_t, std::int64_t> runEnds_;
};
