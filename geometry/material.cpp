#include "geometry/material.h"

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

int OstrelMaterial::addLayer(IDirect3DTexture8* texture, TextureLayerKind kind) {
    constexpr int last = MaxTextureLayers - 1;
    int slot = last;
    if (kind == TextureLayerKind::Bump) {
        // The DOT3 stage computes the per-pixel lighting that every later stage builds
        // on, so it has to be the first stage; whatever sat in the last slot is lost.
        for (int i = last; i > 0; --i) {
            layerTextures[i] = layerTextures[i - 1];
            layerKinds[i] = layerKinds[i - 1];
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
    if (layerCount < MaxTextureLayers) ++layerCount;
    return layerCount;
}
