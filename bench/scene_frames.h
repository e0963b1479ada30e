// scene_bench's drawing on a Direct3D 8 device, in the Windows build only.
#pragma once

#include <memory>
#include <string>

#include "bench/scene_bench.h"

class OstrelDevice;

namespace bench {

// A 640 x 480 windowed device on a window of its own, as the viewer makes it; null
// when Direct3D 8 gives none.
std::unique_ptr<OstrelDevice> makeDevice();

// One frame of the scene, fitted and drawn as the viewer draws it; an empty scene
// clears the picture.
void drawSceneFrame(OstrelDevice& device, OstrelScene& scene);
// One frame of the limit's buffers, a draw for each range, fitted to its vertices.
void drawLimitFrame(OstrelDevice& device, const LimitScene& scene);
// The frame rates of the thousand objects merged and unmerged and of the reference file.
void measureFrames(OstrelDevice& device, const std::string& thousand, const std::string& reference);
// The frame rates of a moving scene standing still and playing, and what placing its
// nodes (placingMicroseconds a frame) takes of a frame.
void measureAnimatedFrames(OstrelDevice& device, OstrelScene& scene, double placingMicroseconds);

}  // namespace bench
