// The native build has no Direct3D device, so a mesh never gets buffers there. These
// stand-ins let the portable code (normals, the default cube, scene loading) build and
// run under the sanitizers with the same calling order as on Windows.
#include "geometry/mesh.h"

void OstrelMesh::createBuffers(IDirect3DDevice8*, bool) {}

void OstrelMesh::fillBuffers() {}

void OstrelMesh::releaseBuffers() {
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}
