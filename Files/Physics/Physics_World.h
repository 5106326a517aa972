// CPhysicsWorld: the world of a room that uses physics (the room's
// physicsWorld, owned): a Box2D world, its scale between pixels and metres,
// its update speed and iterations, the 32 collision-category slots, the
// contact records of the step, the contact listener and the debug drawer.
//
// The motion stage of the game step calls Step instead of the ordinary
// motion: the path pass, then the library steps (update speed / room speed
// sub-steps of at most 1 / update speed each, so a frame simulates 1 / room
// speed seconds), the bodies' positions and angles written back into their
// instances, and the recorded contacts dispatched as collision events.
//
// The world's liquid particles (Physics_Particles.h) step inside each
// library sub-step; game code knows its particle groups by the slots of
// groupSlots.
#pragma once

#include <box2d/box2d.h>

#include <vector>

#include "Physics/Physics_Contact.h"
#include "Physics/Physics_Particles.h"

class CInstance;
class CSprite;
class IBuffer;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsObject;

// Built-in constants of physics_world_draw_debug (phy_debug_render_*).
enum PhysicsDebugFlag : unsigned {
    kDebugShapes = 1,
    kDebugJoints = 2,
    kDebugCentresOfMass = 4,
    kDebugBoundingBoxes = 8,
    kDebugOrientedBoxes = 16,   // nothing drawn
    kDebugCoreShapes = 32,      // nothing drawn
    kDebugCollisionPairs = 64,
};

// The shape the next particle group fills (metres): a circle about the
// origin, or a polygon of up to 8 points (a box is one).
struct ParticleGroupShape {
    enum Kind { None, Circle, Polygon } kind = None;
    float radius = 0;
    std::vector<b2Vec2> points;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(int updateSpeed, float scale);
    // A new world with another's update speed, iterations, scale and current
    // gravity; nothing else is copied.
    static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& other);
    // The bodies leave their instances (their joints' records go too), then
    // the library world is deleted.
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Unless both are 0, every dynamic body is woken.
    void SetGravity(float x, float y);
    // One game step of the world (see above). Room speed below 1: nothing.
    void Step(int roomSpeed, bool advancePaths);
    void StepPaths();
    // The library's sub-steps (contacts recorded) and the write-back, without
    // the path pass and the dispatch.
    void Simulate(int roomSpeed);

    // ---- Bodies (Physics_Bind.cpp) ----
    // Binds the definition to the instance: a new body on the first bind
    // (at the instance's position less the offset, rotated by its angle),
    // else another fixture on its body. The binding id, or -1.
    int BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY);
    // Destroys the object's body (the object itself is not deleted).
    void DestroyBody(CPhysicsObject* object);
    // a's fixtures placed at (x, y) metres and angle radians overlap b's?
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);

    // ---- Categories (Physics_Contact.cpp) ----
    int AssignCollisionCategory(int objectIndex);
    int FindCategoryOwner(int objectIndex, int partnerCount);
    // The fixtures of bodies whose slots changed take the slots' bits.
    void RefreshFilters();

    // ---- Contacts (Physics_Contact.cpp) ----
    void DispatchContacts();
    void ForgetFixture(const b2Fixture* fixture);
    // The contact being dispatched, when the instance is one of its two.
    int GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int index, float* x, float* y) const;

    // ---- Joints (Physics_Joint.cpp): the new joint's id, or -1 ----
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                        float maxLength, bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                            bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lower, float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                             bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY, float groundBX,
                          float groundBY, float localAX, float localAY, float localBX, float localBY, float ratio,
                          bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                         bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                         bool collide);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                        float frequency, float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                            float maxTorque, bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, b2Joint* joint1, b2Joint* joint2, float ratio);
    bool DeleteJoint(int id);

    // ---- Liquid particles (Physics_Liquid.cpp): room pixels, degrees and
    // colour words (red in the low byte) in, metres and radians kept ----
    int CreateParticle(u32 flags, float x, float y, float vx, float vy, u32 colour, float alpha, int category);
    void DeleteParticle(int index);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // At most the first 8 points; fewer than 3, or no area, delete nothing.
    void DeleteParticlesInPolygon(const b2Vec2* points, int count);
    void SetParticleFlags(int index, u32 flags);
    // Category 0: every particle.
    void SetParticleCategoryFlags(int category, u32 flags);
    // The group definition: every field but the shape.
    void BeginParticleGroup(u32 flags, u32 groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularSpeed, u32 colour, float alpha, float strength, int category);
    void SetParticleGroupCircle(float radius);
    // A half extent of 0 is 1 pixel.
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // The group the definition makes, in the first empty slot (the slots
    // grow 0, 1, 3, 6, 10, ...); its slot.
    int EndParticleGroup();
    void JoinParticleGroups(int to, int from);
    void DeleteParticleGroup(int slot);
    // The group in a slot; null for an invalid or empty slot.
    ParticleGroup* ParticleGroupAt(int slot) const;
    // Records of the particles first..end-1 (nothing unless 0 <= first <
    // count and first <= end <= count); the buffer's position stays.
    void WriteParticleData(IBuffer* buffer, u32 flags, int first, int end);
    void WriteParticleGroupData(int slot, IBuffer* buffer, u32 flags);

    // ---- Particle drawing (Physics_LiquidDraw.cpp) ----
    // One quad of the sprite's frame per particle whose flags are 0 or meet
    // the mask, of the category (0: any); nothing for a sub-image outside
    // the frames. Ext: one colour word for all, scaled and turned (radians).
    void DrawParticles(u32 mask, int category, CSprite* sprite, int subImage);
    void DrawParticlesExt(u32 mask, int category, CSprite* sprite, int subImage, u32 colour, float xScale,
                          float yScale, float angle, float alpha);
    bool ParticleSelected(int index, u32 mask, int category) const;

    // ---- Debug drawing (Physics_Debug.cpp) ----
    // The library draws what the phy_debug_render_* flags ask for.
    void DrawDebug(unsigned flags);

    PhysicsContactStack contacts;
    PhysicsContact* currentContact = nullptr;
    b2World* world;
    CPhysicsDebugRender* debugRender;
    CRunnerContactListener* listener;
    int updateSpeed;
    int iterations = 10;
    // A frame runs at most this many updates, and an update at most this
    // many solver iterations, whatever the game sets: beyond them a frame
    // would not end.
    static constexpr int kMaxUpdatesPerFrame = 1000;
    static constexpr int kMaxIterations = 1000;
    float scale;  // metres per pixel
    bool paused = false;
    CollisionCategorySlot slots[kCategorySlots];
    u32 changedSlots = 0;  // slots whose bits changed since the last filter refresh

    CLiquidParticles particles;
    ParticleGroupDef groupDef;
    ParticleGroupShape groupShape;
    std::vector<ParticleGroup*> groupSlots;  // null: empty

private:
    // Empties the slots of groups the particle system destroys by itself.
    void InitParticles();
    // A polygon of the points (pixels); false when they make none.
    bool MakeParticlePolygon(b2PolygonShape* polygon, const b2Vec2* points, int count) const;
    void DrawParticleQuads(u32 mask, int category, CSprite* sprite, int subImage, const u32* colour, float xScale,
                           float yScale, float angle);
    std::vector<int> drawScratch;
};

// The game model's world operations (Object/Object_Physics.h, installed by
// Engine_Wire).
struct PhysicsServices;
const PhysicsServices& PhysicsWorld_Services();
