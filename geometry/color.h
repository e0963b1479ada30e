// Four-float colour in the layout of D3DCOLORVALUE.
#pragma once

#include <type_traits>

struct OstrelColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

static_assert(sizeof(OstrelColor) == 16, "OstrelColor must have the D3DCOLORVALUE layout");
static_assert(std::is_standard_layout<OstrelColor>::value, "OstrelColor must keep a C layout");
