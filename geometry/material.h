// How a mesh's surface is lit and textured: the platform's material record (four
// colours and the specular power, in the layout of D3DMATERIAL8) followed by up to
// eight texture layers, each tagged with its kind. The material refers to its
// textures without owning them; the texture cache owns every texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/color.h"

struct IDirect3DTexture8;

enum class TextureLayerKind : std::int32_t {
    Base = 0,        // multiplied with the colour below it
    Modulate = 2,    // a map multiplied onto the colour below it
    Bump = 3,        // a DOT3 normal map, dotted with the light direction; always slot 0
    Reflection = 4,  // blended over the colour below it
};

constexpr int MaxTextureLayers = 8;

class OstrelMaterial {
public:
    // The first five fields are handed to SetMaterial as a D3DMATERIAL8.
    OstrelColor diffuse;
    OstrelColor ambient;
    OstrelColor specular;
    OstrelColor emissive;
    float power = 0.0f;

    std::int32_t layerCount = 0;
    IDirect3DTexture8* layerTextures[MaxTextureLayers] = {};
    TextureLayerKind layerKinds[MaxTextureLayers] = {};
    float reflectionFactor = 0.5f;
    float opacity = 1.0f;
    bool specularEnabled = false;

    void setDiffuseAndAmbient(float red, float green, float blue, float alpha);
    void setAmbient(float red, float green, float blue);
    void setDiffuse(float red, float green, float blue);
    void setSpecular(float red, float green, float blue);
    void setPower(float value) { power = value; }
    void setOpacity(float value) { opacity = value; }

    // A bump layer goes in front of all others, pushing them one slot back (the last
    // one falls out); any other kind takes the first free slot among 0 to 6, or else
    // replaces slot 7. Returns the new layer count, at most MaxTextureLayers.
    int addLayer(IDirect3DTexture8* texture, TextureLayerKind kind);
};

// The platform material record: 4 colours of 16 bytes, then the power.
constexpr std::size_t MaterialRecordSize = 4 * sizeof(OstrelColor) + sizeof(float);
static_assert(offsetof(OstrelMaterial, power) == 64, "the D3DMATERIAL8 part must come first");
