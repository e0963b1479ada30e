// Three-component single-precision vector in the Direct3D conventions: points are row
// vectors (x, y, z, 1) transformed on the left of a matrix.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

class OstrelMatrix;

class OstrelVector {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    OstrelVector() = default;
    OstrelVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    OstrelVector& clear() { return set(0.0f, 0.0f, 0.0f); }
    OstrelVector& set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    OstrelVector& copy(const OstrelVector& other) { return set(other.x, other.y, other.z); }

    // Divides by the Euclidean length in place. A zero vector has no direction and is
    // left as it is rather than turned into NaNs.
    void normalize() {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length == 0.0f) return;
        x /= length;
        y /= length;
        z /= length;
    }

    // Replaces this point (x, y, z, 1) by its product with m. The fourth column of m is
    // not read and there is no division by w.
    void transform(const OstrelMatrix& m);
};

// Vectors are copied whole into vertex records and platform structures.
static_assert(sizeof(OstrelVector) == 12, "OstrelVector must be three packed floats");
static_assert(std::is_standard_layout<OstrelVector>::value, "OstrelVector must keep a C layout");

// A direction in [-1, 1]^3 packed as a 0xAARRGGBB colour (each channel 127 * c + 128,
// truncated), the form the DOT3 bump stage reads as its light vector. Out-of-range
// inputs saturate to the nearest byte value.
std::uint32_t packVectorColor(const OstrelVector& v, float alpha);
