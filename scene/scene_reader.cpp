#include "scene/scene_reader.h"

#include <cstring>
#include <utility>

#include "scene/chunk_ids.h"

namespace {

constexpr std::uint32_t HeaderSize = 6;

// A length below the header's own size would make a walk stand still or go back, and
// one of 2^31 or more turns into a backward move as a signed 32-bit distance.
bool plausibleLength(std::uint32_t length) { return length >= HeaderSize && length < 0x80000000u; }

}  // namespace

OstrelSceneReader::OstrelSceneReader(OstrelDevice* device) : device_(device) {
    setTexturePathPrefix(nullptr);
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
    file_.open(path);
    return checkSignature();
}

bool OstrelSceneReader::openBytes(std::vector<std::uint8_t> bytes) {
    close();
    file_.openBytes(std::move(bytes));
    return checkSignature();
}

void OstrelSceneReader::close() {
    file_.close();
    isOpen_ = false;
}

bool OstrelSceneReader::loadObject(const char* /*name*/, std::unique_ptr<OstrelMesh>& /*meshSlot*/) {
    return false;
}

bool OstrelSceneReader::loadMaterial(const char* /*name*/, OstrelMaterial& /*material*/) {
    return false;
}
