// What loading a scene needs from the renderer: the Direct3D device for the mesh's
// buffers, and the texture cache for its maps. The native build has no renderer and
// answers with nothing.
#pragma once

class OstrelDevice;
struct IDirect3DDevice8;
struct IDirect3DTexture8;

IDirect3DDevice8* direct3dDeviceOf(OstrelDevice* device);
IDirect3DTexture8* loadTextureWith(OstrelDevice* device, const char* path);
