// The orbit camera: an eye turning around a fixed target about the world's axes, and
// moving nearer to it or farther from it, turned into a left-handed view matrix.
#pragma once

#include "geometry/matrix.h"
#include "geometry/vector.h"

class OstrelCamera {
public:
    OstrelVector eye;
    OstrelVector target{0.0f, 0.0f, 5.0f};
    OstrelVector up{0.0f, 1.0f, 0.0f};
    OstrelMatrix moveMatrix;  // the translation rotate() or zoom() last applied to eye
    OstrelMatrix turnMatrix;  // the rotation rotate() last applied to up
    OstrelMatrix viewMatrix;  // as last built by computeViewMatrix()

    OstrelCamera() { computeViewMatrix(viewMatrix, eye, target, up); }

    // Does not rebuild viewMatrix: the frame does that.
    void setLookAt(const OstrelVector& eye_, const OstrelVector& target_, const OstrelVector& up_);

    // target - eye, not normalised; written into out, which is also the result.
    OstrelVector& viewDirection(OstrelVector& out) const;

    // A look-at matrix for row vectors: x right, y up, z from the eye toward the target.
    static void computeViewMatrix(OstrelMatrix& out, const OstrelVector& eye, const OstrelVector& target,
                                  const OstrelVector& up);

    // Turns the eye around the target, and up with it, about the world's X, then Y,
    // then Z axis.
    void rotate(float ax, float ay, float az);

    // Moves the eye by fraction of the way to the target (away from it when negative).
    void zoom(float fraction);
};
