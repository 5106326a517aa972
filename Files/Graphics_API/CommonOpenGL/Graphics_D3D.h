// 3D mode, the camera, the world transform with its stack, and the view
// frustum.
//
// The matrices are those of Graphics_Matrix.h (row vectors, translation in
// values 12, 13, 14; a transform added after the world matrix is
// Matrix_Multiply(world, added)). Every change of the view or world matrix
// here marks the view bounds for recomputation, except the stack's top.
// The 3D-mode flag and the depth of 2D vertices are the drawing state's
// (RenderState.h); what this file keeps is one record, g_D3D, reset by
// GR_Transform_Reset.
#pragma once

#include "Base/Types.h"

constexpr int kTransformStackSize = 51;
constexpr float kUnbuiltFrustumPlane = -99999.0f;

struct D3DState {
    float stack[kTransformStackSize][16];
    int stackTop;              // -1 when empty
    float frustum[6][4];       // planes a, b, c, d in test order
    // The orthographic-projection flag: set by the orthographic projection,
    // cleared by the perspective ones; surface targets keep it, sprite
    // drawing skips its culling while it is set.
    bool projectionOrtho;
};
extern D3DState g_D3D;
// The orthographic-projection flag as a surface target's saved state had it.
inline void GR_SetProjectionOrtho(bool on) { g_D3D.projectionOrtho = on; }

// An empty stack, unbuilt planes, the flag cleared.
void GR_Transform_Reset();

// ---- 3D mode ----

// Nothing when the mode already has this value; otherwise flushes the batch,
// stores the flag and sets perspective and hidden-surface removal to the
// same value. Returns true.
bool GR_Set3DMode(bool on);
inline bool GR_D3D_IsProjectionOrtho() { return g_D3D.projectionOrtho; }

// ---- Camera (the projections flip vertically while a surface is the
// target) ----

void GR_D3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                          float yUp, float zUp);
// Angle in degrees.
void GR_D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                             float yUp, float zUp, float angle, float aspect, float zNear, float zFar);
// A camera over the rectangle as 2D drawing sees it, rotated by angle.
void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// ---- World transform (angles in degrees) ----

void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float angle);
void GR_Transform_SetRotationY(float angle);
void GR_Transform_SetRotationZ(float angle);
// About (x, y, z) by -angle.
void GR_Transform_SetRotationAxis(float x, float y, float z, float angle);
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float angle);
void GR_Transform_AddRotationY(float angle);
void GR_Transform_AddRotationZ(float angle);
void GR_Transform_AddRotationAxis(float x, float y, float z, float angle);
// The point transformed by the world matrix, in place.
void GR_Transform_Vertex(float* x, float* y, float* z);

// ---- The transform stack: 51 world matrices ----

void GR_TransformStack_Clear();
bool GR_TransformStack_IsEmpty();
// False when full; else pushes a copy of the world matrix.
bool GR_TransformStack_Push();
// False when empty; else the world matrix becomes the top, which is removed.
bool GR_TransformStack_Pop();
// False when empty; else the world matrix becomes the top, which stays.
bool GR_TransformStack_Top();
// False when empty; else removes the top.
bool GR_TransformStack_Discard();

// ---- Matrices and the frustum ----

// matrix_build's matrix: scaled, rotated by -xrotation, -yrotation and
// -zrotation (degrees), translated; in single precision.
void Matrix_Build(float* out, float x, float y, float z, float xRotation, float yRotation, float zRotation,
                  float xScale, float yScale, float zScale);
// The six planes of view x projection, each divided by the length of its
// normal.
void GR_Frustum_Build();
// False when the sphere lies wholly outside one plane.
bool GR_Frustum_TestSphere(float x, float y, float z, float radius);
