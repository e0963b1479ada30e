#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene/chunk_ids.h"
#include "scene/scene_reader.h"
#include "tests/chunk_writer.h"
#include "tests/test_files.h"

namespace {

using Names = std::vector<std::string>;

// A named object holding one empty sub-chunk of the given kind (mesh, light, camera).
void namedObject(ChunkWriter& w, const std::string& name, std::uint16_t kind = chunk::TriangleMesh) {
    w.begin(chunk::NamedObject).string(name).begin(kind).end().end();
}

void materialEntry(ChunkWriter& w, const std::string& name) {
    w.begin(chunk::MaterialEntry).begin(chunk::MaterialName).string(name).end();
    w.begin(chunk::AmbientColor).begin(chunk::Color24).byte(1).byte(2).byte(3).end().end();
    w.end();
}

// main { version, editor { mesh version, <body> } }
template <typename Body>
std::vector<std::uint8_t> scene(Body body) {
    ChunkWriter w;
    w.begin(chunk::Main);
    w.begin(0x0002).dword(3).end();
    w.begin(chunk::Editor);
    w.begin(0x3D3E).dword(3).end();
    body(w);
    w.end();
    w.end();
    return w.bytes();
}

struct Reader {
    explicit Reader(std::vector<std::uint8_t> bytes) { opened = reader.openBytes(std::move(bytes)); }
    Names list() {
        Names names;
        const int count = reader.listObjects(names);
        EXPECT_EQ(count, static_cast<int>(names.size()));
        return names;
    }
    OstrelSceneReader reader{nullptr};
    bool opened = false;
};

}  // namespace

TEST(SceneReaderPrimitives, LittleEndianValuesAndTheAxisSwap) {
    ChunkWriter w;
    w.word(chunk::Main).byte(0xAB).word(0x1234).dword(0xDEADBEEF).real(-2.5f);
    w.real(1).real(2).real(3).string("name");
    Reader r(w.bytes());
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.reader.position(), 2);
    EXPECT_EQ(r.reader.readByte(), 0xAB);
    EXPECT_EQ(r.reader.readWord(), 0x1234);
    EXPECT_EQ(r.reader.readDword(), 0xDEADBEEFu);
    EXPECT_EQ(r.reader.readFloat(), -2.5f);
    const OstrelVector v = r.reader.readVector();  // stored (1, 2, 3): Y and Z swap
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 2.0f);
    OstrelSceneReader::NameBuffer name;
    EXPECT_EQ(r.reader.readString(name), 5u);
    EXPECT_STREQ(name, "name");
    EXPECT_FALSE(r.reader.endOfData());
}

TEST(SceneReaderPrimitives, ShortReadsSetAStickyFlagThatOnlyRewindClears) {
    ChunkWriter w;
    w.word(chunk::Main).byte('a').byte('b');  // a string cut off by the end of the file
    Reader r(w.bytes());
    OstrelSceneReader::NameBuffer name;
    EXPECT_EQ(r.reader.readString(name), 2u);
    EXPECT_STREQ(name, "ab");
    EXPECT_TRUE(r.reader.endOfData());
    EXPECT_EQ(r.reader.readDword(), 0u);

    r.reader.rewind();
    EXPECT_FALSE(r.reader.endOfData());
    EXPECT_EQ(r.reader.readWord(), chunk::Main);
    EXPECT_EQ(r.reader.readWord(), 0x6261);  // 'a', 'b'
    EXPECT_EQ(r.reader.readByte(), 0);        // half of nothing
    EXPECT_TRUE(r.reader.endOfData());

    r.reader.rewind();
    r.reader.skip(-1);  // before the start: the move fails
    EXPECT_TRUE(r.reader.endOfData());
    r.reader.rewind();
    r.reader.skip(1000);  // past the end: only the next read notices
    EXPECT_FALSE(r.reader.endOfData());
    EXPECT_EQ(r.reader.readByte(), 0);
    EXPECT_TRUE(r.reader.endOfData());
}

TEST(SceneReaderPrimitives, LongStringsAreCutButReadThroughTheirNul) {
    ChunkWriter w;
    w.word(chunk::Main).string(std::string(300, 'x')).word(0x4242);
    Reader r(w.bytes());
    OstrelSceneReader::NameBuffer name;
    EXPECT_EQ(r.reader.readString(name), 301u);
    EXPECT_EQ(std::string(name), std::string(255, 'x'));
    EXPECT_EQ(r.reader.readWord(), 0x4242);
    EXPECT_FALSE(r.reader.endOfData());
}

TEST(SceneReaderOpen, RejectsWhatIsNotAScene) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x4D}},
        {"wrong signature", {0x4D, 0x4C, 0x10, 0, 0, 0}},
        {"signature byte-swapped elsewhere", {0x00, 0x4D, 0x4D, 0x00}},
    };
    for (const Case& c : cases) {
        TemporaryFile file("notascene.3ds", c.bytes);
        OstrelSceneReader reader(nullptr);
        EXPECT_FALSE(reader.open(file.path().c_str())) << c.what;
        EXPECT_FALSE(reader.isOpen()) << c.what;
        Names names;
        EXPECT_EQ(reader.listObjects(names), 0) << c.what;
    }

    OstrelSceneReader reader(nullptr);
    const TemporaryFile gone("gone.3ds", {});
    const std::string missing = gone.path() + ".missing";
    EXPECT_FALSE(reader.open(missing.c_str()));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.endOfData());  // the signature read still happened, and failed
    EXPECT_FALSE(reader.findObject("Box01"));

    const std::vector<std::uint8_t> minimal = {0x4D, 0x4D};
    TemporaryFile file("minimal.3ds", minimal);
    EXPECT_TRUE(reader.open(file.path().c_str()));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.position(), 2);
    reader.close();
    EXPECT_FALSE(reader.isOpen());
}

TEST(SceneReaderListing, NamesInFileOrderWithLightsCamerasAndDuplicates) {
    Reader r(scene([](ChunkWriter& w) {
        namedObject(w, "Box01");
        namedObject(w, "Light01", chunk::Light);
        namedObject(w, "Camera01", chunk::Camera);
        namedObject(w, "Box01");
        namedObject(w, "Sphere");
    }));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.list(), (Names{"Box01", "Light01", "Camera01", "Box01", "Sphere"}));

    // The listing appends and leaves the reader usable for a search afterwards.
    Names names{"kept"};
    EXPECT_EQ(r.reader.listObjects(names), 5);
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(names.front(), "kept");
    EXPECT_TRUE(r.reader.findObject("Sphere"));
}

TEST(SceneReaderListing, ObjectsAfterAMaterialEntryAreNeitherListedNorFound) {
    Reader r(scene([](ChunkWriter& w) {
        materialEntry(w, "Red");
        namedObject(w, "Before");
        materialEntry(w, "Blue");
        namedObject(w, "After");
    }));
    EXPECT_EQ(r.list(), (Names{"Before"}));
    EXPECT_TRUE(r.reader.findObject("Before"));
    EXPECT_FALSE(r.reader.findObject("After"));
    // The walk to the first material passes the objects; the entries must follow one
    // another, so "Blue" behind an object is not found.
    EXPECT_TRUE(r.reader.findMaterial("Red"));
    EXPECT_FALSE(r.reader.findMaterial("Blue"));
}

TEST(SceneReaderListing, NothingWithoutAnEditorChunkAtAnEvenOffset) {
    // 0x3D3D only at the odd offset 7: the word scan never sees it.
    ChunkWriter w;
    w.begin(chunk::Main).byte(0x11).byte(0x3D).byte(0x3D).byte(0x22);
    w.begin(chunk::NamedObject).string("Hidden").end();
    w.end();
    ASSERT_EQ(w.bytes()[7], 0x3D);
    Reader r(w.bytes());
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.list(), Names{});
    EXPECT_FALSE(r.reader.findObject("Hidden"));
    EXPECT_FALSE(r.reader.findMaterial("Hidden"));

    // An editor chunk without named objects lists nothing either.
    Reader empty(scene([](ChunkWriter& w) { materialEntry(w, "Only"); }));
    EXPECT_EQ(empty.list(), Names{});
}

TEST(SceneReaderSearch, FindObjectIsExactAndStopsAfterTheName) {
    std::size_t afterSecondName = 0;
    const auto bytes = scene([&](ChunkWriter& w) {
        namedObject(w, "Box01");
        w.begin(chunk::NamedObject).string("Box02");
        afterSecondName = w.offset();
        w.begin(chunk::TriangleMesh).end().end();
    });
    Reader r(bytes);
    EXPECT_FALSE(r.reader.findObject("box02"));
    EXPECT_FALSE(r.reader.findObject("Box0"));
    EXPECT_FALSE(r.reader.findObject("Box02 "));
    EXPECT_TRUE(r.reader.findObject("Box02"));
    EXPECT_EQ(r.reader.position(), static_cast<std::int64_t>(afterSecondName));
    OstrelChunkHeader header;
    EXPECT_EQ(r.reader.readChunkHeader(header).id, chunk::TriangleMesh);
}

TEST(SceneReaderSearch, FindMaterialIsExactAndStopsAfterTheName) {
    std::size_t afterName = 0;
    const auto bytes = scene([&](ChunkWriter& w) {
        materialEntry(w, "Red");
        w.begin(chunk::MaterialEntry).begin(chunk::MaterialName).string("Green").end();
        afterName = w.offset();
        w.begin(chunk::DiffuseColor).end().end();
        materialEntry(w, "Blue");
        namedObject(w, "Box01");
    });
    Reader r(bytes);
    EXPECT_TRUE(r.reader.findMaterial("Green"));
    EXPECT_EQ(r.reader.position(), static_cast<std::int64_t>(afterName));
    EXPECT_TRUE(r.reader.findMaterial("Blue"));
    EXPECT_FALSE(r.reader.findMaterial("green"));
    EXPECT_EQ(r.reader.failure(), "the file has no material entry of that name");
}

TEST(SceneReaderSearch, ANamedObjectThatEndsTheFile) {
    // No main-chunk wrapper after the object: its chunk is the last thing in the file.
    ChunkWriter w;
    w.word(chunk::Main).dword(0);
    w.begin(chunk::Editor);
    namedObject(w, "First");
    w.begin(chunk::NamedObject).string("Last").end();
    w.end();
    Reader r(w.bytes());
    EXPECT_EQ(r.list(), (Names{"First", "Last"}));
    EXPECT_TRUE(r.reader.findObject("Last"));
    EXPECT_EQ(r.reader.position(), static_cast<std::int64_t>(w.bytes().size()));
}

TEST(SceneReaderBadInput, LongNamesAreCutAndTheWalkKeepsItsPlace) {
    const std::string longName(300, 'L');
    Reader r(scene([&](ChunkWriter& w) {
        namedObject(w, longName);
        namedObject(w, "Next");
    }));
    const std::string cut(255, 'L');
    EXPECT_EQ(r.list(), (Names{cut, "Next"}));
    EXPECT_TRUE(r.reader.findObject("Next"));
    EXPECT_TRUE(r.reader.findObject(cut.c_str()));
    OstrelChunkHeader header;
    EXPECT_EQ(r.reader.readChunkHeader(header).id, chunk::TriangleMesh);

    Reader materials(scene([&](ChunkWriter& w) {
        materialEntry(w, longName);
        materialEntry(w, "Next");
    }));
    EXPECT_TRUE(materials.reader.findMaterial("Next"));
    EXPECT_TRUE(materials.reader.findMaterial(cut.c_str()));
}

TEST(SceneReaderBadInput, MalformedLengthsEndEveryWalk) {
    // Lengths that would stand still, go back, or go back once read as a signed
    // 32-bit distance; and lengths far past the end of the file. A chunk that does not
    // fit where it lies is not listed, and ends the walk.
    struct Case {
        std::uint32_t length;
        Names listed;  // what the listing gives when the second object has this length
    };
    const Case cases[] = {
        {0, {"A"}},          {5, {"A"}},           {0x80000000u, {"A"}},
        {0xFFFFFFF0u, {"A"}}, {0xFFFFFFFFu, {"A"}}, {0x7FFFFFFFu, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto bytes = scene([&](ChunkWriter& w) {
            namedObject(w, "A");
            w.begin(chunk::NamedObject).string("B").begin(chunk::TriangleMesh).end().endWithLength(c.length);
            namedObject(w, "C");
        });
        Reader r(bytes);
        EXPECT_EQ(r.list(), c.listed);
        EXPECT_FALSE(r.reader.findObject("C"));
        EXPECT_FALSE(r.reader.findMaterial("A"));
    }

    // The same lengths on a chunk that a walk skips over: nothing after it is listed
    // or found. On a material's name chunk they leave that entry without a name, and
    // the entry after it is still found; on an entry they end the run of entries. The
    // same files with true lengths show that there is something to find.
    const auto skipped = [](std::optional<std::uint32_t> length) {
        return scene([&](ChunkWriter& w) {
            w.begin(0x0100).dword(0);
            length ? w.endWithLength(*length) : w.end();
            namedObject(w, "A");
        });
    };
    const auto entries = [](std::optional<std::uint32_t> length) {
        return scene([&](ChunkWriter& w) {
            w.begin(chunk::MaterialEntry).begin(chunk::MaterialName).string("M");
            length ? w.endWithLength(*length) : w.end();
            w.end();
            materialEntry(w, "N");
            w.begin(chunk::MaterialEntry).begin(chunk::MaterialName).string("O").end();
            length ? w.endWithLength(*length) : w.end();
            materialEntry(w, "P");
        });
    };
    Reader whole(skipped(std::nullopt));
    EXPECT_EQ(whole.list(), Names{"A"});
    EXPECT_TRUE(whole.reader.findObject("A"));
    Reader wholeEntries(entries(std::nullopt));
    EXPECT_TRUE(wholeEntries.reader.findMaterial("M"));
    EXPECT_TRUE(wholeEntries.reader.findMaterial("P"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Reader r(skipped(c.length));
        EXPECT_EQ(r.list(), Names{});
        EXPECT_FALSE(r.reader.findObject("A"));
        Reader m(entries(c.length));
        EXPECT_FALSE(m.reader.findMaterial("M"));
        EXPECT_TRUE(m.reader.findMaterial("N"));
        EXPECT_FALSE(m.reader.findMaterial("O"));
        EXPECT_FALSE(m.reader.findMaterial("P"));
    }
}

TEST(SceneReaderBadInput, EveryTruncationEndsCleanly) {
    // Where each object's and the entry's chunk ends, to know what a cut file holds
    // whole.
    struct Named {
        std::string name;  // as listed from the whole file
        std::size_t end = 0;
    };
    std::vector<Named> objects;
    std::size_t redEnd = 0;
    const auto object = [&](ChunkWriter& w, const std::string& name, std::uint16_t kind) {
        namedObject(w, name, kind);
        objects.push_back({name.substr(0, 255), w.offset()});
    };
    const auto whole = scene([&](ChunkWriter& w) {
        materialEntry(w, "Red");
        redEnd = w.offset();
        object(w, "Box01", chunk::TriangleMesh);
        object(w, "Light01", chunk::Light);
        object(w, std::string(280, 'n'), chunk::TriangleMesh);
    });
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        Reader r(std::vector<std::uint8_t>(whole.begin(), whole.begin() + size));
        EXPECT_EQ(r.opened, size >= 2);
        if (!r.opened) continue;
        // An object is listed and found once its whole chunk is there; a cut one ends
        // the listing.
        Names expected;
        for (const Named& o : objects)
            if (size >= o.end) expected.push_back(o.name);
        EXPECT_EQ(r.list(), expected);
        EXPECT_EQ(r.reader.findObject("Light01"), size >= objects[1].end);
        EXPECT_FALSE(r.reader.findObject("missing"));
        EXPECT_EQ(r.reader.findMaterial("Red"), size >= redEnd);
        EXPECT_FALSE(r.reader.findMaterial("missing"));
    }
    Reader all(whole);
    EXPECT_EQ(all.list().size(), 3u);
}
