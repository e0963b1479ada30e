// How a mesh's surface is lit and textured: the platform's material record (four
// colours and the specular power, in the layout of D3DMATERIAL8) followed by up to
// eight texture layers, each tagged with its kind. The material refers to its
// textures without owning them; the texture cache owns every texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/color.h"
#include "geometry/matrix.h"

struct IDirect3DTexture8;

enum class TextureLayerKind : std::int32_t {
    Base = 0,        // multiplied with the colour below it
    Modulate = 2,    // a map multiplied onto the colour below it
    Bump = 3,        // a DOT3 normal map, dotted with the light direction; always slot 0
    Reflection = 4,  // blended over the colour below it
};

constexpr int MaxTextureLayers = 8;

// How a map lies on the mapping coordinates, in the file's own coordinates (v = 0 at
// the image's bottom): scaled, then turned about the origin (counter-clockwise, v up),
// then moved by the offset. Outside 0 to 1 the map repeats, mirrored every other time
// or not at all.
struct OstrelMapTiling {
    float uScale = 1.0f, vScale = 1.0f;
    float uOffset = 0.0f, vOffset = 0.0f;
    float rotation = 0.0f;  // degrees
    bool mirror = false;
    bool once = false;  // no repetition: outside 0 to 1 the surface keeps its own colour

    bool operator==(const OstrelMapTiling& other) const;
    bool operator!=(const OstrelMapTiling& other) const { return !(*this == other); }
    // Whether the coordinates are taken as they are.
    bool moves() const;
    // The texture transform for the viewer's coordinates (v turned over at load), in
    // the form Direct3D applies to two-component coordinates: (u, v, 1) times the
    // matrix, so the translation sits in the third row.
    OstrelMatrix matrix() const;
};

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
    // How much of the surface colour a base layer gives, 0 to 1; the diffuse colour
    // gives the rest. The surface colour is then lit as an untextured diffuse colour is.
    float mapAmount = 1.0f;
    // Back faces are drawn too.
    bool twoSided = false;
    // The share of the surface colour that shows unlit, 0 to 1 (emissive holds it for
    // an untextured surface).
    float selfIllumination = 0.0f;
    OstrelMapTiling layerTilings[MaxTextureLayers] = {};

    void setDiffuseAndAmbient(float red, float green, float blue, float alpha);
    void setAmbient(float red, float green, float blue);
    void setDiffuse(float red, float green, float blue);
    void setSpecular(float red, float green, float blue);
    void setPower(float value) { power = value; }
    void setOpacity(float value) { opacity = value; }

    // A bump layer goes in front of all others, pushing them one slot back (the last
    // one falls out); any other kind takes the first free slot among 0 to 6, or else
    // replaces slot 7. Returns the new layer count, at most MaxTextureLayers.
    // Each layer keeps its tiling as it moves.
    int addLayer(IDirect3DTexture8* texture, TextureLayerKind kind, const OstrelMapTiling& tiling = {});
};

// The platform material record: 4 colours of 16 bytes, then the power.
constexpr std::size_t MaterialRecordSize = 4 * sizeof(OstrelColor) + sizeof(float);
static_assert(offsetof(OstrelMaterial, power) == 64, "the D3DMATERIAL8 part must come first");
