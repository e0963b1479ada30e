#include "geometry/vector.h"

#include <cmath>

#include "geometry/matrix.h"

void OstrelVector::transform(const OstrelMatrix& mat) {
    const auto& m = mat.m;
    const float nx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float ny = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float nz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    set(nx, ny, nz);
}

namespace {

// Truncates toward zero into a byte; values outside [0, 255] (and NaN) saturate,
// because converting them straight to an integer is undefined.
std::uint32_t truncateToByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t packVectorColor(const OstrelVector& v, float alpha) {
    const std::uint32_t a = truncateToByte(alpha * 255.0f);
    const std::uint32_t r = truncateToByte(v.x * 127.0f + 128.0f);
    const std::uint32_t g = truncateToByte(v.y * 127.0f + 128.0f);
    const std::uint32_t b = truncateToByte(v.z * 127.0f + 128.0f);
    return (a << 24) | (r << 16) | (g << 8) | b;
}
