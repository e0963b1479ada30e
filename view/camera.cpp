/*
 * Moves the eye and up vectors in place and builds a view matrix from them on request. Rotation
 * and zoom start from the current eye, so successive calls accumulate. Neither rebuilds
 * viewMatrix; computeViewMatrix() must run afterwards.
 */
#include "view/camera.h"

namespace {

OstrelVector subtract(const OstrelVector& a, const OstrelVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

OstrelVector cross(const OstrelVector& a, const OstrelVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const OstrelVector& a, const OstrelVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void OstrelCamera::setLookAt(const OstrelVector& eye_, const OstrelVector& target_, const OstrelVector& up_) {
    eye.copy(eye_);
    target.copy(target_);
    up.copy(up_);
}

OstrelVector& OstrelCamera::viewDirection(OstrelVector& out) const { return out.copy(subtract(target, eye)); }

void OstrelCamera::computeViewMatrix(OstrelMatrix& out, const OstrelVector& eye, const OstrelVector& target,
                                     const OstrelVector& up) {
    OstrelVector z = subtract(target, eye);
    z.normalize();
    // up must not be parallel to z, or this product is zero and x has no direction.
    OstrelVector x = cross(up, z);
    x.normalize();
    // Already unit length, since z and x are perpendicular unit vectors.
    const OstrelVector y = cross(z, x);
    out = OstrelMatrix(x.x, y.x, z.x, 0,
                       x.y, y.y, z.y, 0,
                       x.z, y.z, z.z, 0,
                       -dot(x, eye), -dot(y, eye), -dot(z, eye), 1);
}

void OstrelCamera::rotate(float ax, float ay, float az) {
    const OstrelVector offset = subtract(eye, target);
    OstrelMatrix turn;
    turn.rotate(ax, ay, az);
    OstrelVector turned = offset;
    turned.transform(turn);
    // Adding this to eye gives target + turned. An offset of (0, 0, -5) turned half round Y
    // becomes (0, 0, 5), a displacement of (0, 0, 10).
    const OstrelVector displacement = subtract(turned, offset);
    moveMatrix.setIdentity();
    moveMatrix.translate(displacement.x, displacement.y, displacement.z);
    turnMatrix.setIdentity();
    turnMatrix.rotate(ax, ay, az);
    eye.transform(moveMatrix);
    up.transform(turnMatrix);
}

void OstrelCamera::zoom(float fraction) {
    const OstrelVector toTarget = subtract(target, eye);
    moveMatrix.setIdentity();
    // From distance 5, a fraction of 0.2 moves 1 and leaves 4; 1 puts the eye on the target.
    moveMatrix.translate(toTarget.x * fraction, toTarget.y * fraction, toTarget.z * fraction);
    eye.transform(moveMatrix);
}
