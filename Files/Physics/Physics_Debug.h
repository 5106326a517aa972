// The debug drawer of a world: Box2D's drawing in room pixels through the
// graphics layer's lines, triangles and ellipses, each in the library's
// colour (the current alpha kept).
#pragma once

#include <box2d/box2d.h>

#include "Base/Types.h"

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* owner) : world(owner) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // Liquid particles: an outline circle each, in its colour (red in the
    // low byte of colours' words: red, green, blue, alpha bytes).
    void DrawParticles(const b2Vec2* centres, float radius, const u8 (*colours)[4], int count);

    CPhysicsWorld* world;
};

// The draw colour of a library colour: each component times 256, kept to
// 0..255.
u32 PhysicsDebug_Colour(const b2Color& colour);
