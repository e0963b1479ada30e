#include "geometry/material.h"

#include <cmath>

bool OstrelMapTiling::operator==(const OstrelMapTiling& o) const {
    return uScale == o.uScale && vScale == o.vScale && uOffset == o.uOffset && vOffset == o.vOffset &&
           rotation == o.rotation && mirror == o.mirror && once == o.once;
}

bool OstrelMapTiling::moves() const {
    return uScale != 1.0f || vScale != 1.0f || uOffset != 0.0f || vOffset != 0.0f || rotation != 0.0f;
}

OstrelMatrix OstrelMapTiling::matrix() const {
    // In the file's coordinates p' = A p + o, with A the turn times the scale. The
    // viewer holds (u, 1 - v), so the same map on its coordinates is the flip, then
    // A and o, then the flip again.
    const double angle = rotation * (3.14159265358979323846 / 180.0);
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const float a00 = c * uScale, a01 = -s * vScale;
    const float a10 = s * uScale, a11 = c * vScale;
    return OstrelMatrix(a00, -a10, 0, 0,
                        -a01, a11, 0, 0,
                        a01 + uOffset, 1.0f - a11 - vOffset, 1, 0,
                        0, 0, 0, 1);
}

void OstrelMaterial::setDiffuseAndAmbient(float red, float green, float blue, float alpha) {
    diffuse = OstrelColor{red, green, blue, alpha};
    ambient = diffuse;
}

void OstrelMaterial::setAmbient(float red, float green, float blue) {
    ambient = OstrelColor{red, green, blue, 1.0f};
}

void OstrelMaterial::setDiffuse(float red, float green, float blue) {
    diffuse = OstrelColor{red, green, blue, 1.0f};
}

void OstrelMaterial::setSpecular(float red, float green, float blue) {
    specular = OstrelColor{red, green, blue, 1.0f};
}

int OstrelMaterial::addLayer(IDirect3DTexture8* texture, TextureLayerKind kind, const OstrelMapTiling& tiling) {
    constexpr int last = MaxTextureLayers - 1;
    int slot = last;
    if (kind == TextureLayerKind::Bump) {
        // The DOT3 stage computes the per-pixel lighting that every later stage builds
        // on, so it has to be the first stage; whatever sat in the last slot is lost.
        for (int i = last; i > 0; --i) {
            layerTextures[i] = layerTextures[i - 1];
            layerKinds[i] = layerKinds[i - 1];
            layerTilings[i] = layerTilings[i - 1];
        }
        slot = 0;
    } else {
        for (int i = 0; i < last; ++i) {
            if (layerTextures[i] == nullptr) {
                slot = i;
                break;
            }
        }
    }
    layerTextures[slot] = texture;
    layerKinds[slot] = kind;
    layerTilings[slot] = tiling;
    if (layerCount < MaxTextureLayers) ++layerCount;
    return layerCount;
}
