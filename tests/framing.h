// Where a box lies in the picture the viewer draws: the view and projection matrices
// the device is given, applied to the box's eight corners.
#pragma once

#include <algorithm>
#include <cmath>

#include "view/camera.h"
#include "view/fit.h"

struct Framing {
    double height = 0, width = 0;  // the outline's share of the picture's height and width
    double offsetX = 0, offsetY = 0;  // its middle from the picture's, in widths and heights
    bool inFront = true;  // every corner between the clip planes
    double fill() const { return std::max(height, width); }
};

inline Framing framingOf(const OstrelBox& box, const OstrelCamera& camera, const OstrelSphere& sphere) {
    OstrelMatrix view, projection;
    OstrelCamera::computeViewMatrix(view, camera.eye, camera.target, camera.up);
    computeProjection(projection, sphere, camera.eye);
    const OstrelMatrix m = view.multiply(projection);
    double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
    Framing framing;
    for (int i = 0; i < 8; ++i) {
        const OstrelVector p{i & 1 ? box.high.x : box.low.x, i & 2 ? box.high.y : box.low.y,
                             i & 4 ? box.high.z : box.low.z};
        double clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = double(p.x) * m.m[0][c] + double(p.y) * m.m[1][c] + double(p.z) * m.m[2][c] + m.m[3][c];
        const double x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
        if (!(clip[3] > 0 && z > 0 && z < 1)) framing.inFront = false;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    // The picture spans -1 to 1 both ways.
    framing.width = (right - left) / 2;
    framing.height = (top - bottom) / 2;
    framing.offsetX = (left + right) / 4;
    framing.offsetY = (bottom + top) / 4;
    return framing;
}
