/*
 * Builds and combines 4 x 4 transforms for row vectors, so the left factor of a product acts
 * first. The translate and rotate steps each form elementary matrices and append them through
 * postMultiply(), which rests on multiply(); the order of calls is therefore the order in which a
 * point meets the transforms. setPerspective() instead discards what the matrix held.
 */
#include "geometry/matrix.h"

#include <cmath>

OstrelMatrix::OstrelMatrix(float m00, float m01, float m02, float m03,
                           float m10, float m11, float m12, float m13,
                           float m20, float m21, float m22, float m23,
                           float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

void OstrelMatrix::setIdentity() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = (i == j) ? 1.0f : 0.0f;
}

OstrelMatrix OstrelMatrix::multiply(const OstrelMatrix& b) const {
    OstrelMatrix product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] +
                              m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
        }
    }
    return product;
}

void OstrelMatrix::postMultiply(const OstrelMatrix& b) {
    // multiply() builds the product in a temporary, so b may alias this matrix.
    *this = multiply(b);
}

void OstrelMatrix::translate(float x, float y, float z) {
    OstrelMatrix t;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    postMultiply(t);
}

void OstrelMatrix::rotate(float ax, float ay, float az) {
    const float cx = std::cos(ax), sx = std::sin(ax);
    const float cy = std::cos(ay), sy = std::sin(ay);
    const float cz = std::cos(az), sz = std::sin(az);
    // Angles are in radians. A positive turn takes +Y toward +Z here, +Z toward +X in ry and +X
    // toward +Y in rz: with ax at a quarter turn, (0, 1, 0) becomes (0, 0, 1).
    const OstrelMatrix rx(1, 0, 0, 0,
                          0, cx, sx, 0,
                          0, -sx, cx, 0,
                          0, 0, 0, 1);
    const OstrelMatrix ry(cy, 0, -sy, 0,
                          0, 1, 0, 0,
                          sy, 0, cy, 0,
                          0, 0, 0, 1);
    const OstrelMatrix rz(cz, sz, 0, 0,
                          -sz, cz, 0, 0,
                          0, 0, 1, 0,
                          0, 0, 0, 1);
    postMultiply(rx);
    postMultiply(ry);
    postMultiply(rz);
}

void OstrelMatrix::setPerspective(float fieldOfView, float aspect, float nearZ, float farZ) {
    // farZ must differ from nearZ. Depth before the division is q * (z - nearZ): with nearZ 1 and
    // farZ 101, q is 1.01, z = 1 gives 0 and z = 101 gives 101.
    const float q = farZ / (farZ - nearZ);
    setIdentity();
    m[2][3] = 1.0f;
    m[2][2] = q;
    m[0][0] = 1.0f / std::tan(fieldOfView * aspect * 0.5f);
    m[1][1] = 1.0f / std::tan(fieldOfView * 0.5f);
    m[3][2] = -q * nearZ;
}
