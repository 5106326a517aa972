/*
 * Implements Box2D's b2Draw callbacks with the GR_ drawing functions, converting each coordinate
 * from metres to room units by dividing by the world's scale. CPhysicsWorld::DrawDebug maps the
 * runner's debug flags onto b2Draw bits, sets them on debugRender and runs the world's DebugDraw,
 * which calls back into these methods, then clears the flags again.
 */
#include "Physics/Physics_Debug.h"

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Physics/Physics_World.h"

namespace {

constexpr float kAxisLength = 0.4f;  // metres
constexpr u32 kAxisXColour = 0x0000FF;  // red
constexpr u32 kAxisYColour = 0xFF0000;  // blue

int Component(float c)
{
    // For example, 0.5 gives 128, and 1.0 gives 256, clamped to 255; negative values give 0.
    int v = (int)(c * 256.0f);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

u32 PhysicsDebug_Colour(const b2Color& colour)
{
    return GR_MakeColour(Component(colour.r), Component(colour.g), Component(colour.b));
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    GR_SetDrawColour(PhysicsDebug_Colour(colour));
    // Multiplying by the reciprocal of the scale converts metres to room units.
    const float k = 1.0f / world->scale;
    for (int i = 0; i < count; ++i) {
        const b2Vec2& p = v[i];
        // The modulo wraps the last vertex back to the first, closing the outline.
        const b2Vec2& q = v[(i + 1) % count];
        GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    GR_SetDrawColour(PhysicsDebug_Colour(colour));
    const float k = 1.0f / world->scale;
    // A fan from v[0]. For example, five vertices give triangles (0,1,2), (0,2,3) and (0,3,4);
    // fewer than three draws nothing.
    for (int i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(false, v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour)
{
    GR_SetDrawColour(PhysicsDebug_Colour(colour));
    const float k = 1.0f / world->scale;
    // The circle is drawn as the ellipse in its bounding box, with the same first argument as
    // DrawParticles; the solid forms pass false.
    GR_Draw_Ellipse(true, (c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k);
}

// The axis argument is ignored, so no radius line is drawn.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour)
{
    GR_SetDrawColour(PhysicsDebug_Colour(colour));
    const float k = 1.0f / world->scale;
    GR_Draw_Ellipse(false, (c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& colour)
{
    GR_SetDrawColour(PhysicsDebug_Colour(colour));
    const float k = 1.0f / world->scale;
    GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = 1.0f / world->scale;
    b2Vec2 o = xf.p;
    // Each axis runs 0.4 metres from the transform's origin before conversion to room units.
    b2Vec2 x = o + kAxisLength * xf.q.GetXAxis();
    b2Vec2 y = o + kAxisLength * xf.q.GetYAxis();
    GR_SetDrawColour(kAxisXColour);
    GR_Draw_Line(o.x * k, o.y * k, x.x * k, x.y * k);
    GR_SetDrawColour(kAxisYColour);
    GR_Draw_Line(o.x * k, o.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&)
{
    // The world's debug drawing asks for no points.
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const u8 (*colours)[4], int count)
{
    const float k = 1.0f / world->scale;
    for (int i = 0; i < count; ++i) {
        // The fourth colour component is not used.
        GR_SetDrawColour(GR_MakeColour(colours[i][0], colours[i][1], colours[i][2]));
        const b2Vec2& c = centres[i];
        GR_Draw_Ellipse(true, (c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k);
    }
}

// ---- The world's debug drawing ---------------------------------------------------------------

void CPhysicsWorld::DrawDebug(unsigned flags)
{
    uint32 bits = 0;
    // Each runner flag adds its matching b2Draw bit; no flags leave the bits at zero.
    if (flags & kDebugShapes) bits |= b2Draw::e_shapeBit;
    if (flags & kDebugJoints) bits |= b2Draw::e_jointBit;
    if (flags & kDebugCentresOfMass) bits |= b2Draw::e_centerOfMassBit;
    if (flags & kDebugBoundingBoxes) bits |= b2Draw::e_aabbBit;
    if (flags & kDebugCollisionPairs) bits |= b2Draw::e_pairBit;
    debugRender->SetFlags(bits);
    world->DebugDraw();
    // The bits are cleared afterwards, so they stay off outside DrawDebug.
    debugRender->SetFlags(0);
}
