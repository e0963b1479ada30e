// Framing an object: the sphere around its pivot that holds it however it spins, its
// bounding box, the camera distance at which the box fills most of the picture, and a
// projection whose near and far planes hug the sphere wherever the camera has been
// moved.
#pragma once

#include "geometry/matrix.h"
#include "geometry/vector.h"
#include "view/camera.h"

class OstrelMesh;
class OstrelScene;

struct OstrelSphere {
    OstrelVector centre;
    float radius = 0.0f;
};

// Axis-aligned, in world coordinates.
struct OstrelBox {
    OstrelVector low, high;
};

// The part of the picture's height (or width, when that is tighter) the fitted box
// spans, and likewise the fitted sphere's outline.
constexpr float FitFill = 0.8f;

// Centred on the pivot (the translation row of positionMatrix); the spin turns the
// vertices about it, so a sphere there holds the object in every orientation.
OstrelSphere boundingSphere(const OstrelMesh& mesh);
// Centred on the scene's pivot, about which the whole scene spins.
OstrelSphere boundingSphere(const OstrelScene& scene);
// The same for a scene whose keyframer moves its meshes: large enough to hold them at
// every one of the samples taken across its frames, so that the clip planes never cut
// a moving object. The scene is placed at shownFrame again afterwards.
OstrelSphere boundingSphereOverTime(OstrelScene& scene, float shownFrame, int samples = 64);
// The box around a moving scene at every one of the samples, each mesh by the corners
// of its own box: framed by it, the scene stays in the picture while it plays.
OstrelBox boundingBoxOverTime(OstrelScene& scene, float shownFrame, int samples = 64);

// Around every vertex where the positionMatrix puts it, the spin left out; an empty
// object gives a box of no size at the origin.
OstrelBox boundingBox(const OstrelMesh& mesh);
OstrelBox boundingBox(const OstrelScene& scene);

// Looks along the present viewing direction, up kept, from where the box's outline in
// the picture spans FitFill of the picture's height, or of its width when that is
// tighter, and has its middle in the picture's middle. The sphere is the one
// computeProjection is given, which decides how small objects are seen.
void fitCameraToBox(OstrelCamera& camera, const OstrelBox& box, const OstrelSphere& sphere);

// Moves the eye along the present viewing direction so that it looks at the sphere's
// centre from the distance where the sphere fills FitFill of the picture's height.
// up is kept, so the fit never makes the view matrix degenerate.
void fitCameraToSphere(OstrelCamera& camera, const OstrelSphere& sphere);

// The viewer's perspective (the device's own form, w = z + 1) with near and far planes
// around the sphere as seen from eye. Objects much smaller than that "+ 1" are viewed
// through a projection scaled up to them, so they can still fill the picture.
void computeProjection(OstrelMatrix& out, const OstrelSphere& sphere, const OstrelVector& eye);
// The same with a file camera's horizontal field of view (radians) instead of the
// viewer's own.
void computeProjection(OstrelMatrix& out, const OstrelSphere& sphere, const OstrelVector& eye,
                       float horizontalFieldOfView);
