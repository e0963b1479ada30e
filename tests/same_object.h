// Whether two loads gave the same object: the same records bit for bit, the same place,
// surface and kinds of maps.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "geometry/mesh.h"

inline void expectSameObject(const OstrelMesh& a, const OstrelMesh& b) {
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.faceCount, b.faceCount);
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertexCount * sizeof(OstrelVertex)), 0);
    for (std::uint32_t f = 0; f < a.faceCount; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.faces[f].indices[k], b.faces[f].indices[k]);
    EXPECT_EQ(std::memcmp(&a.positionMatrix, &b.positionMatrix, sizeof(OstrelMatrix)), 0);
    EXPECT_EQ(std::memcmp(&a.orientationMatrix, &b.orientationMatrix, sizeof(OstrelMatrix)), 0);
    // The same surface; the stand-in textures of two readers differ, their kinds not.
    EXPECT_EQ(std::memcmp(&a.material, &b.material, MaterialRecordSize), 0);
    EXPECT_EQ(a.material.opacity, b.material.opacity);
    EXPECT_EQ(a.material.specularEnabled, b.material.specularEnabled);
    ASSERT_EQ(a.material.layerCount, b.material.layerCount);
    for (int k = 0; k < a.material.layerCount; ++k) EXPECT_EQ(a.material.layerKinds[k], b.material.layerKinds[k]);
}
