// The mesh's Direct3D 8 vertex and index buffers.
#include <windows.h>
#include <d3d8.h>

#include <cstring>

#include "geometry/mesh.h"

// Makes the buffers without contents; fillBuffers has to follow before a draw. They live in the
// default pool, so they must be released before a device reset and created again after it.
void OstrelMesh::createBuffers(IDirect3DDevice8* device, bool staticBuffers) {
    releaseBuffers();
    // Direct3D refuses buffers of length zero, and such a mesh has nothing to draw.
    if (device == nullptr || vertexCount == 0 || faceCount == 0) return;
    const DWORD usage = staticBuffers ? 0 : D3DUSAGE_DYNAMIC;
    if (FAILED(device->CreateVertexBuffer(vertexCount * MeshVertexStride, usage, MeshVertexFormat, D3DPOOL_DEFAULT,
                                          &vertexBuffer)))
        vertexBuffer = nullptr;
    // Twelve bytes a face: three 32-bit indices.
    if (FAILED(device->CreateIndexBuffer(faceCount * 12, usage, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indexBuffer)))
        indexBuffer = nullptr;
    // Half a mesh cannot be drawn.
    if (vertexBuffer == nullptr || indexBuffer == nullptr) releaseBuffers();
}

// Does nothing if the arrays hold fewer elements than the counts say, since the copies below read
// by those counts.
void OstrelMesh::fillBuffers() {
    if (!drawable() || vertices.size() < vertexCount || faces.size() < faceCount) return;
    BYTE* data = nullptr;
    if (SUCCEEDED(vertexBuffer->Lock(0, 0, &data, 0)) && data != nullptr) {
        // A raw copy, so OstrelVertex must match MeshVertexFormat and MeshVertexStride byte for
        // byte.
        std::memcpy(data, vertices.data(), vertexCount * sizeof(OstrelVertex));
        vertexBuffer->Unlock();
    }
    // Cleared so that the test below cannot pass on the vertex buffer's old address.
    data = nullptr;
    if (SUCCEEDED(indexBuffer->Lock(0, 0, &data, 0)) && data != nullptr) {
        auto* indices = reinterpret_cast<std::uint32_t*>(data);
        for (std::uint32_t k = 0; k < faceCount; ++k) {
            indices[3 * k] = faces[k].indices[0];
            indices[3 * k + 1] = faces[k].indices[1];
            indices[3 * k + 2] = faces[k].indices[2];
        }
        indexBuffer->Unlock();
    }
}

// Clearing the pointers makes a second call harmless.
void OstrelMesh::releaseBuffers() {
    if (vertexBuffer != nullptr) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (indexBuffer != nullptr) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
}
