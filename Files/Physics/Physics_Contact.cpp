/*
 * Gathers the contacts Box2D reports during a step into one record per fixture pair, decides which
 * fixtures may collide using the 32-bit bits in each fixture's data, and hands out category slots
 * to objects from the collision-pair list. Push goes through FindOrAdd, an open-addressing hash
 * index from the ordered fixture pair to a record. An index slot counts as live only when it
 * carries the current stamp, so Clear empties the whole index in constant time. After a step,
 * DispatchContacts pops the records last-first and sets currentContact so the collision-point
 * queries can answer during the events. ForgetFixture nulls pointers to a destroyed fixture in the
 * stored records and in the current record.
 */
#include "Physics/Physics_Contact.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Object/Events.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"

// ---- The contact records -------------------------------------------------------------------------

namespace {

// The index size is a power of two, so a bit mask replaces the modulo.
constexpr int kIndexStart = 64;

u32 PairHash(const b2Fixture* a, const b2Fixture* b)
{
    // Each pointer is multiplied by its own constant, and the high bits are then folded down,
    // because only the low bits survive the mask.
    u64 h = (u64)(uintptr_t)a * 0x9E3779B97F4A7C15ull ^ (u64)(uintptr_t)b * 0xC2B2AE3D27D4EB4Full;
    return (u32)(h ^ (h >> 29));
}

}  // namespace

PhysicsContactStack::PhysicsContactStack()
{
    m_index = (IndexSlot*)MEM_ALLOC((size_t)kIndexStart * sizeof(IndexSlot));
    m_indexMask = kIndexStart - 1;
}

PhysicsContactStack::~PhysicsContactStack()
{
    MEM_FREE(m_records);
    MEM_FREE(m_index);
}

void PhysicsContactStack::Clear()
{
    m_count = 0;
    // Advancing the stamp marks every index slot stale at once. Only when the stamp wraps to 0 is
    // the table zeroed and restarted at 1, so stamp 0 never marks a live slot.
    if (++m_stamp == 0) {
        // The stamps went round: every slot is emptied once.
        std::memset(m_index, 0, ((size_t)m_indexMask + 1) * sizeof(IndexSlot));
        m_stamp = 1;
    }
}

void PhysicsContactStack::GrowIndex()
{
    // Doubles the size and re-inserts only the live slots, using linear probing with the new mask.
    u32 size = (m_indexMask + 1) * 2;
    auto* index = (IndexSlot*)MEM_ALLOC((size_t)size * sizeof(IndexSlot));
    for (u32 i = 0; i <= m_indexMask; ++i) {
        const IndexSlot& s = m_index[i];
        if (s.stamp != m_stamp) continue;
        u32 at = PairHash(s.a, s.b) & (size - 1);
        while (index[at].stamp == m_stamp) at = (at + 1) & (size - 1);
        index[at] = s;
    }
    MEM_FREE(m_index);
    m_index = index;
    m_indexMask = size - 1;
}

int PhysicsContactStack::FindOrAdd(const b2Fixture* a, const b2Fixture* b, bool* added)
{
    // Ordering the pair by address makes (A, B) and (B, A) share one record.
    if (b < a) std::swap(a, b);
    u32 at = PairHash(a, b) & m_indexMask;
    // Probes until it reaches a slot with an old stamp. The load is kept under one half, so an
    // empty slot always exists and the loop ends.
    for (;; at = (at + 1) & m_indexMask) {
        IndexSlot& s = m_index[at];
        if (s.stamp != m_stamp) break;
        if (s.a == a && s.b == b) {
            *added = false;
            return s.record;
        }
    }
    if (m_count == m_capacity) {
        // Capacity grows 0, 10, 25, 47, and so on.
        int capacity = m_capacity + m_capacity / 2 + 10;
        auto* records = (PhysicsContact*)MEM_REALLOC(m_records, (size_t)capacity * sizeof(PhysicsContact));
        // On failure nothing is written to the index, and Push drops the contact.
        if (records == nullptr) return -1;
        m_records = records;
        m_capacity = capacity;
    }
    IndexSlot& s = m_index[at];
    s.a = a;
    s.b = b;
    s.record = m_count;
    s.stamp = m_stamp;
    *added = true;
    int record = m_count++;
    // For example, with 64 slots the mask is 63, so the 32nd record makes 64 > 63 and the index
    // grows to 128 slots.
    if ((u32)m_count * 2 > m_indexMask) GrowIndex();
    return record;
}

void PhysicsContactStack::Push(b2Contact* contact)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    bool added = false;
    int r = FindOrAdd(fa, fb, &added);
    if (r < 0) return;
    PhysicsContact& record = m_records[r];
    if (added) {
        record.manifoldCount = 0;
        // The fixtures are stored in the order the contact reports them, not in the index's
        // address order.
        record.fixtureA = fa;
        record.fixtureB = fb;
    } else if (record.manifoldCount >= kContactManifoldsMax) {
        WarningConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    b2WorldManifold world;
    // The points are zeroed first, so point entries beyond pointCount read as zero.
    world.normal.SetZero();
    world.points[0].SetZero();
    world.points[1].SetZero();
    contact->GetWorldManifold(&world);
    PhysicsWorldManifold& m = record.manifolds[record.manifoldCount++];
    // The count comes from the contact's local manifold and is 0 to 2.
    m.pointCount = contact->GetManifold()->pointCount;
    m.normalX = world.normal.x;
    m.normalY = world.normal.y;
    for (int i = 0; i < 2; ++i) {
        m.points[i][0] = world.points[i].x;
        m.points[i][1] = world.points[i].y;
    }
}

PhysicsContact* PhysicsContactStack::Pop()
{
    // Last in, first out. The record's memory is reused by later Push calls.
    return m_count > 0 ? &m_records[--m_count] : nullptr;
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture)
{
    // Records already popped are not reached here; CPhysicsWorld::ForgetFixture handles the
    // current record.
    for (int i = 0; i < m_count; ++i) {
        if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
        if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
    }
}

// ---- Listener and filter ----------------------------------------------------------------------

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    // Box2D does not call PostSolve for sensor contacts, so sensors are recorded here and every
    // other contact at PostSolve.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world->contacts.Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    // A pair can be solved more than once within a step; FindOrAdd merges each call into the
    // pair's record as one more manifold.
    world->contacts.Push(contact);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const PhysicsFixtureData* a = PhysicsFixture_Data(fixtureA);
    const PhysicsFixtureData* b = PhysicsFixture_Data(fixtureB);
    // A fixture without runner data never collides.
    if (a == nullptr || b == nullptr) return false;
    int16 groupA = fixtureA->GetFilterData().groupIndex;
    // Only fixture A's group is tested against B's. The same non-zero group decides alone:
    // positive collides, negative does not.
    if (groupA != 0 && groupA == fixtureB->GetFilterData().groupIndex) return groupA > 0;
    // For example, A with category 1 and mask 2 against B with category 2 and mask 1 collides; if
    // either mask lacks the other's bit, it does not.
    return (a->maskBits & b->categoryBits) != 0 && (a->categoryBits & b->maskBits) != 0;
}

// ---- Categories ------------------------------------------------------------------------------

namespace {

// The partners of an object in the collision pair list, in row order (an
// object paired with itself is its own partner).
void Partners(int objectIndex, std::vector<int>* out)
{
    const CollisionPair* rows = Object_CollisionPairs();
    int n = Object_CollisionPairCount();
    for (int i = 0; i < n; ++i) {
        // A row pairing the object with itself yields the object once for that row.
        int partner = rows[i].first == objectIndex ? rows[i].second : rows[i].second == objectIndex ? rows[i].first : -1;
        if (partner != -1) out->push_back(partner);
    }
}

int PartnerCount(int objectIndex)
{
    std::vector<int> partners;
    Partners(objectIndex, &partners);
    return (int)partners.size();
}

}  // namespace

int CPhysicsWorld::FindCategoryOwner(int objectIndex, int partnerCount)
{
    int current = objectIndex;
    // A chain of parents is never longer than the objects there are.
    for (int depth = 0; depth <= Object_Count(); ++depth) {
        const CObject* o = Object_Data(current);
        int parent = o != nullptr ? o->parentIndex : -1;
        // Climbs while the parent has the same number of partners, so descendants matching their
        // ancestor share its category slot.
        if (parent < 0 || !Object_Exists(parent) || PartnerCount(parent) != partnerCount) return current;
        current = parent;
    }
    return current;
}

int CPhysicsWorld::AssignCollisionCategory(int objectIndex)
{
    std::vector<int> partners;
    Partners(objectIndex, &partners);
    // An object with no partners gets no slot, and its fixtures get zero bits.
    if (partners.empty()) return -1;
    int owner = FindCategoryOwner(objectIndex, (int)partners.size());

    int slot = -1;
    // Reuses the slot the owner already holds before claiming a new one.
    for (int i = 0; i < kCategorySlots && slot < 0; ++i)
        if (slots[i].objectIndex == owner) slot = i;
    for (int i = 0; i < kCategorySlots && slot < 0; ++i) {
        if (slots[i].objectIndex != -1) continue;
        slot = i;
        // A new slot i gets category bit 1 << i and an empty mask.
        slots[i] = {owner, 1ull << i, 0};
        changedSlots |= 1u << i;
    }
    if (slot < 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      Object_Name(owner));
        ReportRuntimeError(text, false);
        return -1;
    }
    CollisionCategorySlot& own = slots[slot];
    // Each partner that already holds a slot gets this slot's bit in its mask, and this slot gets
    // the partner's bit. A slot is marked changed only when its mask actually gains a bit. A
    // self-partner adds its own bit to its own mask. A partner without a slot picks up these bits
    // when it is assigned later.
    for (int p : partners) {
        for (int j = 0; j < kCategorySlots; ++j) {
            if (slots[j].objectIndex != p) continue;
            if ((own.maskBits & slots[j].categoryBits) == 0) changedSlots |= 1u << slot;
            if ((slots[j].maskBits & own.categoryBits) == 0) changedSlots |= 1u << j;
            own.maskBits |= slots[j].categoryBits;
            slots[j].maskBits |= own.categoryBits;
        }
    }
    return slot;
}

void CPhysicsWorld::RefreshFilters()
{
    // Nothing to do when no slot's bits changed since the last refresh.
    if (changedSlots == 0) return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr || instance->physicsBody == nullptr) continue;
        int slot = instance->physicsBody->slot;
        if (slot < 0 || (changedSlots & (1u << slot)) == 0) continue;
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            PhysicsFixtureData* data = PhysicsFixture_Data(f);
            // Narrowed to 32 bits; with 32 slots, the category bits fit.
            data->categoryBits = (u32)slots[slot].categoryBits;
            data->maskBits = (u32)slots[slot].maskBits;
            // Refilter makes Box2D re-evaluate the fixture's contacts under the new bits.
            f->Refilter();
        }
    }
    changedSlots = 0;
}

// ---- Dispatch and the contact being dispatched ---------------------------------------------------

void CPhysicsWorld::DispatchContacts()
{
    // The destructor clears currentContact on every way out of the function.
    struct Current {
        explicit Current(CPhysicsWorld* w) : world(w) {}
        ~Current() { world->currentContact = nullptr; }
        CPhysicsWorld* world;
    } restore(this);
    while (PhysicsContact* record = contacts.Pop()) {
        // Records whose fixture was destroyed since the step are skipped.
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
        CInstance* a = PhysicsBody_Instance(record->fixtureA->GetBody());
        CInstance* b = PhysicsBody_Instance(record->fixtureB->GetBody());
        if (a == nullptr || b == nullptr) continue;
        currentContact = record;
        // Each instance gets the collision event, with the other instance and the other instance's
        // object index.
        PerformEventOnInstance(a, b, EVENT_COLLISION, b->objectIndex);
        PerformEventOnInstance(b, a, EVENT_COLLISION, a->objectIndex);
        currentContact = nullptr;
    }
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    contacts.ForgetFixture(fixture);
    if (currentContact == nullptr) return;
    if (currentContact->fixtureA == fixture) currentContact->fixtureA = nullptr;
    if (currentContact->fixtureB == fixture) currentContact->fixtureB = nullptr;
}

namespace {

bool Involves(const PhysicsContact* c, const CInstance* instance)
{
    if (c == nullptr || instance == nullptr) return false;
    return (c->fixtureA != nullptr && PhysicsBody_Instance(c->fixtureA->GetBody()) == instance) ||
           (c->fixtureB != nullptr && PhysicsBody_Instance(c->fixtureB->GetBody()) == instance);
}

// The manifold holding point index, and the point's place in it; null when
// none does.
const PhysicsWorldManifold* ManifoldOf(const PhysicsContact* c, int index, int* point)
{
    // Points are numbered across the manifolds in order. With manifolds of 2 and 1 points, index 2
    // is point 0 of manifold 1.
    int before = 0;
    for (int k = 0; k < c->manifoldCount; ++k) {
        const PhysicsWorldManifold& m = c->manifolds[k];
        if (index >= before && index < before + m.pointCount) {
            *point = index - before;
            return &m;
        }
        before += m.pointCount;
    }
    return nullptr;
}

}  // namespace

int CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    // Outside a dispatch, or for an instance not in the current contact, the count is 0.
    if (!Involves(currentContact, instance)) return 0;
    int n = 0;
    for (int k = 0; k < currentContact->manifoldCount; ++k) n += currentContact->manifolds[k].pointCount;
    return n;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int index, float* x, float* y) const
{
    int point = 0;
    const PhysicsWorldManifold* m = Involves(currentContact, instance) ? ManifoldOf(currentContact, index, &point) : nullptr;
    // Points are divided by the scale to return room units; the normal at 758 is a direction and
    // is left unscaled.
    if (m == nullptr) return false;
    *x = m->points[point][0] / scale;
    *y = m->points[point][1] / scale;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int index, float* x, float* y) const
{
    int point = 0;
    const PhysicsWorldManifold* m = Involves(currentContact, instance) ? ManifoldOf(currentContact, index, &point) : nullptr;
    if (m == nullptr) return false;
    *x = m->normalX;
    *y = m->normalY;
    return true;
}
