/*
 * Treats square matrices as flat float arrays with element (i, j) at N * i + j, and builds frames
 * of three perpendicular unit columns from two directions. Each two-direction builder keeps one
 * input as given and rebuilds the other at right angles to it.
 */
#pragma once

#include "math/Vector3.h"

// Element loops and frame construction shared by Matrix3 and Matrix4.
namespace Math::MatrixOps {

// out must not overlap a or b: they are still being read while it is filled.
template <int N>
void multiply(const float* a, const float* b, float* out)
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += a[N * i + k] * b[N * k + j];
            out[N * i + j] = sum;
        }
}

template <int N>
void transpose(const float* a, float* out)
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            out[N * i + j] = a[N * j + i];
}

template <int N, class Op>
void apply(float* a, const float* b, Op op)
{
    for (int i = 0; i < N * N; ++i)
        a[i] = op(a[i], b[i]);
}

template <int N>
void scale(float* a, float s)
{
    for (int i = 0; i < N * N; ++i)
        a[i] *= s;
}

// The three basis columns of a frame.
struct Frame {
    Vector3 u;
    Vector3 v;
    Vector3 w;
};

// q must be unit length and not parallel to p. With p = (1, 0, 0) and q = (0, 0, 1) the middle
// column is (0, -1, 0).
inline Frame frameXZ(Vector3& p, const Vector3& q)
{
    const Vector3 c = p.cross(q).normalize();
    p = q.cross(c).normalize();
    return {p, c, q};
}

inline Frame frameYZ(const Vector3& p, Vector3& q)
{
    const Vector3 c = q.cross(p).normalize();
    q = p.cross(c).normalize();
    return {c, p, q};
}

inline Frame frameXY(const Vector3& p, Vector3& q)
{
    const Vector3 c = q.cross(p).normalize();
    q = p.cross(c).normalize();
    return {p, q, c};
}

inline Frame lookAtFrame(const Vector3& p1, const Vector3& p2, const Vector3& p3)
{
    const Vector3 d = (p2 - p1).normalize();
    Vector3 e = (p1 - p3).normalize();
    return frameXZ(e, d);
}

}
