/*
 * Manages instance records: where their memory comes from, how they join and leave object lists,
 * and how they save and load. Records come from large mapped regions and a free list of returned
 * records. Changes of object, depth and activation wait in g_Object's queues; each queue marks its
 * members with a bit in the instance's queued field, and Destroy takes the instance out of every
 * queue. Setters that move or reshape an instance set bboxDirty, and Compute_BoundingBox clears
 * it. Speed and direction are kept in step with hspeed and vspeed. Deserialise reads the whole
 * fixed record before it changes any field.
 */
#include "Object/Instance_Class.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Physics.h"
#include "Object/Object_Seams.h"
#include "Object/Object_Room.h"
#include "Code/VariableList.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only under the address sanitizer; it gates registering regions as roots for the leak
// checker.
#define TW_INSTANCE_ASAN 1
#endif

namespace {

// Degrees to radians with pi as the single-precision constant.
constexpr double kPi = (double)3.1415927f;
constexpr double kDegToRad = kPi / 180.0;

}  // namespace

// Rounds to the nearest whole number when within 0.0001 of it. With the single-precision pi,
// direction 90 and speed 5 give cos ≈ -4.37e-8 and 5·cos ≈ -2.2e-7, which becomes 0.
float Motion_Snap(double value)
{
    double whole = (double)std::lrint(value);
    return (float)(std::fabs(value - whole) < 0.0001 ? whole : value);
}

// ---- Queues ----------------------------------------------------------------------

void InstanceQueue::AddOnce(CInstance* inst)
{
    // The instance's queued bit is what marks it as a member. Capacity grows 0→16→32→64. When the
    // realloc fails, the instance is left unqueued and its bit stays clear.
    if (Contains(inst)) return;
    if (count == capacity) {
        int grown = capacity == 0 ? 16 : capacity * 2;
        auto* p = (CInstance**)MEM_REALLOC(items, (size_t)grown * sizeof(CInstance*));
        if (p == nullptr) return;
        items = p;
        capacity = grown;
    }
    items[count++] = inst;
    inst->queued |= bit;
}

void InstanceQueue::Remove(CInstance* inst)
{
    if (!Contains(inst)) return;
    inst->queued &= (u8)~bit;
    // Compacts in place and keeps the order of the other members.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (items[i] != inst) items[kept++] = items[i];
    count = kept;
}

void InstanceQueue::Clear()
{
    // Clears each member's bit so it can be queued again; the storage is kept for reuse.
    for (int i = 0; i < count; ++i) items[i]->queued &= (u8)~bit;
    count = 0;
}

// With capacity 0, the next AddOnce starts again with a fresh block of 16.
void InstanceQueue::Free()
{
    Clear();
    MEM_FREE(items);
    items = nullptr;
    capacity = 0;
}

void InstanceIdMap_DeleteAll()
{
    // Collect first: deleting an instance does not touch the map, but keep
    // the walk independent of that.
    int n = g_Object.idMap.Count();
    // Asks for at least one pointer so that an empty map still gets a block; k counts only the
    // pointers actually stored.
    auto** all = (CInstance**)MEM_ALLOC_RAW((size_t)(n > 0 ? n : 1) * sizeof(CInstance*));
    int k = 0;
    g_Object.idMap.ForEach([&](int, CInstance* inst) {
        if (all != nullptr) all[k++] = inst;
    });
    // The map is emptied before the deletes, so no entry names a freed record while they run.
    g_Object.idMap.Clear();
    for (int i = 0; i < k; ++i) delete all[i];
    MEM_FREE(all);
}

// ---- Storage -----------------------------------------------------------------------
//
// Instance records come from regions of 2 MB that the system may back with
// huge pages: the first touch of a page costs about as much as making a few
// instances, and games make thousands. A freed record waits for the next
// one; the regions stay for the process. Under the address sanitizer a
// record not handed out is poisoned (but for the link of the freed ones) and
// the regions are roots for the leak checker.

namespace {

// Each record takes sizeof(CInstance) rounded up to a multiple of 64. For example, 1000 bytes
// becomes 1024, so one 2 MB region holds 2097152 / 1024 = 2048 records.
constexpr size_t kRegionBytes = (size_t)2 << 20;
constexpr size_t kRecordBytes = (sizeof(CInstance) + 63) / 64 * 64;

struct InstanceStorage {
    std::mutex lock;
    // Freed records form a last-in, first-out list.
    void* freed = nullptr;  // linked through their first word
    u8* next = nullptr;     // the current region's untouched part
    u8* end = nullptr;
};
InstanceStorage g_instanceStorage;

// A region of one huge page; null when the system has no memory.
u8* NewRegion()
{
    void* start = MemoryManager::MapHugePages(kRegionBytes);
    if (start == nullptr) return nullptr;
#ifdef TW_INSTANCE_ASAN
    __lsan_register_root_region(start, kRegionBytes);
#endif
    // The whole region starts poisoned; operator new unpoisons one record at a time as it hands it
    // out.
    MemoryManager::Poison(start, kRegionBytes);
    return (u8*)start;
}

}  // namespace

void* CInstance::operator new(size_t size)
{
    // A request larger than one record goes to the global allocator, and operator delete sends it
    // back there by the same size test.
    if (size > kRecordBytes) return ::operator new(size);
    InstanceStorage& st = g_instanceStorage;
    std::lock_guard<std::mutex> hold(st.lock);
    // The most recently freed record is reused first; its first word holds the link to the next
    // one.
    void* p = st.freed;
    if (p != nullptr) {
        MemoryManager::Unpoison(p, kRecordBytes);
        st.freed = *(void**)p;
        return p;
    }
    // When the rest of the region is smaller than one record, that tail is left unused and a new
    // region is mapped. bad_alloc is thrown when no region can be had.
    if (st.next == nullptr || (size_t)(st.end - st.next) < kRecordBytes) {
        u8* region = NewRegion();
        if (region == nullptr) throw std::bad_alloc();
        st.next = region;
        st.end = region + kRegionBytes;
    }
    p = st.next;
    st.next += kRecordBytes;
    MemoryManager::Unpoison(p, kRecordBytes);
    return p;
}

void CInstance::operator delete(void* p, size_t size)
{
    if (p == nullptr) return;
    if (size > kRecordBytes) return ::operator delete(p);
    InstanceStorage& st = g_instanceStorage;
    std::lock_guard<std::mutex> hold(st.lock);
    *(void**)p = st.freed;
    st.freed = p;
    MemoryManager::Poison((u8*)p + sizeof(void*), kRecordBytes - sizeof(void*));
}

// ---- Construction ------------------------------------------------------------------

CInstance::CInstance()
{
    // Alarms start at -1, and the instance is stamped with the current event pass counter.
    variables = &ownVariables;
    objectIndex = -1;
    for (int& a : alarms) a = -1;
    creationStamp = g_Object.eventPassCounter;
}

CInstance::CInstance(int instanceId, int index, bool addToLists, float px, float py)
{
    variables = &ownVariables;
    for (int& a : alarms) a = -1;
    creationStamp = g_Object.eventPassCounter;
    id = instanceId;
    x = xstart = xprevious = px;
    y = ystart = yprevious = py;
    // Called last, after the position is set; SetObject applies the object's defaults through
    // TakeObjectDefaults.
    SetObject(index, addToLists);
}

CInstance::~CInstance()
{
    // Destroy sets listNodes, variables, skeleton and physicsBody to null after releasing them.
    Destroy();
}

void CInstance::Destroy()
{
    LeaveObjectLists();
    DeletePhysicsBody();
    ownVariables.Clear();
    variables = nullptr;
    SkeletonInstance_Delete(skeleton);
    skeleton = nullptr;
    // No queue may keep a freed instance.
    if (queued != 0) {
        g_Object.pendingObjectChanges.Remove(this);
        g_Object.pendingDepthChanges.Remove(this);
        g_Object.pendingActivations.Remove(this);
    }
}

// ---- Object --------------------------------------------------------------------------

void CInstance::LeaveObjectLists()
{
    // The next node is read before Unlink, so the walk does not depend on the node after it is
    // unlinked.
    for (ObjectInstanceNode* node = listNodes; node != nullptr;) {
        ObjectInstanceNode* next = node->instanceNext;
        node->list->Unlink(node);
        node = next;
    }
    listNodes = nullptr;
}

void CInstance::TakeObjectDefaults()
{
    maskIndex = object->maskIndex;
    depth = (float)object->depth;
    solid = object->IsSolid();
    visible = object->IsVisible();
    persistent = object->IsPersistent();
    SetSpriteIndex(object->spriteIndex);
}

void CInstance::SetObject(int index, bool addToLists)
{
    LeaveObjectLists();
    // An index of -1 is stored as 0, but Object_Data is still asked for -1. When no object is
    // found, it returns without defaults and without marking the box.
    objectIndex = index == -1 ? 0 : index;
    object = Object_Data(index);
    if (object == nullptr) return;
    if (addToLists) object->AddInstance(this);
    TakeObjectDefaults();
    bboxDirty = true;
}

void CInstance::RejoinObjectLists()
{
    // Rebinds the object from objectIndex and joins its list; unlike SetObject, it applies no
    // defaults.
    object = Object_Data(objectIndex);
    if (object != nullptr) object->AddInstance(this);
}

void CInstance::ChangeObject(int index)
{
    // The list change is deferred to ApplyObjectChange. previousObject is set only once, so A→B→C
    // before the queue runs removes the instance from A and adds it to C. With an unknown index
    // the instance stays queued with a null object.
    g_Object.pendingObjectChanges.AddOnce(this);
    objectIndex = index;
    if (previousObject == nullptr) previousObject = object;
    object = Object_Data(index);
    if (object == nullptr) return;
    TakeObjectDefaults();
    g_Object.pendingDepthChanges.AddOnce(this);
    DeletePhysicsBody();
    if (object->physics.uses) CreatePhysicsBody(g_Object.room);
    bboxDirty = true;
}

void CInstance::ApplyObjectChange()
{
    if (previousObject != nullptr) {
        previousObject->RemoveInstance(this);
        previousObject = nullptr;
    }
    // This runs after leaving the old list, so a deactivated instance ends up in no object list.
    if (deactivated) return;  // deactivated instances stay out of the lists
    if (object != nullptr) object->AddInstance(this);
    if (g_Object.room != nullptr) {
        // Unlinking and then inserting places the instance again in the room's active order.
        g_Object.room->UnlinkActive(this);
        g_Object.room->InsertActive(this);
    }
}

void CInstance::CopyFrom(const CInstance* s, bool addToLists)
{
    // Queue bits, physics body and creation stamp are not copied; they keep this instance's
    // values. The object is rebound from the source's index.
    LeaveObjectLists();
    skipCreate = false;
    id = s->id;
    spriteIndex = s->spriteIndex;
    imageIndex = s->imageIndex;
    imageSpeed = s->imageSpeed;
    imageXScale = s->imageXScale;
    imageYScale = s->imageYScale;
    imageAngle = s->imageAngle;
    imageAlpha = s->imageAlpha;
    imageBlend = s->imageBlend;
    maskIndex = s->maskIndex;
    depth = s->depth;
    preciseMask = s->preciseMask;
    x = s->x;
    y = s->y;
    xstart = s->xstart;
    ystart = s->ystart;
    xprevious = s->xprevious;
    yprevious = s->yprevious;
    direction = s->direction;
    speed = s->speed;
    friction = s->friction;
    gravityDirection = s->gravityDirection;
    gravity = s->gravity;
    hspeed = s->hspeed;
    vspeed = s->vspeed;
    bboxDirty = s->bboxDirty;
    bboxLeft = s->bboxLeft;
    bboxTop = s->bboxTop;
    bboxRight = s->bboxRight;
    bboxBottom = s->bboxBottom;
    visible = s->visible;
    solid = s->solid;
    persistent = s->persistent;
    objectIndex = s->objectIndex;
    object = Object_Data(s->objectIndex);
    if (object != nullptr && addToLists) object->AddInstance(this);
    std::memcpy(alarms, s->alarms, sizeof alarms);
    // Points at its own list before copying, so the copy never writes into the source's list.
    variables = &ownVariables;
    variables->CopyFrom(s->variables);
    deleted = s->deleted;
    deactivated = s->deactivated;
    pathIndex = s->pathIndex;
    pathPosition = s->pathPosition;
    pathPositionPrevious = s->pathPositionPrevious;
    pathSpeed = s->pathSpeed;
    pathScale = s->pathScale;
    pathOrientation = s->pathOrientation;
    pathEndAction = s->pathEndAction;
    pathOriginX = s->pathOriginX;
    pathOriginY = s->pathOriginY;
    timelineIndex = s->timelineIndex;
    timelinePosition = s->timelinePosition;
    timelinePrevious = s->timelinePrevious;
    timelineSpeed = s->timelineSpeed;
    timelineRunning = s->timelineRunning;
    timelineLoop = s->timelineLoop;
    outsideRoom = s->outsideRoom;
    if (s->skeleton != nullptr) {
        SkeletonInstance_Delete(skeleton);
        skeleton = SkeletonInstance_Copy(s->skeleton);
    }
}

// ---- Sprite ----------------------------------------------------------------------------

void CInstance::SetSpriteIndex(int sprite)
{
    // The skeleton is replaced only when the sprite's geometry is found. With an unknown sprite,
    // frames stays 0 and any imageIndex of 0 or more resets to 0. With 2 frames, 2.7 truncates to
    // 2 and resets; with 3 frames it is kept.
    spriteIndex = sprite;
    SpriteGeometry g;
    int frames = 0;
    if (Sprite_GetGeometry(sprite, &g)) {
        SkeletonInstance_Delete(skeleton);
        skeleton = g.kind == SPRITE_KIND_SKELETON ? SkeletonInstance_Create(sprite) : nullptr;
        frames = g.frames;
    }
    if (Math_TruncToInt32(imageIndex) >= frames) imageIndex = 0;
    bboxDirty = true;
}

// Created on first request and only for skeleton sprites; other sprites return null without
// touching a skeleton that is already held.
CSkeletonInstance* CInstance::GetSkeleton()
{
    SpriteGeometry g;
    if (!Sprite_GetGeometry(spriteIndex, &g) || g.kind != SPRITE_KIND_SKELETON) return nullptr;
    if (skeleton == nullptr) skeleton = SkeletonInstance_Create(spriteIndex);
    return skeleton;
}

int CInstance::GetImageNumber()
{
    SpriteGeometry g;
    if (!Sprite_GetGeometry(spriteIndex, &g)) return 0;
    if (g.kind == SPRITE_KIND_SKELETON) return SkeletonInstance_FrameCount(GetSkeleton());
    return g.frames;
}

void CInstance::SetMaskIndex(int mask)
{
    // Unchanged values return early, so these setters leave bboxDirty as it was.
    if (mask == maskIndex) return;
    maskIndex = mask;
    bboxDirty = true;
}

void CInstance::SetImageXScale(float scale)
{
    if (scale == imageXScale) return;
    imageXScale = scale;
    bboxDirty = true;
}

void CInstance::SetImageYScale(float scale)
{
    if (scale == imageYScale) return;
    imageYScale = scale;
    bboxDirty = true;
}

void CInstance::SetImageAngle(float angle)
{
    if (angle == imageAngle) return;
    imageAngle = angle;
    bboxDirty = true;
}

void CInstance::SetDepth(float value)
{
    if (value == depth) return;
    depth = value;
    // Only queued here; the move in the room's order waits for pendingDepthChanges to be
    // processed.
    g_Object.pendingDepthChanges.AddOnce(this);
}

// ---- Motion ------------------------------------------------------------------------------

void CInstance::SetPosition(float nx, float ny)
{
    if (nx == x && ny == y) return;
    x = nx;
    y = ny;
    bboxDirty = true;
}

namespace {

// Into 0..360 (360 itself becomes 0). The remainder is taken first, so no
// magnitude can make the wrapping loop.
double WrapDegrees(double d)
{
    // -30 becomes 330. A value such as -1e-20 becomes 360 after the add, and the second fmod turns
    // it into 0.
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360.0;
    return std::fmod(d, 360.0);
}

}  // namespace

void CInstance::SetDirection(float d)
{
    // Recomputed even when the direction is unchanged. vspeed takes the negated sine: speed 4 at
    // direction 90 gives hspeed 0 and vspeed -4.
    direction = (float)WrapDegrees(d);
    double r = (double)direction * kDegToRad;
    hspeed = Motion_Snap((double)speed * std::cos(r));
    vspeed = Motion_Snap(-(double)speed * std::sin(r));
    bboxDirty = true;
}

void CInstance::SetSpeed(float s)
{
    // A negative speed is kept and moves the instance against its direction.
    if (s == speed) return;
    speed = s;
    double r = (double)direction * kDegToRad;
    hspeed = Motion_Snap((double)speed * std::cos(r));
    vspeed = Motion_Snap(-(double)speed * std::sin(r));
    bboxDirty = true;
}

void CInstance::SetHspeed(float h)
{
    if (h == hspeed) return;
    hspeed = h;
    UpdateSpeedDirection();
}

void CInstance::SetVspeed(float v)
{
    if (v == vspeed) return;
    vspeed = v;
    UpdateSpeedDirection();
}

void CInstance::UpdateSpeedDirection()
{
    // Directions count anticlockwise with vspeed negated. h=3, v=-4 gives atan2 -53.13°, so the
    // direction is 53.13. h=-3, v=4 gives 126.87, so 360-126.87 = 233.13. h=0 picks 270 for v>0,
    // 90 for v<0 and 0 when still.
    double h = hspeed, v = vspeed;
    double d;
    if (h != 0) {
        double a = std::atan2(v, h) / kDegToRad;
        d = a <= 0 ? -a : 360.0 - a;
    } else {
        d = v > 0 ? 270.0 : v < 0 ? 90.0 : 0.0;
    }
    // The snap comes before the fmod, so 359.99999 becomes 360 and then 0. h=3, v=4 gives speed 5.
    // hspeed and vspeed themselves are not snapped.
    direction = (float)std::fmod((double)Motion_Snap(d), 360.0);
    speed = Motion_Snap(std::sqrt(h * h + v * v));
    bboxDirty = true;
}

void CInstance::AddMotion(float d, float s)
{
    // motion_add takes its radians in single precision.
    double r = (double)(d * 3.1415927f / 180.0f);
    hspeed = (float)((double)hspeed + (double)s * std::cos(r));
    vspeed = (float)((double)vspeed - (double)s * std::sin(r));
    UpdateSpeedDirection();
}

void CInstance::ApplyFrictionGravity()
{
    // Friction pulls speed toward 0 and stops at 0 rather than crossing it: speed 0.3 with
    // friction 0.5 gives -0.2, so speed becomes 0. A speed of 0 stays 0. hspeed and vspeed are
    // rebuilt from speed and direction whenever friction is not 0.
    if (friction != 0) {
        float ns = speed > 0 ? speed - friction : speed + friction;
        if (speed != 0) {
            bool signChanged = (speed > 0 && ns < 0) || (speed < 0 && ns > 0);
            speed = signChanged ? 0.0f : ns;
        }
        double r = (double)direction * kDegToRad;
        hspeed = Motion_Snap((double)speed * std::cos(r));
        vspeed = Motion_Snap(-(double)speed * std::sin(r));
        bboxDirty = true;
    }
    // Runs after friction. Gravity is added as a vector, and speed and direction are then derived
    // from the sum.
    if (gravity != 0) {
        double r = (double)gravityDirection * kDegToRad;
        hspeed = (float)((double)hspeed + (double)gravity * std::cos(r));
        vspeed = (float)((double)vspeed - (double)gravity * std::sin(r));
        UpdateSpeedDirection();
    }
}

void CInstance::SetPathPosition(float f)
{
    // Clamped to 0..1; a NaN fails both tests and is stored as it is.
    pathPosition = f < 0 ? 0.0f : f > 1 ? 1.0f : f;
}

void CInstance::SetPathPositionPrevious(float f)
{
    pathPositionPrevious = f < 0 ? 0.0f : f > 1 ? 1.0f : f;
}

// ---- Bounding box and physics -------------------------------------------------------------

namespace {

// A whole-pixel box edge held within the int range.
int BoxEdge(double v)
{
    // NaN fails the first test and becomes INT_MIN; other values truncate, and callers round them
    // first.
    if (!(v > (double)INT_MIN)) return INT_MIN;
    if (v >= (double)INT_MAX) return INT_MAX;
    return (int)v;
}

}  // namespace

void CInstance::Compute_BoundingBox()
{
    SpriteGeometry g;
    // A mask of 0 or more takes the place of the sprite. Without geometry, the box shrinks to the
    // truncated position.
    int sprite = maskIndex >= 0 ? maskIndex : spriteIndex;
    bboxDirty = false;
    if (!Sprite_GetGeometry(sprite, &g)) {
        bboxLeft = bboxRight = (int)x;
        bboxTop = bboxBottom = (int)y;
        preciseMask = false;
        return;
    }
    // In doubles: a damaged game file's sprite box may stand at the ends of
    // the int range.
    double xs = imageXScale, ys = imageYScale;
    // Right and bottom edges are inclusive, hence the -1. With x=100, scale 1, left 0, right 31
    // and origin 16: a=84 and b=116, so the box runs 84..115. Scale -1 swaps a and b and gives the
    // same box.
    if (imageAngle == 0) {
        double a = std::rint((double)x + xs * ((double)g.left - g.originX));
        double b = std::rint(a + ((double)g.right + 1 - g.left) * xs);
        bboxLeft = BoxEdge(a < b ? a : b);
        bboxRight = BoxEdge((a < b ? b : a) - 1);
        a = std::rint((double)y + ys * ((double)g.top - g.originY));
        b = std::rint(a + ((double)g.bottom + 1 - g.top) * ys);
        bboxTop = BoxEdge(a < b ? a : b);
        bboxBottom = BoxEdge((a < b ? b : a) - 1);
    } else {
        // Scales the mask rectangle about the origin and rotates it; each axis's extent is the sum
        // of the smallest or largest rotated terms. The vertical axis subtracts the sine terms.
        int minX = g.left < g.right ? g.left : g.right, maxX = g.left < g.right ? g.right : g.left;
        int minY = g.top < g.bottom ? g.top : g.bottom, maxY = g.top < g.bottom ? g.bottom : g.top;
        double xl = xs * ((double)minX - g.originX), xr = xs * ((double)maxX + 1 - g.originX);
        double yt = ys * ((double)minY - g.originY), yb = ys * ((double)maxY + 1 - g.originY);
        double r = (double)imageAngle * kDegToRad;
        double c = std::cos(r), s = std::sin(r);
        auto mn = [](double p, double q) { return p < q ? p : q; };
        auto mx = [](double p, double q) { return p < q ? q : p; };
        bboxLeft = BoxEdge(std::rint(x + mn(c * xl, c * xr) + mn(s * yt, s * yb)));
        bboxRight = BoxEdge(std::rint(x + mx(c * xl, c * xr) + mx(s * yt, s * yb)) - 1);
        bboxTop = BoxEdge(std::rint(y + mn(c * yt, c * yb) - mx(s * xl, s * xr)));
        bboxBottom = BoxEdge(std::rint(y + mx(c * yt, c * yb) - mn(s * xl, s * xr)) - 1);
    }
    preciseMask = g.precise;
}

void CInstance::CreatePhysicsBody(CRoomInstances* room)
{
    // A body is made only for a physics object in a room that has a physics world, and only when
    // the sprite exists.
    if (object == nullptr || !object->physics.uses || room == nullptr || room->physicsWorld == nullptr) return;
    if (!Sprite_Exists(spriteIndex)) return;
    physicsBody = PhysicsWorld_CreateBody(room->physicsWorld, this);
}

void CInstance::RefreshPhysicsBody(CRoomInstances* room)
{
    DeletePhysicsBody();
    CreatePhysicsBody(room);
}

void CInstance::DeletePhysicsBody()
{
    // The field is cleared before the delete, so the instance never holds a deleted body.
    CPhysicsObject* body = physicsBody;
    physicsBody = nullptr;
    PhysicsObject_Delete(body);
}

// ---- Saved games ------------------------------------------------------------------------
//
// Record: s32 id, deactivated, object index, sprite index; f32 image_index,
// image_speed, image_xscale, image_yscale, image_angle, image_alpha; u32
// image_blend; s32 mask_index; f32 depth; s32 precise mask; f32 x, y, xstart,
// ystart, xprevious, yprevious, direction, speed, friction, gravity_direction,
// gravity, hspeed, vspeed; s32 box left, right, top, bottom; s32 visible,
// solid, persistent; 12 s32 alarms; s32 deleted; s32 path_index; f32
// path_position, path_positionprevious, path_speed, path_scale,
// path_orientation; s32 path_endaction; f32 path origin x, y; s32
// timeline_index; f32 timeline_position, previous position, timeline_speed;
// s32 timeline_running, timeline_loop, outside room; the variable list.

namespace {

// Each value goes out as a real. After the first failed write, no further writes are made and ok
// stays false.
struct RecordWriter {
    IBuffer* buffer;
    bool ok = true;
    void Put(int type, double value)
    {
        VMValue v{};
        v.real = value;
        if (ok && buffer->Write(type, &v) != kBufferOk) ok = false;
    }
    void S32(s32 value) { Put(eBufferType_S32, value); }
    void U32(u32 value) { Put(eBufferType_U32, value); }
    void F32(float value) { Put(eBufferType_F32, value); }
};

struct RecordReader {
    IBuffer* buffer;
    bool ok = true;
    double Get(int type, int size)
    {
        // Each read first checks that enough bytes remain. After a failure, every later read
        // returns 0, and a value that does not come back as a real also fails.
        if (!ok || buffer->Remaining() < size) {
            ok = false;
            return 0;
        }
        VMValue v{};
        if (buffer->Read(type, &v) != kBufferOk || v.Kind() != VALUE_REAL) ok = false;
        double d = v.Kind() == VALUE_REAL ? v.real : 0;
        Value_Free(&v);
        return d;
    }
    s32 S32() { return (s32)Get(eBufferType_S32, 4); }
    u32 U32() { return (u32)Get(eBufferType_U32, 4); }
    float F32() { return (float)Get(eBufferType_F32, 4); }
};

}  // namespace

bool CInstance::Serialise(IBuffer* buffer)
{
    // The box fields are written as they are stored, so they are brought up to date first.
    UpdateBoundingBox();
    RecordWriter w{buffer};
    w.S32(id);
    w.S32(deactivated);
    w.S32(objectIndex);
    w.S32(spriteIndex);
    w.F32(imageIndex);
    w.F32(imageSpeed);
    w.F32(imageXScale);
    w.F32(imageYScale);
    w.F32(imageAngle);
    w.F32(imageAlpha);
    w.U32(imageBlend);
    w.S32(maskIndex);
    w.F32(depth);
    w.S32(preciseMask);
    // Same order as Deserialise's motion array and the record layout above.
    for (float f : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity,
                    hspeed, vspeed})
        w.F32(f);
    w.S32(bboxLeft);
    w.S32(bboxRight);
    w.S32(bboxTop);
    w.S32(bboxBottom);
    w.S32(visible);
    w.S32(solid);
    w.S32(persistent);
    for (int a : alarms) w.S32(a);
    w.S32(deleted);
    w.S32(pathIndex);
    for (float f : {pathPosition, pathPositionPrevious, pathSpeed, pathScale, pathOrientation}) w.F32(f);
    w.S32(pathEndAction);
    w.F32(pathOriginX);
    w.F32(pathOriginY);
    w.S32(timelineIndex);
    w.F32(timelinePosition);
    w.F32(timelinePrevious);
    w.F32(timelineSpeed);
    w.S32(timelineRunning);
    w.S32(timelineLoop);
    w.S32(outsideRoom);
    // The variable list follows the fixed part, and a failed write in either returns false.
    return w.ok && variables->Serialise(buffer);
}

bool CInstance::Deserialise(IBuffer* buffer, bool addToLists)
{
    // Everything is read into locals first, so a short or damaged record returns false with the
    // instance untouched.
    RecordReader r{buffer};
    s32 newId = r.S32();
    bool newDeactivated = r.S32() != 0;
    s32 newObject = r.S32();
    s32 newSprite = r.S32();
    float image[6];
    for (float& f : image) f = r.F32();
    u32 blend = r.U32();
    s32 mask = r.S32();
    float newDepth = r.F32();
    bool precise = r.S32() != 0;
    float motion[13];
    for (float& f : motion) f = r.F32();
    s32 box[4];
    for (s32& b : box) b = r.S32();
    bool flags[3];
    for (bool& f : flags) f = r.S32() != 0;
    s32 newAlarms[INSTANCE_ALARM_COUNT];
    for (s32& a : newAlarms) a = r.S32();
    bool newDeleted = r.S32() != 0;
    s32 newPathIndex = r.S32();
    float path[5];
    for (float& f : path) f = r.F32();
    s32 endAction = r.S32();
    float originX = r.F32(), originY = r.F32();
    s32 newTimeline = r.S32();
    float timeline[3];
    for (float& f : timeline) f = r.F32();
    bool running = r.S32() != 0, loop = r.S32() != 0, outside = r.S32() != 0;
    if (!r.ok) return false;

    deactivated = newDeactivated;
    // Deactivated instances are not added to lists. The defaults SetObject applies are then
    // overwritten, and objectIndex keeps a raw -1.
    SetObject(newObject, addToLists && !newDeactivated);
    id = newId;
    objectIndex = newObject;
    spriteIndex = newSprite;
    imageIndex = image[0];
    imageSpeed = image[1];
    imageXScale = image[2];
    imageYScale = image[3];
    imageAngle = image[4];
    imageAlpha = image[5];
    imageBlend = blend;
    maskIndex = mask;
    depth = newDepth;
    preciseMask = precise;
    // Same order as the values Serialise writes.
    float* dest[13] = {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                       &gravityDirection, &gravity, &hspeed, &vspeed};
    for (int i = 0; i < 13; ++i) *dest[i] = motion[i];
    bboxLeft = box[0];
    bboxRight = box[1];
    bboxTop = box[2];
    bboxBottom = box[3];
    visible = flags[0];
    solid = flags[1];
    persistent = flags[2];
    std::memcpy(alarms, newAlarms, sizeof alarms);
    deleted = newDeleted;
    pathIndex = newPathIndex;
    pathPosition = path[0];
    pathPositionPrevious = path[1];
    pathSpeed = path[2];
    pathScale = path[3];
    pathOrientation = path[4];
    pathEndAction = endAction;
    pathOriginX = originX;
    pathOriginY = originY;
    timelineIndex = newTimeline;
    timelinePosition = timeline[0];
    timelinePrevious = timeline[1];
    timelineSpeed = timeline[2];
    timelineRunning = running;
    timelineLoop = loop;
    outsideRoom = outside;
    // The fixed fields are already applied when the variable list is read; its result becomes the
    // return value.
    return variables->Deserialise(buffer);
}
