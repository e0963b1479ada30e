// What a scene may take of memory: the objects that would take it past its budget are
// left out and counted in the title's notes, a single object past it is refused, and a
// load that runs out of memory refuses the object or the scene and gives back what it
// had built, with the reader fit for the next load.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/scene.h"
#include "scene/scene_budget.h"
#include "scene/scene_loader.h"
#include "scene/scene_reader.h"
#include "tests/scene_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a strip of stripObject takes of a budget.
std::uint64_t stripBytes(int quads) { return geometryBytes(2 * (quads + 1), 2 * quads); }

// The one map file of the fixture and what its texture is said to take.
IDirect3DTexture8* const WoodTexture = reinterpret_cast<IDirect3DTexture8*>(std::uintptr_t(64));
constexpr std::uint64_t WoodBytes = 1000;

MaterialSpec woodMaterial() {
    MaterialSpec wood;
    wood.name = "Wood";
    wood.maps = {{chunk::TextureMap, "wood.png"}};
    return wood;
}

// Small1 (200 bytes), Big (1,208), a broken object that is skipped, Small2 (200), then
// two objects of 200 bytes that show the same 1,000-byte texture.
Bytes overBudgetScene() {
    ObjectSpec broken = stripObject("Broken", 1, "Paint");
    broken.mappingCountDelta = 1;
    return buildScene({MaterialSpec(), woodMaterial()},
                      {stripObject("Small1", 1, "Paint"), stripObject("Big", 10, "Paint"), broken, stripObject("Small2", 1, "Paint"),
                       stripObject("Wooden1", 1, "Wood"), stripObject("Wooden2", 1, "Wood")});
}

// A reader of the bytes whose one map gives the wood texture.
void openWithWood(OstrelSceneReader& reader, const Bytes& bytes, std::vector<std::string>* asked = nullptr) {
    reader.setTextureLoader(
        [asked](const char* path) {
            if (asked != nullptr) asked->emplace_back(path);
            return WoodTexture;
        },
        [](IDirect3DTexture8* texture) { return texture == WoodTexture ? WoodBytes : 0; });
    ASSERT_TRUE(reader.openBytes(bytes));
}

std::uint64_t verticesOf(const OstrelScene& scene) {
    std::uint64_t vertices = 0;
    for (const auto& mesh : scene.meshes) vertices += mesh->vertices.size();
    return vertices;
}

}  // namespace

TEST(SceneBudget, IsAQuarterOfThePhysicalMemoryAtMostOneGibibyte) {
    constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
    const struct {
        std::uint64_t physical, budget;
    } cases[] = {{0, GiB}, {2 * GiB, GiB / 2}, {4 * GiB, GiB}, {4 * GiB + 4, GiB}, {64 * GiB, GiB}, {1000, 250}};
    for (const auto& c : cases) EXPECT_EQ(sceneBudgetFor(c.physical), c.budget) << c.physical;
    EXPECT_EQ(OstrelSceneReader(nullptr).sceneBudget(), GiB);
}

TEST(SceneBudget, ObjectsThatWouldPassItAreLeftOutAndTheNotesCountThem) {
    const Bytes bytes = overBudgetScene();
    const std::uint64_t small = stripBytes(1), big = stripBytes(10);
    ASSERT_EQ(small, 200u);
    ASSERT_EQ(big, 1208u);
    struct Case {
        std::uint64_t budget;
        std::vector<std::string> loaded;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {MaxSceneBytes,
         {"Small1", "Big", "Small2", "Wooden1", "Wooden2"},
         {"5 of 6 objects", "1 skipped"}},
        // The shared texture counts once: the second wooden object adds its geometry alone.
        {3 * small + big + WoodBytes + small,
         {"Small1", "Big", "Small2", "Wooden1", "Wooden2"},
         {"5 of 6 objects", "1 skipped"}},
        {3 * small + big + WoodBytes + small - 1,
         {"Small1", "Big", "Small2", "Wooden1"},
         {"4 of 6 objects", "1 skipped", "1 did not fit"}},
        // Past the big object the smaller ones after it are still taken. The texture
        // that did not fit with the first wooden object is not counted as taken, so the
        // second one needs it all again.
        {1000, {"Small1", "Small2"}, {"2 of 6 objects", "1 skipped", "3 did not fit"}},
        {100, {}, {"0 of 6 objects", "1 skipped", "5 did not fit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        std::uint64_t expectedVertices = 0;
        for (const std::string& name : c.loaded) expectedVertices += name == "Big" ? 22 : 4;

        // Both ways of loading a whole scene go through the same budget.
        OstrelSceneReader reader(nullptr);
        openWithWood(reader, bytes);
        reader.setSceneBudget(c.budget);
        std::vector<OstrelSceneObject> objects;
        const std::int32_t tried = loadAllObjects(reader, objects);
        std::vector<std::string> names;
        for (const OstrelSceneObject& object : objects) names.push_back(object.name);
        EXPECT_EQ(names, c.loaded);
        EXPECT_EQ(sceneNotes(reader, tried, static_cast<std::int32_t>(objects.size())), c.notes);

        OstrelScene scene;
        std::int32_t loaded = -1;
        const std::int32_t triedDirect = loadScene(reader, scene, MaxMergedVertices, loaded);
        EXPECT_EQ(loaded, static_cast<std::int32_t>(c.loaded.size()));
        EXPECT_EQ(verticesOf(scene), expectedVertices);
        EXPECT_EQ(sceneNotes(reader, triedDirect, loaded), c.notes);
        scene.destroy();
    }
}

TEST(SceneBudget, ALeftOutObjectIsNamedInTheDebugOutput) {
    OstrelSceneReader reader(nullptr);
    openWithWood(reader, overBudgetScene());
    reader.setSceneBudget(1000);
    std::vector<OstrelSceneObject> objects;
    loadAllObjects(reader, objects);
    const std::string sentence =
        "object \"Big\" in \"\" left out: it does not fit in the scene's memory budget of 1000 bytes";
    bool found = false;
    for (const std::string& line : reader.diagnostics()) found = found || line == sentence;
    EXPECT_TRUE(found) << sentence;
}

TEST(SceneBudget, ASingleObjectPastItIsRefusedAndItsMapsAreNotLoadedWhenItsGeometryIsPast) {
    const Bytes bytes = overBudgetScene();
    const std::uint64_t small = stripBytes(1);
    struct Case {
        std::uint64_t budget;
        bool loads;
        bool mapAsked;
    };
    const Case cases[] = {
        {small + WoodBytes, true, true},
        {small + WoodBytes - 1, false, true},  // the geometry fits, the texture does not
        {small - 1, false, false},             // the geometry alone does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        OstrelSceneReader reader(nullptr);
        std::vector<std::string> asked;
        openWithWood(reader, bytes, &asked);
        reader.setSceneBudget(c.budget);
        std::vector<OstrelSceneObject> alone;
        EXPECT_EQ(loadOneObject(reader, "Wooden1", alone), c.loads);
        EXPECT_EQ(alone.size(), c.loads ? 1u : 0u);
        EXPECT_EQ(!asked.empty(), c.mapAsked);
        if (!c.loads) {
            EXPECT_EQ(reader.failure(),
                      "it does not fit in the scene's memory budget of " + std::to_string(c.budget) + " bytes");
        }
    }
}

// Running out of memory is thrown as std::bad_alloc from wherever it happens; here the
// texture loader throws it at its Nth map, in the middle of the load, with objects
// already taken before it and more to come.
TEST(SceneMemory, RunningOutRefusesTheSceneOrTheObjectAndKeepsWhatTheCallerHad) {
    std::vector<MaterialSpec> materials;
    std::vector<ObjectSpec> objects = {stripObject("Plain", 2, "Paint")};
    materials.push_back(MaterialSpec());
    for (int k = 1; k <= 3; ++k) {
        MaterialSpec mapped;
        mapped.name = "Mapped" + std::to_string(k);
        mapped.maps = {{chunk::TextureMap, "map" + std::to_string(k) + ".png"}};
        materials.push_back(mapped);
        objects.push_back(stripObject("Object" + std::to_string(k), k, mapped.name));
    }
    const Bytes bytes = buildScene(materials, objects);
    const std::string reason = "there is not enough memory for it";

    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE("the map that fails: " + std::to_string(failing));
        int calls = 0;
        bool throwing = true;
        OstrelSceneReader reader(nullptr);
        reader.setTextureLoader([&](const char*) -> IDirect3DTexture8* {
            if (throwing && ++calls == failing) throw std::bad_alloc();
            return reinterpret_cast<IDirect3DTexture8*>(std::uintptr_t(16));
        });
        ASSERT_TRUE(reader.openBytes(bytes));

        // Load All into merged meshes: the half-built scene goes.
        OstrelScene scene;
        std::int32_t loaded = -1;
        EXPECT_EQ(loadScene(reader, scene, MaxMergedVertices, loaded), 0);
        EXPECT_EQ(loaded, 0);
        EXPECT_TRUE(scene.empty());
        EXPECT_EQ(scene.objectCount, 0u);
        EXPECT_EQ(reader.failure(), reason);
        ASSERT_FALSE(reader.diagnostics().empty());
        EXPECT_EQ(reader.diagnostics().back(), "the scene in \"\" not read: " + reason);

        // Load All object by object: what the caller held stays, nothing is added.
        std::vector<OstrelSceneObject> held(1);
        held[0].name = "Held";
        calls = 0;
        EXPECT_EQ(loadAllObjects(reader, held), 0);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].name, "Held");
        EXPECT_EQ(reader.failure(), reason);

        // One object: refused as any other, what the caller held stays.
        // An object alone asks for its own map only: that one is made to fail.
        calls = failing - 1;
        const std::string name = "Object" + std::to_string(failing);
        EXPECT_FALSE(loadOneObject(reader, name.c_str(), held));
        EXPECT_EQ(held.size(), 1u);
        EXPECT_EQ(reader.failure(), reason);
        EXPECT_EQ(reader.diagnostics().back(), "object \"" + name + "\" in \"\" not read: " + reason);

        // The same reader loads the whole scene once memory is there again.
        throwing = false;
        EXPECT_EQ(loadScene(reader, scene, MaxMergedVertices, loaded), 4);
        EXPECT_EQ(loaded, 4);
        EXPECT_EQ(verticesOf(scene), 6u + 4u + 6u + 8u);
        scene.destroy();
    }
}
