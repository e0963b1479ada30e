/*
 * Checks a material as plain data, without a device. One test reads the values of a new material
 * and then calls the setters, looking at what they change and what they leave alone. The other
 * runs a table of cases: each replays a list of addLayer calls on a new material and compares all
 * its slots with the expected layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/material.h"

namespace {

// The material never dereferences its textures, so numbered stand-ins will do.
IDirect3DTexture8* fakeTexture(std::uintptr_t n) {
    // The factor keeps the pointers distinct, so 1 becomes 0x10 and 2 becomes 0x20. Numbers start
    // at 1, because 0 would give a null pointer and look like an empty slot.
    return reinterpret_cast<IDirect3DTexture8*>(n * 0x10);
}

// Compares exactly, with no tolerance. The expected values are the same float literals that went
// into the setters, so arithmetic on the way would show.
void expectColor(const OstrelColor& c, float r, float g, float b, float a) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

using Layer = std::pair<std::uintptr_t, TextureLayerKind>;  // fake texture number, kind

}  // namespace

TEST(Material, DefaultsAndSetters) {
    OstrelMaterial m;
    for (const OstrelColor* c : {&m.diffuse, &m.ambient, &m.specular, &m.emissive})
        expectColor(*c, 0, 0, 0, 0);
    EXPECT_EQ(m.power, 0.0f);
    EXPECT_EQ(m.layerCount, 0);
    for (int i = 0; i < MaxTextureLayers; ++i) {
        EXPECT_EQ(m.layerTextures[i], nullptr);
        EXPECT_EQ(m.layerKinds[i], TextureLayerKind::Base);
    }
    EXPECT_EQ(m.reflectionFactor, 0.5f);
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_FALSE(m.specularEnabled);

    m.setDiffuseAndAmbient(0.1f, 0.2f, 0.3f, 0.5f);
    expectColor(m.diffuse, 0.1f, 0.2f, 0.3f, 0.5f);
    expectColor(m.ambient, 0.1f, 0.2f, 0.3f, 0.5f);
    // The three-colour setters each touch one colour and make it opaque.
    m.setDiffuse(0.2f, 0.4f, 0.6f);
    expectColor(m.diffuse, 0.2f, 0.4f, 0.6f, 1);
    // The alpha of 0.5 still comes from the combined setter, which shows that setDiffuse left the
    // ambient colour alone.
    expectColor(m.ambient, 0.1f, 0.2f, 0.3f, 0.5f);
    m.setAmbient(0.7f, 0.8f, 0.9f);
    expectColor(m.ambient, 0.7f, 0.8f, 0.9f, 1);
    expectColor(m.diffuse, 0.2f, 0.4f, 0.6f, 1);
    m.setSpecular(0.25f, 0.5f, 0.75f);
    expectColor(m.specular, 0.25f, 0.5f, 0.75f, 1);
    expectColor(m.emissive, 0, 0, 0, 0);
    m.setPower(12.5f);
    m.setOpacity(0.25f);
    EXPECT_EQ(m.power, 12.5f);
    EXPECT_EQ(m.opacity, 0.25f);
}

TEST(Material, AddLayerPlacesBumpFirstAndKeepsTheOthersInOrder) {
    using K = TextureLayerKind;
    const std::vector<Layer> eightBases = {{1, K::Base}, {2, K::Base}, {3, K::Base}, {4, K::Base},
                                           {5, K::Base}, {6, K::Base}, {7, K::Base}, {8, K::Base}};
    // Takes both lists by value, so eightBases stays intact for the cases after it.
    const auto plus = [](std::vector<Layer> layers, std::vector<Layer> more) {
        layers.insert(layers.end(), more.begin(), more.end());
        return layers;
    };
    struct Case {
        const char* name;
        std::vector<Layer> added;
        std::vector<Layer> slots;  // expected, from slot 0; the rest stay empty
        int count;
    };
    // In the first full case, 9 replaces 8 in slot 7 and then 10 replaces 9, which leaves 1 to 7
    // and 10. In the second, bump 9 takes slot 0, 1 to 7 move up to slots 1 to 7, and 8 drops out.
    const Case cases[] = {
        {"base then bump", {{1, K::Base}, {2, K::Bump}}, {{2, K::Bump}, {1, K::Base}}, 2},
        {"base, reflection, bump: each layer keeps its kind as it moves",
         {{1, K::Base}, {2, K::Reflection}, {3, K::Bump}},
         {{3, K::Bump}, {1, K::Base}, {2, K::Reflection}},
         3},
        {"bump then base: the base goes behind it",
         {{1, K::Bump}, {2, K::Base}},
         {{1, K::Bump}, {2, K::Base}},
         2},
        {"codes other than bump are stored as given",
         {{1, K::Modulate}, {2, K::Reflection}},
         {{1, K::Modulate}, {2, K::Reflection}},
         2},
        {"eight layers fill every slot", eightBases, eightBases, 8},
        {"full: each further layer replaces slot 7",
         plus(eightBases, {{9, K::Reflection}, {10, K::Base}}),
         plus({eightBases.begin(), eightBases.end() - 1}, {{10, K::Base}}),
         8},
        {"full: a bump pushes slot 7 out",
         plus(eightBases, {{9, K::Bump}}),
         plus({{9, K::Bump}}, {eightBases.begin(), eightBases.end() - 1}),
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelMaterial m;
        int count = 0;
        // The value of the last call is the one compared. Once the slots are full it stays at 8.
        for (const Layer& layer : c.added) count = m.addLayer(fakeTexture(layer.first), layer.second);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(m.layerCount, c.count);
        for (int i = 0; i < MaxTextureLayers; ++i) {
            // Slots past the expected list must look as they do in a new material, so a stray
            // write beyond the count fails too.
            const bool used = i < static_cast<int>(c.slots.size());
            EXPECT_EQ(m.layerTextures[i], used ? fakeTexture(c.slots[i].first) : nullptr) << "slot " << i;
            EXPECT_EQ(m.layerKinds[i], used ? c.slots[i].second : K::Base) << "slot " << i;
        }
    }
}
