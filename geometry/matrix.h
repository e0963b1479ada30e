// 4 x 4 single-precision matrix in the Direct3D 8 layout: row vectors multiplied on the
// left, translation in the fourth row, stored row by row exactly like D3DMATRIX so it
// can be handed to SetTransform as it is.
#pragma once

#include <type_traits>

class OstrelMatrix {
public:
    float m[4][4];

    OstrelMatrix() { setIdentity(); }
    // The sixteen values in storage order: the first four are row 0, the last four row 3.
    OstrelMatrix(float m00, float m01, float m02, float m03,
                 float m10, float m11, float m12, float m13,
                 float m20, float m21, float m22, float m23,
                 float m30, float m31, float m32, float m33);

    void setIdentity();

    // this x b: this acts first on a point, b after it. Neither operand changes.
    OstrelMatrix multiply(const OstrelMatrix& b) const;

    // this = this x b. Safe when b is this matrix itself.
    void postMultiply(const OstrelMatrix& b);

    // this = this x T(x, y, z).
    void translate(float x, float y, float z);

    // this = this x Rx(ax) x Ry(ay) x Rz(az): about X first, then Y, then Z.
    void rotate(float ax, float ay, float az);

    // Overwrites the matrix with the viewer's perspective projection. The horizontal
    // scale is 1 / tan(fieldOfView * aspect / 2) and m[3][3] stays 1, so w = z + 1.
    void setPerspective(float fieldOfView, float aspect, float nearZ, float farZ);
};

static_assert(sizeof(OstrelMatrix) == 64, "OstrelMatrix must have the D3DMATRIX layout");
static_assert(std::is_standard_layout<OstrelMatrix>::value, "OstrelMatrix must keep a C layout");
