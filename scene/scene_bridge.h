// What loading a scene needs from the renderer: the Direct3D device for the mesh's
// buffers, the texture cache for its maps, and what a texture takes of the scene's
// budget. The native build has no renderer and answers with nothing.
#pragma once

#include <cstdint>

class OstrelDevice;
struct IDirect3DDevice8;
struct IDirect3DTexture8;

IDirect3DDevice8* direct3dDeviceOf(OstrelDevice* device);
IDirect3DTexture8* loadTextureWith(OstrelDevice* device, const char* path);
// The bytes of every level of the texture.
std::uint64_t textureBytesOf(IDirect3DTexture8* texture);
