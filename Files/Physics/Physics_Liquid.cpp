// The world's liquid particles and particle groups as game code sees them:
// room pixels, degrees, colour words and the group slots.
#include <cmath>

#include "Base/MathHelpers.h"
#include "Buffer/IBuffer.h"
#include "Physics/Physics_Shapes.h"
#include "Physics/Physics_World.h"

namespace {

// Fields of a particle record, in the order they are written.
enum ParticleDataFlag : u32 {
    // Bit values for WriteParticleData's flags. A field is written only when its bit is set, and
    // bits combine: 2|8 writes x, y, then the colour word for each particle.
    kDataFlags = 1,
    kDataPosition = 2,
    kDataVelocity = 4,
    kDataColour = 8,
    kDataCategory = 16,
};

// Reads red from the low byte of the colour word, green from the next byte and blue from the
// third; the top byte is ignored. Alpha in 0..1 becomes alpha * 255, truncated, with only the low
// 8 bits kept: 1.0 gives 255, and 1.5 gives 382 & 0xFF = 126.
ParticleColour ColourOf(u32 colour, float alpha)
{
    ParticleColour c;
    c.r = (u8)(colour & 0xFF);
    c.g = (u8)((colour >> 8) & 0xFF);
    c.b = (u8)((colour >> 16) & 0xFF);
    c.a = (u8)(Math_TruncToInt64(alpha * 255.0) & 0xFF);
    return c;
}

// Every field goes through a real value first, integer fields such as flags and colour words
// included. The buffer type passed with it tells Write how to store it.
void WriteNumber(IBuffer* buffer, int type, double value)
{
    VMValue v{};
    Value_SetReal(&v, value);
    buffer->Write(type, &v);
}

}  // namespace

// Hooks the particle system's group-destroyed callback so that each slot still pointing at a
// destroyed group is set to null. ParticleGroupAt then returns null for that slot, and
// EndParticleGroup can reuse it.
void CPhysicsWorld::InitParticles()
{
    particles.groupDestroyed = [this](ParticleGroup* group) {
        for (ParticleGroup*& slot : groupSlots)
            if (slot == group) slot = nullptr;
    };
}

// ---- Particles ----------------------------------------------------------------------------------

int CPhysicsWorld::CreateParticle(u32 flags, float x, float y, float vx, float vy, u32 colour, float alpha,
                                  int category)
{
    ParticleDef def;
    def.flags = flags;
    // Position and velocity arrive in room pixels and are stored in metres. The category goes into
    // the particle's user data, where the category filters below read it back.
    def.position.Set(x * scale, y * scale);
    def.velocity.Set(vx * scale, vy * scale);
    def.colour = ColourOf(colour, alpha);
    def.userData = category;
    return particles.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int index)
{
    particles.DestroyParticle(index);
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius)
{
    b2CircleShape circle;
    // The radius is scaled to metres, and the circle is placed at the scaled centre with no
    // rotation.
    circle.m_radius = radius * scale;
    particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    // Taking absolute values lets negative half-extents still make a valid box.
    box.SetAsBox(std::fabs(halfWidth * scale), std::fabs(halfHeight * scale));
    particles.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int count)
{
    // Fewer than three points, or a hull without area, delete nothing.
    b2PolygonShape polygon;
    if (!MakeParticlePolygon(&polygon, points, count)) return;
    b2Transform identity;
    identity.SetIdentity();
    // MakeParticlePolygon has already scaled the points to world metres, so an identity transform
    // is enough.
    particles.DestroyParticlesInShape(polygon, identity);
}

bool CPhysicsWorld::MakeParticlePolygon(b2PolygonShape* polygon, const b2Vec2* points, int count) const
{
    // Points past the library's vertex limit are dropped, not merged. The clamp happens before the
    // three-point test.
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    if (count < 3) return false;
    b2Vec2 scaled[b2_maxPolygonVertices];
    // Scaled copies are made, so the caller's points are left unchanged.
    for (int i = 0; i < count; ++i) scaled[i] = scale * points[i];
    return PhysicsShapes_TrySetPolygon(polygon, scaled, count);
}

void CPhysicsWorld::SetParticleFlags(int index, u32 flags)
{
    // An index outside 0..Count()-1 changes nothing.
    if (index >= 0 && index < particles.Count()) particles.flags[index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int category, u32 flags)
{
    // Category 0 matches every particle; any other category matches only particles whose user data
    // equals it.
    for (int i = 0; i < particles.Count(); ++i)
        if (category == 0 || (s32)particles.userData[i] == category) particles.flags[i] = flags;
}

// ---- Groups -------------------------------------------------------------------------------------

void CPhysicsWorld::BeginParticleGroup(u32 flags, u32 groupFlags, float x, float y, float angle, float vx, float vy,
                                       float angularSpeed, u32 colour, float alpha, float strength, int category)
{
    // Stores the group definition that EndParticleGroup uses. The shape is chosen separately,
    // between this call and EndParticleGroup.
    groupDef.flags = flags;
    groupDef.groupFlags = groupFlags;
    groupDef.position.Set(x * scale, y * scale);
    // Game degrees become library radians with the sign flipped, as with image_angle: 90 gives
    // -pi/2.
    groupDef.angle = -angle * MATH_PI_F / 180.0f;
    groupDef.linearVelocity.Set(vx * scale, vy * scale);
    groupDef.angularVelocity = angularSpeed * MATH_PI_F / 180.0f;
    groupDef.colour = ColourOf(colour, alpha);
    groupDef.strength = strength;
    groupDef.destroyAutomatically = true;
    groupDef.userData = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius)
{
    groupShape.kind = ParticleGroupShape::Circle;
    // The radius is stored positive and in metres, and any leftover polygon points are dropped.
    groupShape.radius = std::fabs(radius * scale);
    groupShape.points.clear();
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight)
{
    // A zero half-extent is replaced by 1 pixel before scaling, so the box is never flat: (0, 5)
    // gives half-extents of 1 and 5 pixels. The corners lie in the group's local frame,
    // counter-clockwise in y-up terms.
    float hw = (halfWidth == 0 ? 1.0f : halfWidth) * scale;
    float hh = (halfHeight == 0 ? 1.0f : halfHeight) * scale;
    groupShape.kind = ParticleGroupShape::Polygon;
    groupShape.points = {b2Vec2(-hw, -hh), b2Vec2(hw, -hh), b2Vec2(hw, hh), b2Vec2(-hw, hh)};
}

void CPhysicsWorld::SetParticleGroupPolygon()
{
    // Starts an empty polygon, to be filled by AddParticleGroupPoint.
    groupShape.kind = ParticleGroupShape::Polygon;
    groupShape.points.clear();
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y)
{
    // A point is ignored unless a polygon shape is chosen, and once the library's vertex limit is
    // reached.
    if (groupShape.kind != ParticleGroupShape::Polygon || groupShape.points.size() >= b2_maxPolygonVertices) return;
    groupShape.points.emplace_back(x * scale, y * scale);
}

int CPhysicsWorld::EndParticleGroup()
{
    ParticleGroup* group;
    // The shape is built only now, from what the Set and Add calls stored. A group with no usable
    // shape is still created, with a null shape.
    if (groupShape.kind == ParticleGroupShape::Circle) {
        b2CircleShape circle;
        circle.m_radius = groupShape.radius;
        group = particles.CreateParticleGroup(groupDef, &circle);
    } else if (groupShape.kind == ParticleGroupShape::Polygon) {
        // The hull of the points; fewer than three, or no area: no particles.
        b2PolygonShape polygon;
        const int n = (int)groupShape.points.size();
        bool made = n >= 3 && PhysicsShapes_TrySetPolygon(&polygon, groupShape.points.data(), n);
        group = particles.CreateParticleGroup(groupDef, made ? &polygon : nullptr);
    } else {
        group = particles.CreateParticleGroup(groupDef, nullptr);
    }
    // Reuses the lowest free slot. A null group is stored too, which leaves its slot free for the
    // next group.
    for (size_t slot = 0; slot < groupSlots.size(); ++slot) {
        if (groupSlots[slot] == nullptr) {
            groupSlots[slot] = group;
            return (int)slot;
        }
    }
    size_t first = groupSlots.size();
    // The table grows by about half each time, new slots null: 0 to 1, 1 to 3, 3 to 6, 6 to 10.
    // The first new slot is the one returned.
    groupSlots.resize((3 * first + 3) / 2, nullptr);
    groupSlots[first] = group;
    return (int)first;
}

ParticleGroup* CPhysicsWorld::ParticleGroupAt(int slot) const
{
    // A slot outside the table gives null.
    return slot >= 0 && slot < (int)groupSlots.size() ? groupSlots[slot] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int to, int from)
{
    ParticleGroup* a = ParticleGroupAt(to);
    ParticleGroup* b = ParticleGroupAt(from);
    // Nothing happens for a missing group, or when both slots hold the same group.
    if (a == nullptr || b == nullptr || a == b) return;
    particles.JoinParticleGroups(a, b);
    // The from slot is cleared because its particles now belong to the group in the to slot.
    groupSlots[from] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int slot)
{
    ParticleGroup* group = ParticleGroupAt(slot);
    if (group == nullptr) return;
    // The slot is cleared here as soon as the group's particles are destroyed.
    particles.DestroyParticlesInGroup(group);
    groupSlots[slot] = nullptr;
}

// ---- Particle data ------------------------------------------------------------------------------

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, u32 flags, int first, int end)
{
    const int count = particles.Count();
    // The range is first..end-1 and must lie inside the particles. An empty range, first equal to
    // Count() (so also an empty system), and any out-of-range index all write nothing.
    if (first < 0 || first >= count || end < first || end > count) return;
    const int at = buffer->Position();
    const float inverse = 1.0f / scale;
    for (int i = first; i < end; ++i) {
        if (flags & kDataFlags) WriteNumber(buffer, eBufferType_U32, particles.flags[i]);
        if (flags & kDataPosition) {
            WriteNumber(buffer, eBufferType_F32, particles.positions[i].x * inverse);
            WriteNumber(buffer, eBufferType_F32, particles.positions[i].y * inverse);
        }
        if (flags & kDataVelocity) {
            WriteNumber(buffer, eBufferType_F32, particles.velocities[i].x * inverse);
            WriteNumber(buffer, eBufferType_F32, particles.velocities[i].y * inverse);
        }
        if (flags & kDataColour) {
            const ParticleColour& c = particles.colours[i];
            // Written as alpha, red, green, blue from the top byte down, which is the reverse of
            // the red-low word ColourOf reads. Opaque red gives 0xFFFF0000.
            WriteNumber(buffer, eBufferType_U32, ((u32)c.a << 24) | ((u32)c.r << 16) | ((u32)c.g << 8) | c.b);
        }
        if (flags & kDataCategory) WriteNumber(buffer, eBufferType_S32, (s32)particles.userData[i]);
    }
    // The buffer position goes back to where writing began, so the caller reads the records from
    // there.
    buffer->Seek(0, at);
}

void CPhysicsWorld::WriteParticleGroupData(int slot, IBuffer* buffer, u32 flags)
{
    const ParticleGroup* group = ParticleGroupAt(slot);
    // The group's particles are contiguous, starting at group->first.
    if (group != nullptr) WriteParticleData(buffer, flags, group->first, group->first + group->Count());
}
