/*
 * Holds five 4x4 row-major matrices in g_Matrices, used with row vectors, so translation sits in
 * elements 12..14. GR_Matrix_Set replaces one matrix, flushes queued vertices first, recomputes
 * WorldView = World·View and the full product with Projection, and uploads all five to the current
 * user shader. GR_SetView builds the view and projection from a room rectangle and angle and
 * records the visible box. GR_UpdateViewBounds later maps that box through the inverse world
 * matrix into cull bounds, but only while it is marked dirty. GR_D3D_Clear clears either with
 * glClear under forced write masks, or, when g_QuadClear is set, by drawing a quad with identity
 * matrices.
 */
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "host/HostGL.h"

float g_Matrices[5][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};
ViewState g_View = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1.0f, 32000.0f, 0, 0, 0, 0, true};
// While false, GR_D3D_Clear takes the glClear path.
bool g_QuadClear = false;

namespace {

constexpr float kDegToRad = 0.017453292f;

// Truncates toward zero, saturating at the int range.
int TruncToInt(float v)
{
    // The negated test also catches NaN, which becomes 0. Values at or below -2^31 give INT32_MIN,
    // and 3.7 or -3.7 truncate to 3 or -3.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return (int)v;
}

void Normalise(float* v)
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void Cross(float* out, const float* a, const float* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Zero(float* out)
{
    std::memset(out, 0, 16 * sizeof(float));
}

}  // namespace

// ---- Matrix operations ----

void Matrix_Identity(float* out)
{
    Zero(out);
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void Matrix_Multiply(float* out, const float* a, const float* b)
{
    // Writing into a temporary first lets out be the same array as a or b.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

// Builds the adjugate from cofactors and divides by the determinant taken along the first row.
// Only an exact zero determinant returns false, and then m is left unchanged.
bool Matrix_Invert(float* m)
{
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
    return true;
}

void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up)
{
    // The forward axis points from eye to target. Then right = up × forward and the true up =
    // forward × right. The axes go into the columns, and the translation row holds the negated dot
    // products with the eye.
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    Cross(x, u, z);
    Normalise(x);
    float y[3];
    Cross(y, z, x);
    Normalise(y);
    out[0] = x[0]; out[1] = y[0]; out[2] = z[0]; out[3] = 0.0f;
    out[4] = x[1]; out[5] = y[1]; out[6] = z[1]; out[7] = 0.0f;
    out[8] = x[2]; out[9] = y[2]; out[10] = z[2]; out[11] = 0.0f;
    out[12] = -Dot(x, eye); out[13] = -Dot(y, eye); out[14] = -Dot(z, eye); out[15] = 1.0f;
}

void Matrix_BuildRotationAxis(float* out, float* axis, float angle)
{
    // The caller's axis array is normalised in place. The angle is in degrees.
    Normalise(axis);
    float a = angle * kDegToRad;
    float s = std::sin(a), c = std::cos(a), t = 1.0f - c;
    float x = axis[0], y = axis[1], z = axis[2];
    out[0] = c + t * x * x;     out[1] = t * x * y + s * z; out[2] = t * x * z - s * y;  out[3] = 0.0f;
    out[4] = t * x * y - s * z; out[5] = c + t * y * y;     out[6] = t * y * z + s * x;  out[7] = 0.0f;
    out[8] = t * x * z + s * y; out[9] = t * y * z - s * x; out[10] = c + t * z * z;     out[11] = 0.0f;
    out[12] = 0.0f;             out[13] = 0.0f;             out[14] = 0.0f;              out[15] = 1.0f;
}

// For the x axis, the sine terms sit opposite to Matrix_BuildRotationAxis with axis (1, 0, 0), so
// the same angle turns the other way. The Y and Z builders follow the same pattern.
void Matrix_BuildRotationX(float* out, float angle)
{
    float a = angle * kDegToRad;
    Matrix_Identity(out);
    out[5] = std::cos(a);
    out[6] = -std::sin(a);
    out[9] = std::sin(a);
    out[10] = std::cos(a);
}

void Matrix_BuildRotationY(float* out, float angle)
{
    float a = angle * kDegToRad;
    Matrix_Identity(out);
    out[0] = std::cos(a);
    out[2] = std::sin(a);
    out[8] = -std::sin(a);
    out[10] = std::cos(a);
}

void Matrix_BuildRotationZ(float* out, float angle)
{
    float a = angle * kDegToRad;
    Matrix_Identity(out);
    out[0] = std::cos(a);
    out[1] = -std::sin(a);
    out[4] = std::sin(a);
    out[5] = std::cos(a);
}

void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float nearZ, float farZ)
{
    // Depth maps near to 0 and far to 1, with w taken from z. With near 1 and far 32000, z = 1
    // gives 0 and z = 32000 gives 1.
    float y = 1.0f / std::tan(fovRadians * 0.5f);
    Zero(out);
    out[0] = y / aspect;
    out[5] = y;
    out[10] = farZ / (farZ - nearZ);
    out[11] = 1.0f;
    out[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_BuildPerspective(float* out, float w, float h, float nearZ, float farZ)
{
    Zero(out);
    // w and h are the view's width and height at the near plane.
    out[0] = 2.0f * nearZ / w;
    out[5] = 2.0f * nearZ / h;
    out[10] = farZ / (farZ - nearZ);
    out[11] = 1.0f;
    out[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_BuildOrtho(float* out, float w, float h, float nearZ, float farZ)
{
    Zero(out);
    out[0] = 2.0f / w;
    out[5] = 2.0f / h;
    // With no x or y offset the box is centred on the origin. z = near maps to 0 and z = far maps
    // to 1.
    out[10] = 1.0f / (farZ - nearZ);
    out[14] = nearZ / (nearZ - farZ);
    out[15] = 1.0f;
}

// ---- The five matrices ----

void GR_Matrix_Get(int kind, float* out)
{
    // Kinds outside 0..4 leave out untouched.
    if (kind < 0 || kind > 4) return;
    std::memcpy(out, g_Matrices[kind], sizeof g_Matrices[kind]);
}

void GR_Matrix_Set(int kind, const float* m)
{
    // Ignored until the device is initialised. The flush draws queued vertices under the old
    // matrices before they change.
    if (!g_GraphicsDevice.initialised || kind < 0 || kind > 4) return;
    Graphics::Flush();
    std::memcpy(g_Matrices[kind], m, sizeof g_Matrices[kind]);
    // Both products are recomputed whichever kind was set.
    Matrix_Multiply(g_Matrices[MK_WorldView], g_Matrices[MK_World], g_Matrices[MK_View]);
    Matrix_Multiply(g_Matrices[MK_WorldViewProjection], g_Matrices[MK_WorldView], g_Matrices[MK_Projection]);
    if (kind == MK_View || kind == MK_World) GR_Light_UpdateTransforms();
    if (kind == MK_Projection) GR_RenderState_ApplyGL(RS_CullMode, (u32)g_GLApplied.cullMode);
    const ShaderProgram* user = Shader_GetProgram(Shader_CurrentProgram());
    // The five matrices go to the current user program as one array. glUseProgram leaves that
    // program bound.
    if (user != nullptr && user->uniformLocations[SU_Matrices] >= 0) {
        glUseProgram(user->program);
        ShaderProgram_UniformMatrixFV((u32)user->uniformLocations[SU_Matrices], 4, 5, &g_Matrices[0][0]);
    }
}

// ---- View ----

void GR_SetView(float x, float y, float w, float h, float angle)
{
    ViewState& v = g_View;
    v.x = x;
    v.y = y;
    v.w = w;
    v.h = h;
    v.angle = angle;
    float a = angle * kDegToRad;
    // Unrotated, the box grows by 0.999 on each side and is then truncated. With x = 0 and w = 640
    // this gives left 0 and right 640, while x = 10.5 gives left 9.
    if (std::fabs(angle) < 0.001f) {
        v.visibleLeft = TruncToInt(x - 0.999f);
        v.visibleTop = TruncToInt(y - 0.999f);
        v.visibleRight = TruncToInt(x + w + 0.999f);
        v.visibleBottom = TruncToInt(y + h + 0.999f);
    } else {
        // Rotated, the box is the bounding box of the turned rectangle around its centre. At 90°
        // with w = 640 and h = 480, it gives bw = 480 and bh = 640, so left = x+80, right = x+560,
        // top = y-80 and bottom = y+560.
        float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
        float bw = c * w + s * h;
        float bh = s * w + c * h;
        v.visibleLeft = TruncToInt(x + (w - bw) * 0.5f);
        v.visibleRight = TruncToInt(x + (w + bw) * 0.5f);
        v.visibleTop = TruncToInt(y + (h - bh) * 0.5f);
        v.visibleBottom = TruncToInt(y + (h + bh) * 0.5f);
    }
    float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // The up vector is turned by -angle, so angle 0 gives (0, 1, 0).
    float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
    float target[3] = {cx, cy, 0.0f};
    float flip = (float)g_RenderTargetFlip;
    float view[16], projection[16];
    if (GR_Is3DMode() && GR_GetPerspective()) {
        // The eye sits w behind the centre, and the near-plane size is 1 by h/w times the flip. At
        // distance w, x from -w/2 to w/2 then spans clip -1..1, so the rectangle fills the view at
        // z = 0.
        float eye[3] = {cx, cy, -w};
        Matrix_BuildLookAt(view, eye, target, up);
        v.projectionOrtho = 0;
        v.projectionNear = 1.0f;
        v.projectionFar = 32000.0f;
        Matrix_BuildPerspective(projection, 1.0f, (h / w) * flip, 1.0f, 32000.0f);
    } else {
        // At z = 0 the eye distance is 16000, which maps to a depth of about 0.5 within the
        // 1..32000 range.
        float eye[3] = {cx, cy, -16000.0f};
        Matrix_BuildLookAt(view, eye, target, up);
        v.projectionOrtho = 1;
        v.projectionNear = 1.0f;
        v.projectionFar = 32000.0f;
        // In 2D the height is negated, which reverses the sign of the y scale compared with 3D.
        float hh = GR_Is3DMode() ? flip * h : -(flip * h);
        Matrix_BuildOrtho(projection, w, hh, 1.0f, 32000.0f);
    }
    // Each of the two calls recomputes the products and uploads the matrices.
    GR_Matrix_Set(MK_View, view);
    GR_Matrix_Set(MK_Projection, projection);
}

void GR_MarkViewBoundsDirty()
{
    g_View.cullDirty = true;
}

void GR_UpdateViewBounds()
{
    ViewState& v = g_View;
    // Only the four corners' x and y terms go through the inverse world matrix. The bounds are the
    // minimum and maximum of the mapped corners, and corner 0 seeds them.
    if (!v.cullDirty) return;
    float m[16];
    std::memcpy(m, g_Matrices[MK_World], sizeof m);
    Matrix_Invert(m);
    const float corners[4][2] = {
        {(float)v.visibleLeft, (float)v.visibleTop},
        {(float)v.visibleRight, (float)v.visibleTop},
        {(float)v.visibleRight, (float)v.visibleBottom},
        {(float)v.visibleLeft, (float)v.visibleBottom},
    };
    for (int i = 0; i < 4; ++i) {
        int px = TruncToInt(m[12] + corners[i][0] * m[0] + corners[i][1] * m[4]);
        int py = TruncToInt(m[13] + corners[i][0] * m[1] + corners[i][1] * m[5]);
        if (i == 0 || px < v.cullLeft) v.cullLeft = px;
        if (i == 0 || px > v.cullRight) v.cullRight = px;
        if (i == 0 || py < v.cullTop) v.cullTop = py;
        if (i == 0 || py > v.cullBottom) v.cullBottom = py;
    }
    v.cullDirty = false;
}

// ---- Clear ----

namespace {

void SetMatrixForClear(int kind, const float* m)
{
    GR_Matrix_Set(kind, m);
    // Every matrix swap during the quad clear can change the cull box, so the box is marked dirty
    // each time.
    GR_MarkViewBoundsDirty();
}

void ClearWithQuad(u32 colour, u32 flags, float depth)
{
    float view[16], projection[16], world[16], identity[16];
    std::memcpy(view, g_Matrices[MK_View], sizeof view);
    std::memcpy(projection, g_Matrices[MK_Projection], sizeof projection);
    std::memcpy(world, g_Matrices[MK_World], sizeof world);
    // Saves the matrices, render states and shader, and clears with no shader selected. Colour
    // writes follow flag bit 1 and depth writes follow bit 2.
    g_RenderStates.Save();
    Shader* shader = Shader_GetCurrent();
    Shader_Select(nullptr);

    GR_RenderState_Set(RS_DepthTest, 0);
    GR_RenderState_Set(RS_AlphaBlend, 0);
    GR_RenderState_Set(RS_AlphaTest, 0);
    GR_RenderState_Set(RS_Lighting, 0);
    GR_RenderState_Set(RS_CullMode, 0);
    GR_RenderState_Set(RS_ColourWriteMask, (flags & 1) ? 0xF : 0);
    GR_RenderState_Set(RS_DepthWrite, (flags & 2) ? 1 : 0);
    Matrix_Identity(identity);
    // Identity matrices make the corners below land directly in clip space.
    SetMatrixForClear(MK_World, identity);
    SetMatrixForClear(MK_View, identity);
    SetMatrixForClear(MK_Projection, identity);

    ColourVertex* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleStrip, nullptr, kFormatColour, 4);
    // Strip order (-1,-1), (-1,1), (1,-1), (1,1) forms two triangles covering the whole clip
    // square at the given depth.
    static const float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], depth, colour};
    // The flush must come before the restore, so the quad draws under the clear states.
    Graphics::Flush();

    g_RenderStates.Restore();
    SetMatrixForClear(MK_World, world);
    SetMatrixForClear(MK_View, view);
    SetMatrixForClear(MK_Projection, projection);
    Shader_Select(shader);
}

}  // namespace

void GR_D3D_Clear(u32 colour, int stencil, u32 flags, float depth)
{
    // Flag bit 1 clears colour, and bit 2 clears depth and stencil. Zero flags do nothing.
    if (!g_GraphicsDevice.initialised || flags == 0) return;
    if (g_QuadClear) {
        ClearWithQuad(colour, flags, depth);
        return;
    }
    // Vertices collected before the clear are drawn first, under their states.
    Graphics::Flush();
    g_RenderStates.Save();
    // glClear honours the colour, depth and stencil write masks, so those are forced fully open
    // for the clear.
    GR_RenderState_Set(RS_ColourWriteMask, 0xF);
    GR_RenderState_Set(RS_AlphaBlend, 0);
    GR_RenderState_Set(RS_StencilWriteMask, 0xFFFFFFFFu);
    GR_RenderState_Set(RS_DepthWrite, 1);
    GR_RenderState_Set(RS_StencilEnable, 1);
    GLbitfield mask = 0;
    if (flags & 1) {
        // Red is the low byte and alpha the top byte: 0x80FF0000 clears to about (0, 0, 1, 0.502).
        glClearColor((float)(colour & 0xFF) / 255.0f, (float)((colour >> 8) & 0xFF) / 255.0f,
                     (float)((colour >> 16) & 0xFF) / 255.0f, (float)(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2) {
        // Depth 1 and stencil 0 are what a target's buffers are made with.
        if (stencil != 0) GR_NeedDepthStencil();
        glClearDepthf(1.0f);
        glClearStencil(stencil);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    // Pushes the forced states to GL before glClear reads them.
    g_RenderStates.Apply();
    HostGL_ClearingDepthStencil(mask);
    GR_Timing_Mark(0xFF808080u, "Clear");
    glClear(mask);
    GR_Timing_EndMarker();
    // Brings back the states that were in effect before the clear.
    g_RenderStates.Restore();
}
