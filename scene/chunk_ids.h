// Chunk ids of the 3DS format that the reader and loaders know.
#pragma once

#include <cstdint>

namespace chunk {

constexpr std::uint16_t Main = 0x4D4D;
constexpr std::uint16_t Editor = 0x3D3D;
constexpr std::uint16_t NamedObject = 0x4000;
constexpr std::uint16_t TriangleMesh = 0x4100;
constexpr std::uint16_t VertexList = 0x4110;
constexpr std::uint16_t VertexFlags = 0x4111;
constexpr std::uint16_t FaceList = 0x4120;
constexpr std::uint16_t FaceMaterialGroup = 0x4130;
constexpr std::uint16_t MappingCoordinates = 0x4140;
constexpr std::uint16_t SmoothingGroups = 0x4150;
constexpr std::uint16_t LocalAxes = 0x4160;
constexpr std::uint16_t ObjectColor = 0x4165;
constexpr std::uint16_t MappingInfo = 0x4170;
constexpr std::uint16_t Light = 0x4600;
constexpr std::uint16_t Camera = 0x4700;
// The scene's ambient light, a child of the editor chunk.
constexpr std::uint16_t AmbientLight = 0x2100;
constexpr std::uint16_t MaterialEntry = 0xAFFF;
constexpr std::uint16_t MaterialName = 0xA000;
constexpr std::uint16_t AmbientColor = 0xA010;
constexpr std::uint16_t DiffuseColor = 0xA020;
constexpr std::uint16_t SpecularColor = 0xA030;
constexpr std::uint16_t Shininess = 0xA040;
constexpr std::uint16_t ShininessStrength = 0xA041;
constexpr std::uint16_t Transparency = 0xA050;
constexpr std::uint16_t TwoSided = 0xA081;
constexpr std::uint16_t SelfIllumination = 0xA084;
constexpr std::uint16_t TextureMap = 0xA200;
constexpr std::uint16_t OpacityMap = 0xA210;
constexpr std::uint16_t ReflectionMap = 0xA220;
constexpr std::uint16_t BumpMap = 0xA230;
constexpr std::uint16_t MapFileName = 0xA300;
constexpr std::uint16_t MapTiling = 0xA351;
constexpr std::uint16_t MapUScale = 0xA354;
constexpr std::uint16_t MapVScale = 0xA356;
constexpr std::uint16_t MapUOffset = 0xA358;
constexpr std::uint16_t MapVOffset = 0xA35A;
constexpr std::uint16_t MapRotation = 0xA35C;
// Bits of the tiling word.
constexpr std::uint16_t TilingMirror = 0x0002;
constexpr std::uint16_t TilingNone = 0x0010;
constexpr std::uint16_t ColorFloat = 0x0010;
constexpr std::uint16_t Color24 = 0x0011;
constexpr std::uint16_t Color24Gamma = 0x0012;
constexpr std::uint16_t ColorFloatGamma = 0x0013;
constexpr std::uint16_t Percentage = 0x0030;
constexpr std::uint16_t PercentageFloat = 0x0031;
constexpr std::uint16_t Keyframer = 0xB000;

}  // namespace chunk
