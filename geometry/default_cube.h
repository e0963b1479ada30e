// The red cube the viewer shows until an object is loaded: 12 triangles over 36
// vertices of their own, so each side is flat-shaded with sharp edges.
#pragma once

#include <memory>

#include "geometry/mesh.h"

// The cube's mesh with its arrays and normals, without device buffers.
std::unique_ptr<OstrelMesh> makeDefaultCube(float size);

// The same, with its buffers created and filled on the device, stored in the slot.
void buildDefaultCube(IDirect3DDevice8* device, float size, std::unique_ptr<OstrelMesh>& slot);
