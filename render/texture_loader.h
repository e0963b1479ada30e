// Creates a texture on the device from an image file recognised by its content.
#pragma once

#include <windows.h>
#include <d3d8.h>

// A managed texture with a full mip chain, its size and format following the image.
// Returns S_OK and the texture, or a failure code and null, and then, when asked, why.
HRESULT createTextureFromFile(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture,
                              const char** reason = nullptr);

class OstrelMapFile;
// The same from a map file already open (see render/map_file.h), whose bytes it brings
// in; a file that changes while it is decoded gives no texture.
HRESULT createTextureFromMapFile(IDirect3DDevice8* device, OstrelMapFile& file, IDirect3DTexture8** texture,
                                 const char** reason = nullptr);
