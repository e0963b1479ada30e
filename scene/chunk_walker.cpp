#include "scene/chunk_walker.h"

#include "scene/scene_reader.h"

OstrelChunkWalker::OstrelChunkWalker(OstrelSceneReader& reader, std::int64_t begin, std::int64_t end)
    : reader_(reader), next_(begin), end_(end) {}

OstrelChunkWalker::OstrelChunkWalker(OstrelSceneReader& reader, const OstrelChunk& parent, std::int64_t from)
    : OstrelChunkWalker(reader, from < 0 ? parent.data() : from, parent.end) {}

bool OstrelChunkWalker::next(OstrelChunk& child) {
    // A few bytes too few for a header are what some writers leave at the end of a
    // chunk; they end the walk without spoiling what came before.
    if (done_ || end_ - next_ < OstrelChunk::HeaderSize) {
        done_ = true;
        return false;
    }
    OstrelChunkHeader header;
    if (!reader_.peekChunkHeader(next_, header)) {
        reader_.seekTo(next_);
        reader_.readChunkHeader(header);
    }
    OstrelChunk found;
    found.id = static_cast<std::uint16_t>(header.id);
    found.start = next_;
    found.end = next_ + header.length;
    if (reader_.endOfData() || header.length < OstrelChunk::HeaderSize || found.end > end_) {
        done_ = true;
        malformed_ = true;
        bad_ = found;
        return false;
    }
    next_ = found.end;
    child = found;
    return true;
}

bool OstrelChunkWalker::find(std::uint16_t id, OstrelChunk& child) {
    while (next(child))
        if (child.id == id) return true;
    return false;
}
