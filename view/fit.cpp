#include "view/fit.h"

#include <algorithm>
#include <cmath>

#include "geometry/mesh.h"
#include "geometry/scene.h"

namespace {

constexpr float FieldOfView = 3.14159265358979323846f / 4;
constexpr float Aspect = 640.0f / 480.0f;
// Below this radius the projection is scaled so the object is seen as if this big.
constexpr float SmallestSeenRadius = 10.0f;
// Room around the sphere that the clip planes leave, in radii.
constexpr float ClipMargin = 1.5f;
// The most far may exceed near: enough for the depth buffer to keep surfaces apart.
constexpr float MaxDepthRatio = 1000.0f;

float length(const OstrelVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A degenerate object (a single point) still gets a sphere a camera can stand back from.
float usableRadius(float radius) { return radius > 1e-6f ? radius : 1e-6f; }

float projectionScale(float radius) {
    const float r = usableRadius(radius);
    return r < SmallestSeenRadius ? SmallestSeenRadius / r : 1.0f;
}

}  // namespace

OstrelSphere boundingSphere(const OstrelMesh& mesh) {
    OstrelSphere sphere;
    const OstrelMatrix& position = mesh.positionMatrix;
    sphere.centre = {position.m[3][0], position.m[3][1], position.m[3][2]};
    float radius = 0.0f;
    for (const OstrelVertex& vertex : mesh.vertices) {
        OstrelVector world = vertex.position;
        world.transform(position);
        radius = std::max(radius, length({world.x - sphere.centre.x, world.y - sphere.centre.y,
                                          world.z - sphere.centre.z}));
    }
    sphere.radius = radius;
    return sphere;
}

OstrelSphere boundingSphere(const OstrelScene& scene) {
    OstrelSphere sphere;
    sphere.centre = scene.pivot;
    // Every mesh of a scene is kept relative to the scene's pivot.
    for (const auto& mesh : scene.meshes) sphere.radius = std::max(sphere.radius, boundingSphere(*mesh).radius);
    return sphere;
}

void fitCameraToSphere(OstrelCamera& camera, const OstrelSphere& sphere) {
    OstrelVector direction;
    camera.viewDirection(direction);
    direction.normalize();
    // With w = z + 1 and a scale k, a point at view depth z is seen as from an eye 1/k
    // behind the real one; the outline of a sphere of radius r seen from distance D
    // spans tan(asin(r / D)) of the view, which the vertical scale turns into FitFill.
    const float k = projectionScale(sphere.radius);
    const float halfAngle = std::atan(FitFill * std::tan(FieldOfView * 0.5f));
    const float distance = usableRadius(sphere.radius) / std::sin(halfAngle) - 1.0f / k;
    const OstrelVector eye{sphere.centre.x - direction.x * distance, sphere.centre.y - direction.y * distance,
                           sphere.centre.z - direction.z * distance};
    camera.setLookAt(eye, sphere.centre, camera.up);
}

void computeProjection(OstrelMatrix& out, const OstrelSphere& sphere, const OstrelVector& eye) {
    const float k = projectionScale(sphere.radius);
    const float radius = usableRadius(sphere.radius) * k;
    const float distance =
        length({sphere.centre.x - eye.x, sphere.centre.y - eye.y, sphere.centre.z - eye.z}) * k;
    const float farZ = distance + ClipMargin * radius;
    const float nearZ = std::max(distance - ClipMargin * radius, farZ / MaxDepthRatio);
    out.setPerspective(FieldOfView, Aspect, nearZ, farZ);
    // Scaling view space by k before projecting: the first three rows take the factor.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) out.m[row][column] *= k;
}
