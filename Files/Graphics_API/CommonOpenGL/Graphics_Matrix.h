// The five matrices, the 2D view, the culling box and the clear.
//
// Matrices are 16 floats, row-major with row vectors: a point p becomes p x M,
// translation sits in elements 12, 13, 14. The five are stored one after the
// other (view, projection, world, world-view, world-view-projection; 320
// bytes) and uploaded as they are, untransposed, to tw_Matrices[5].
#pragma once

#include "Base/Types.h"

enum MatrixKind : int {
    MK_View = 0,
    MK_Projection = 1,
    MK_World = 2,
    MK_WorldView = 3,
    MK_WorldViewProjection = 4,
};

extern float g_Matrices[5][16];

void GR_Matrix_Get(int kind, float* out);
// Flushes, stores and recomputes the two products. Nothing before graphics
// initialisation.
void GR_Matrix_Set(int kind, const float* m);

// The view rectangle and what GR_SetView derived from it.
struct ViewState {
    float x, y, w, h, angle;
    int visibleLeft, visibleTop, visibleRight, visibleBottom;
    u8 projectionOrtho;      // 1 orthographic, 0 perspective
    float projectionNear;
    float projectionFar;
    int cullLeft, cullTop, cullRight, cullBottom;
    bool cullDirty;
};
extern ViewState g_View;

// The visible part of the room being drawn (the room's drawing sets it).
inline void GR_SetVisible(int left, int top, int right, int bottom)
{
    g_View.visibleLeft = left;
    g_View.visibleTop = top;
    g_View.visibleRight = right;
    g_View.visibleBottom = bottom;
}

void GR_SetView(float x, float y, float w, float h, float angle);
void GR_MarkViewBoundsDirty();
void GR_UpdateViewBounds();

// The quad-clear option (command line "-intel"): clears draw a full-screen
// quad instead of calling glClear.
extern bool g_QuadClear;

// flags bit 0 clears colour, bit 1 depth and stencil. Nothing before graphics
// initialisation.
void GR_D3D_Clear(u32 colour, int stencil, u32 flags, float depth);

// Matrix operations; angles in degrees unless stated.
void Matrix_Identity(float* out);
void Matrix_Multiply(float* out, const float* a, const float* b);
bool Matrix_Invert(float* m);
void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up);
void Matrix_BuildRotationAxis(float* out, float* axis, float angle);
void Matrix_BuildRotationX(float* out, float angle);
void Matrix_BuildRotationY(float* out, float angle);
void Matrix_BuildRotationZ(float* out, float angle);
void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float nearZ, float farZ);
void Matrix_BuildPerspective(float* out, float w, float h, float nearZ, float farZ);
void Matrix_BuildOrtho(float* out, float w, float h, float nearZ, float farZ);
