// Collision categories and contacts.
//
// Objects collide only where game code can react: each object that has a
// collision event with another (or itself) gets one of a world's 32
// category slots, a category bit and a mask of its partners' bits. Box2D's
// filter bits are 16-bit; the runner keeps 32-bit bits per fixture
// (PhysicsFixtureData) and decides pairs in its contact filter by the usual
// rule: the same non-zero group index collides when positive and never
// when negative, else both masks must accept the other's category.
//
// Contacts the library solves during a step (PostSolve; sensors at
// BeginContact) are recorded, merged per fixture pair (one record per pair
// and step holding up to 8 manifolds, found through an index, not a scan)
// and turned into collision events after the step, the last recorded pair
// first.
#pragma once

#include <box2d/box2d.h>

#include "Base/Types.h"

class CPhysicsWorld;

constexpr int kCategorySlots = 32;
constexpr int kContactManifoldsMax = 8;

struct CollisionCategorySlot {
    int objectIndex = -1;  // -1: free
    u64 categoryBits = 0;
    u64 maskBits = 0;
};

// One manifold of a contact in world terms (metres): its normal and points.
struct PhysicsWorldManifold {
    int pointCount;
    float normalX, normalY;
    float points[2][2];
};

// One touching fixture pair of one step, all its sub-steps together.
struct PhysicsContact {
    int manifoldCount;
    b2Fixture* fixtureA;  // null once the fixture is gone
    b2Fixture* fixtureB;
    PhysicsWorldManifold manifolds[kContactManifoldsMax];
};

// The records of one step and the index from fixture pair to record.
class PhysicsContactStack {
public:
    PhysicsContactStack();
    ~PhysicsContactStack();
    PhysicsContactStack(const PhysicsContactStack&) = delete;
    PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

    // Records a contact into its pair's record (a ninth manifold is dropped
    // with a warning).
    void Push(b2Contact* contact);
    // The last record, taken off (its memory stays valid until the next
    // Push), or null.
    PhysicsContact* Pop();
    // The records still held name the fixture no more.
    void ForgetFixture(const b2Fixture* fixture);
    // Empties the records and the index for the next step.
    void Clear();

    int Count() const { return m_count; }
    const PhysicsContact& Record(int i) const { return m_records[i]; }

private:
    struct IndexSlot {
        const b2Fixture* a;
        const b2Fixture* b;
        int record;
        u32 stamp;  // the step it belongs to; other stamps are empty
    };
    int FindOrAdd(const b2Fixture* a, const b2Fixture* b, bool* added);
    void GrowIndex();

    PhysicsContact* m_records = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    IndexSlot* m_index = nullptr;
    u32 m_indexMask = 0;
    u32 m_stamp = 1;
};

// The world's contact listener: records sensor contacts as they begin and
// every solved contact.
class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* owner) : world(owner) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    CPhysicsWorld* world;
};

// The contact filter of every world: the 32-bit rule above.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
