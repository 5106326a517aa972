/*
 * Builds camera, projection and world matrices and passes them to the matrix store, keeping its
 * own state in the single record g_D3D: the world-matrix stack, the frustum planes and the
 * orthographic flag. Each Set function replaces the world matrix and each Add function multiplies
 * it on the right; both go through SetWorld so derived view bounds get recomputed. Projections
 * also record their kind and clip range in g_View and scale by the render-target flip. Sphere
 * tests read the planes last stored by GR_Frustum_Build, so it must run after the view and
 * projection it should reflect.
 */
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"

#include <cmath>
#include <cstring>

#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

// constexpr so g_D3D can be filled at compile time; value-initialisation zeroes the stack, and
// stackTop -1 marks it empty.
constexpr D3DState InitialState()
{
    D3DState d{};
    d.stackTop = -1;
    for (float* plane : d.frustum) {
        // Until GR_Frustum_Build runs these placeholder planes reject most points: centre (1, 0,
        // 0) with radius 1 gives -99999 + 1 < 0, so it is culled.
        plane[0] = plane[1] = plane[2] = kUnbuiltFrustumPlane;
        plane[3] = 0.0f;
    }
    d.projectionOrtho = false;
    return d;
}

}  // namespace

// constinit guarantees the record holds its initial state before any dynamic initialiser could
// read it.
constinit D3DState g_D3D = InitialState();

namespace {

constexpr float kDegToRad = 0.017453292f;
// With the target at z 0, this eye sits 16000 units away, inside the 1 to 32000 clip range used
// for the orthographic camera.
constexpr float kOrthoEyeZ = -16000.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 32000.0f;

// Every view change goes through here so the view bounds are marked stale alongside the matrix.
void SetView(const float* m)
{
    GR_Matrix_Set(MK_View, m);
    GR_MarkViewBoundsDirty();
}

void SetWorld(const float* m)
{
    GR_Matrix_Set(MK_World, m);
    GR_MarkViewBoundsDirty();
}

// The new transform applies after the existing world matrix: scaling by 2, then adding translation
// (5, 0, 0), maps (1, 0, 0) to (7, 0, 0).
void AddWorld(const float* m)
{
    float r[16];
    Matrix_Multiply(r, g_Matrices[MK_World], m);
    SetWorld(r);
}

// Keeps the projection kind and range in g_View as 1 or 0 with its planes, and the flag in g_D3D,
// which surface targets save and restore.
void SetProjectionRecord(bool ortho, float zNear, float zFar)
{
    g_View.projectionOrtho = ortho ? 1 : 0;
    g_View.projectionNear = zNear;
    g_View.projectionFar = zFar;
    g_D3D.projectionOrtho = ortho;
}

// A camera looking along +z at the centre of the rectangle from eyeZ,
// rotated by angle degrees.
void LookAtRectangle(float x, float y, float w, float h, float angle, float eyeZ)
{
    float a = angle * kDegToRad;
    float cx = x + w / 2.0f, cy = y + h / 2.0f;
    float eye[3] = {cx, cy, eyeZ};
    float target[3] = {cx, cy, 0.0f};
    // The up vector turns with the angle: 0 degrees gives (0, 1, 0), 90 gives (-1, 0, 0).
    float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
    float view[16];
    Matrix_BuildLookAt(view, eye, target, up);
    SetView(view);
}

void Translation(float* m, float x, float y, float z)
{
    Matrix_Identity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void Scaling(float* m, float x, float y, float z)
{
    Matrix_Identity(m);
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

void RotationAxis(float* m, float x, float y, float z, float angle)
{
    float axis[3] = {x, y, z};
    Matrix_BuildRotationAxis(m, axis, -angle);
}

}  // namespace

void GR_Transform_Reset()
{
    g_D3D = InitialState();
}

// ---- 3D mode ----

bool GR_Set3DMode(bool on)
{
    // Returning early skips the flush when nothing changes.
    if (g_DrawState.mode3D == on) return true;
    // Batched vertices are drawn under the old mode before the flag and depth settings change.
    Graphics::Flush();
    g_DrawState.mode3D = on;
    GR_SetPerspective(on);
    GR_SetHidden(on);
    return true;
}

// ---- Camera ----

void GR_D3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                          float yUp, float zUp)
{
    float eye[3] = {xFrom, yFrom, zFrom};
    float target[3] = {xTo, yTo, zTo};
    float up[3] = {xUp, yUp, zUp};
    float view[16];
    Matrix_BuildLookAt(view, eye, target, up);
    SetView(view);
}

void GR_D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                             float yUp, float zUp, float angle, float aspect, float zNear, float zFar)
{
    GR_D3D_SetProjection(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
    float flip = (float)g_RenderTargetFlip;
    float projection[16];
    // The flip factor scales both the field-of-view angle and the aspect.
    Matrix_BuildPerspectiveFov(projection, angle * kDegToRad * flip, aspect * flip, zNear, zFar);
    SetProjectionRecord(false, zNear, zFar);
    GR_Matrix_Set(MK_Projection, projection);
}

void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle)
{
    LookAtRectangle(x, y, w, h, angle, kOrthoEyeZ);
    float flip = (float)g_RenderTargetFlip;
    float projection[16];
    // The height goes in as -(flip * h), so flip 1 with h 480 passes -480, turning the y axis
    // over.
    Matrix_BuildOrtho(projection, w, -(flip * h), kNear, kFar);
    SetProjectionRecord(true, kNear, kFar);
    GR_Matrix_Set(MK_Projection, projection);
}

void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle)
{
    // The eye is placed w units in front of the z 0 plane.
    LookAtRectangle(x, y, w, h, angle, -w);
    float flip = (float)g_RenderTargetFlip;
    float projection[16];
    // w / w is 1 for any nonzero width; w 640, h 480 and flip 1 give width 1 and height 0.75.
    Matrix_BuildPerspective(projection, w / w, (h / w) * flip, kNear, kFar);
    SetProjectionRecord(false, kNear, kFar);
    GR_Matrix_Set(MK_Projection, projection);
}

// ---- World transform ----

void GR_Transform_SetIdentity()
{
    float m[16];
    Matrix_Identity(m);
    SetWorld(m);
}

void GR_Transform_SetTranslation(float x, float y, float z)
{
    float m[16];
    Translation(m, x, y, z);
    SetWorld(m);
}

void GR_Transform_SetScaling(float x, float y, float z)
{
    float m[16];
    Scaling(m, x, y, z);
    SetWorld(m);
}

void GR_Transform_SetRotationX(float angle)
{
    float m[16];
    Matrix_BuildRotationX(m, angle);
    SetWorld(m);
}

void GR_Transform_SetRotationY(float angle)
{
    float m[16];
    Matrix_BuildRotationY(m, angle);
    SetWorld(m);
}

void GR_Transform_SetRotationZ(float angle)
{
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    SetWorld(m);
}

void GR_Transform_SetRotationAxis(float x, float y, float z, float angle)
{
    float m[16];
    RotationAxis(m, x, y, z, angle);
    SetWorld(m);
}

void GR_Transform_AddTranslation(float x, float y, float z)
{
    float m[16];
    Translation(m, x, y, z);
    AddWorld(m);
}

void GR_Transform_AddScaling(float x, float y, float z)
{
    float m[16];
    Scaling(m, x, y, z);
    AddWorld(m);
}

void GR_Transform_AddRotationX(float angle)
{
    float m[16];
    Matrix_BuildRotationX(m, angle);
    AddWorld(m);
}

void GR_Transform_AddRotationY(float angle)
{
    float m[16];
    Matrix_BuildRotationY(m, angle);
    AddWorld(m);
}

void GR_Transform_AddRotationZ(float angle)
{
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    AddWorld(m);
}

void GR_Transform_AddRotationAxis(float x, float y, float z, float angle)
{
    float m[16];
    RotationAxis(m, x, y, z, angle);
    AddWorld(m);
}

void GR_Transform_Vertex(float* x, float* y, float* z)
{
    const float* m = g_Matrices[MK_World];
    // The inputs are copied first because *x is overwritten before *y and *z are computed; the
    // fourth column is ignored, so there is no projective divide.
    float px = *x, py = *y, pz = *z;
    *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
    *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
    *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}

// ---- The transform stack ----

void GR_TransformStack_Clear()
{
    g_D3D.stackTop = -1;
}

bool GR_TransformStack_IsEmpty()
{
    return g_D3D.stackTop < 0;
}

bool GR_TransformStack_Push()
{
    D3DState& d = g_D3D;
    // Full at index 50, which holds the 51st entry.
    if (d.stackTop >= kTransformStackSize - 1) return false;
    d.stackTop++;
    std::memcpy(d.stack[d.stackTop], g_Matrices[MK_World], sizeof d.stack[0]);
    return true;
}

bool GR_TransformStack_Pop()
{
    D3DState& d = g_D3D;
    if (d.stackTop < 0) return false;
    // The top is read before stackTop drops, while it still names a valid entry.
    SetWorld(d.stack[d.stackTop]);
    d.stackTop--;
    return true;
}

bool GR_TransformStack_Top()
{
    D3DState& d = g_D3D;
    if (d.stackTop < 0) return false;
    GR_Matrix_Set(MK_World, d.stack[d.stackTop]);
    return true;
}

bool GR_TransformStack_Discard()
{
    D3DState& d = g_D3D;
    if (d.stackTop < 0) return false;
    d.stackTop--;
    return true;
}

// ---- Matrices and the frustum ----

void Matrix_Build(float* out, float x, float y, float z, float xRotation, float yRotation, float zRotation,
                  float xScale, float yScale, float zScale)
{
    // Angles are negated and turned into radians before use.
    float a = -xRotation * kDegToRad, b = -yRotation * kDegToRad, c = -zRotation * kDegToRad;
    float sa = std::sin(a), ca = std::cos(a);
    float sb = std::sin(b), cb = std::cos(b);
    float sc = std::sin(c), cc = std::cos(c);
    // With all angles 0 and scales 1 the upper 3 x 3 block is the identity, and (x, y, z) fills
    // the translation row.
    const float values[16] = {
        xScale * (cb * cc - sa * sc * sb), yScale * (cb * sc + sb * sa * cc), zScale * (-ca * sb), 0.0f,
        -xScale * ca * sc,                 yScale * ca * cc,                  zScale * sa,         0.0f,
        xScale * (sb * cc + cb * sa * sc), yScale * (sb * sc - cb * sa * cc), zScale * ca * cb,    0.0f,
        x,                                 y,                                 z,                   1.0f,
    };
    std::memcpy(out, values, sizeof values);
}

void GR_Frustum_Build()
{
    float m[16];
    // The world matrix is left out, so the planes are in world space.
    Matrix_Multiply(m, g_Matrices[MK_View], g_Matrices[MK_Projection]);
    // Planes come from sums and differences of the combined matrix's columns: left, right, top,
    // bottom, then near from column 2 alone (clip z from 0), then far.
    const float planes[6][4] = {
        {m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]},
        {m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]},
        {m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]},
        {m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]},
        {m[2], m[6], m[10], m[14]},
        {m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]},
    };
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        // Dividing by the normal's length makes a plane's value a true distance, so it can be
        // compared with a radius.
        float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 4; ++k) g_D3D.frustum[i][k] = p[k] / length;
    }
}

bool GR_Frustum_TestSphere(float x, float y, float z, float radius)
{
    // Only a sphere wholly behind a plane is rejected: for plane (1, 0, 0, 0), centre (-3, 0, 0)
    // with radius 2 gives -1 and is culled, while radius 4 gives 1 and is kept.
    for (const float* p : g_D3D.frustum)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0.0f) return false;
    return true;
}
