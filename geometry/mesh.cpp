#include "geometry/mesh.h"

#include <algorithm>

OstrelMesh::OstrelMesh(std::uint32_t vertexCount_, std::uint32_t faceCount_)
    : vertexCount(vertexCount_),
      faceCount(faceCount_),
      faces(faceCount_),
      vertices(vertexCount_) {}

OstrelMesh::~OstrelMesh() {
    // Owners are meant to call destroy() first; this only keeps a forgotten one from
    // leaking device memory, and releaseBuffers() does nothing the second time.
    releaseBuffers();
}

void OstrelMesh::destroy() {
    // The counts go to zero with the arrays so that nothing that trusts them (normals,
    // buffer filling) can read past the freed storage.
    std::vector<OstrelFace>().swap(faces);
    std::vector<OstrelVertex>().swap(vertices);
    faceCount = 0;
    vertexCount = 0;
    releaseBuffers();
}

void OstrelFace::computeNormal(const OstrelVertex* vertices, bool normalize) {
    const OstrelVector& p0 = vertices[indices[0]].position;
    const OstrelVector& p1 = vertices[indices[1]].position;
    const OstrelVector& p2 = vertices[indices[2]].position;
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    normal.set(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x);
    if (normalize) normal.normalize();
}

void computeVertexNormal(std::uint32_t vertex, OstrelVertex* vertices, const OstrelFace* faces,
                         std::uint32_t faceCount) {
    OstrelVector sum;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const OstrelFace& face = faces[f];
        if (face.indices[0] == vertex || face.indices[1] == vertex || face.indices[2] == vertex) {
            sum.x += face.normal.x;
            sum.y += face.normal.y;
            sum.z += face.normal.z;
        }
    }
    vertices[vertex].normal = sum;
    vertices[vertex].normal.normalize();
}

void OstrelMesh::buildNormals() {
    // Equivalent to computeVertexNormal() for every vertex, bit for bit: each vertex
    // starts from (0, 0, 0) and receives the normals of its faces in face order, once
    // per face, so every sum is formed by the same float additions in the same order.
    // One pass over the faces instead of one per vertex keeps large objects loading in
    // milliseconds rather than minutes.
    // The counts are what the mesh means; the array sizes are what may be touched.
    const std::size_t usedVertices = std::min<std::size_t>(vertexCount, vertices.size());
    const std::size_t usedFaces = std::min<std::size_t>(faceCount, faces.size());
    for (std::size_t i = 0; i < usedVertices; ++i) vertices[i].normal.clear();
    for (std::size_t f = 0; f < usedFaces; ++f) {
        OstrelFace& face = faces[f];
        const std::uint32_t a = face.indices[0], b = face.indices[1], c = face.indices[2];
        if (a >= usedVertices || b >= usedVertices || c >= usedVertices) {
            // The loader rejects such objects; here the face just contributes nothing.
            face.normal.clear();
            continue;
        }
        face.computeNormal(vertices.data(), false);
        const OstrelVector& n = face.normal;
        const auto add = [&n](OstrelVector& sum) {
            sum.x += n.x;
            sum.y += n.y;
            sum.z += n.z;
        };
        add(vertices[a].normal);
        if (b != a) add(vertices[b].normal);
        if (c != a && c != b) add(vertices[c].normal);
    }
    for (std::size_t i = 0; i < usedVertices; ++i) vertices[i].normal.normalize();
}

const OstrelMatrix& OstrelMesh::composeWorldMatrix() {
    worldMatrix.setIdentity();
    worldMatrix.postMultiply(innerMatrix);
    worldMatrix.postMultiply(orientationMatrix);
    // The position factor comes third although its field is declared last.
    worldMatrix.postMultiply(positionMatrix);
    worldMatrix.postMultiply(outerMatrix);
    return worldMatrix;
}
