#include <gtest/gtest.h>

#include <cmath>

#include "view/camera.h"

namespace {

void expectVector(const OstrelVector& v, float x, float y, float z, float tolerance = 2e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

float length(const OstrelVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

OstrelCamera viewerCamera() {
    OstrelCamera camera;
    camera.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
    OstrelCamera::computeViewMatrix(camera.viewMatrix, camera.eye, camera.target, camera.up);
    return camera;
}

}  // namespace

TEST(OrbitCamera, ViewMatrices) {
    const OstrelCamera fresh;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(fresh.viewMatrix.m[i][j], i == j ? 1.0f : 0.0f);

    const OstrelCamera camera = viewerCamera();
    const float expected[4][4] = {{1, 0, 0, 0},
                                  {0, 0.8944272f, -0.4472136f, 0},
                                  {0, 0.4472136f, 0.8944272f, 0},
                                  {0, 0, 111.8034f, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(camera.viewMatrix.m[i][j], expected[i][j], 1e-4f) << i << "," << j;
    // The eye lands at the origin of view space and the target straight ahead.
    OstrelVector eyeInView = camera.eye;
    eyeInView.transform(camera.viewMatrix);
    expectVector(eyeInView, 0, 0, 0);
    OstrelVector targetInView = camera.target;
    targetInView.transform(camera.viewMatrix);
    expectVector(targetInView, 0, 0, 111.8034f);

    // setLookAt alone leaves the view matrix as it was.
    OstrelCamera moved = camera;
    moved.setLookAt({1, 2, 3}, {4, 5, 6}, {0, 1, 0});
    EXPECT_EQ(moved.viewMatrix.m[3][2], camera.viewMatrix.m[3][2]);
    OstrelVector direction;
    expectVector(moved.viewDirection(direction), 3, 3, 3, 0);
}

TEST(OrbitCamera, TurnsAboutTheWorldAxesThroughTheTarget) {
    OstrelCamera aboutY = viewerCamera();
    aboutY.rotate(0, 0.05f, 0);
    expectVector(aboutY.eye, -4.997917f, 50, -99.875026f);
    expectVector(aboutY.up, 0, 1, 0);
    EXPECT_NEAR(length(aboutY.eye), 111.8034f, 1e-3f);

    OstrelCamera aboutX = viewerCamera();
    aboutX.rotate(0.05f, 0, 0);
    expectVector(aboutX.eye, 0, 54.93543f, -97.376068f);
    expectVector(aboutX.up, 0, 0.99875026f, 0.049979169f, 1e-6f);
    EXPECT_NEAR(length(aboutX.eye), 111.8034f, 1e-3f);

    // A turn and its opposite bring the eye and up back.
    OstrelCamera there = viewerCamera();
    for (int i = 0; i < 10; ++i) there.rotate(0.05f, 0, 0);
    for (int i = 0; i < 10; ++i) there.rotate(-0.05f, 0, 0);
    there.rotate(0, 0.05f, 0);
    there.rotate(0, -0.05f, 0);
    expectVector(there.eye, 0, 50, -100, 1e-3f);
    expectVector(there.up, 0, 1, 0, 1e-5f);
    expectVector(there.target, 0, 0, 0, 0);

    // The world's X axis, not the camera's own: after a quarter turn about Y, a turn
    // about X tilts the eye toward Y from the side, changing z not x.
    OstrelCamera side;
    side.setLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    side.rotate(0, 3.14159265f / 2, 0);
    expectVector(side.eye, -10, 0, 0, 1e-4f);
    side.rotate(0.1f, 0, 0);
    expectVector(side.eye, -10, 0, 0, 1e-4f);  // on the X axis, a turn about X does nothing
}

TEST(OrbitCamera, ZoomMovesByAFractionOfTheDistance) {
    OstrelCamera nearer = viewerCamera();
    nearer.zoom(0.05f);
    expectVector(nearer.eye, 0, 47.5f, -95);
    OstrelCamera farther = viewerCamera();
    farther.zoom(-0.05f);
    expectVector(farther.eye, 0, 52.5f, -105);
    expectVector(farther.up, 0, 1, 0, 0);
    // Repeated steps shrink the distance by 5 % each and never reach the target.
    OstrelCamera close = viewerCamera();
    for (int i = 0; i < 200; ++i) close.zoom(0.05f);
    EXPECT_GT(length(close.eye), 0.0f);
    EXPECT_NEAR(length(close.eye), 111.8034f * std::pow(0.95f, 200), 1e-3f);
}
