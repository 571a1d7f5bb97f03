/*
 * Out-of-line Matrix4 math: a 4x4 inverse, plus builders for left-handed perspective, orthographic
 * and look-at matrices that write the matrix in place and return *this for chaining. It also holds
 * the process-wide content package factory table.
 */
#include "video/VideoTypes.h"

#include "video/IVideoDriver.h"

namespace kiln::video {

bool Matrix4::getInverse(Matrix4& out) const {
    // Cofactor expansion; the scene only inverts well-conditioned view and world matrices.
    const float* a = m;
    // inv receives one cofactor per element, already placed as the adjugate, so scaling it by
    // 1/det gives the inverse.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The determinant is expanded along the first row, reusing the cofactors in inv[0], inv[4],
    // inv[8] and inv[12]. For the identity this is 1 * 1 = 1. Only an exactly zero determinant
    // fails, and out is left untouched then.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.f)
        return false;
    det = 1.f / det;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * det;
    return true;
}

Matrix4& Matrix4::buildProjectionMatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    // aspect is width / height. Depth maps to 0..1 as the scene expects; the GL backend remaps.
    const float h = 1.f / std::tan(fovY * 0.5f);
    const float w = h / aspect;
    std::memset(m, 0, sizeof(m));
    m[0] = w;
    m[5] = h;
    // m[11] = 1 copies view z into w, and m[10] and m[14] send zNear to depth 0 and zFar to 1
    // after the divide. For example, with near 1 and far 101, m[10] = 1.01 and m[14] = -1.01, so z
    // = 101 gives 101 / 101 = 1.
    m[10] = zFar / (zFar - zNear);
    m[11] = 1.f;
    m[14] = -zNear * zFar / (zFar - zNear);
    return *this;
}

Matrix4& Matrix4::buildProjectionMatrixOrthoLH(float width, float height, float zNear, float zFar) {
    std::memset(m, 0, sizeof(m));
    // With m[15] = 1 there is no divide, so depth = (z - zNear) / (zFar - zNear), and x from
    // -width/2 to width/2 maps to -1..1.
    m[0] = 2.f / width;
    m[5] = 2.f / height;
    m[10] = 1.f / (zFar - zNear);
    m[14] = zNear / (zNear - zFar);
    m[15] = 1.f;
    return *this;
}

Matrix4& Matrix4::buildCameraLookAtMatrixLH(const Vec3f& position, const Vec3f& target, const Vec3f& up) {
    // If up is parallel to the view direction, the cross product is zero and normalized() returns
    // it unchanged, which leaves a degenerate matrix.
    const Vec3f zaxis = (target - position).normalized();
    const Vec3f xaxis = up.cross(zaxis).normalized();
    const Vec3f yaxis = zaxis.cross(xaxis);
    // The axes are written as columns, so a row vector is projected onto them. The last row moves
    // the eye to the origin.
    m[0] = xaxis.x;
    m[1] = yaxis.x;
    m[2] = zaxis.x;
    m[3] = 0;
    m[4] = xaxis.y;
    m[5] = yaxis.y;
    m[6] = zaxis.y;
    m[7] = 0;
    m[8] = xaxis.z;
    m[9] = yaxis.z;
    m[10] = zaxis.z;
    m[11] = 0;
    m[12] = -xaxis.dot(position);
    m[13] = -yaxis.dot(position);
    m[14] = -zaxis.dot(position);
    m[15] = 1;
    return *this;
}

// This function-local static is built on the first call, and the same object is returned every
// time.
SContentPackageFactories& contentPackageFactories() {
    static SContentPackageFactories factories;
    return factories;
}

} // namespace kiln::video
