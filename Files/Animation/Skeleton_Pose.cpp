// Posed skeletons (world transforms, attachment vertices), animations and
// their state, and the bounds of a pose.
#include <algorithm>
#include <cmath>

#include "Animation/Skeleton.h"

namespace {

// Bone and attachment angles are held in degrees; these convert them for std::cos and std::sin,
// and convert std::atan2 results back.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
// Halvings done by Curve_Bezier: 24 steps shrink the search interval on the curve parameter from 1
// to 2^-24, about the precision a float keeps near 1.
constexpr int kBezierSteps = 24;

}  // namespace

// ---- Posed skeleton --------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData* skeletonData) : data(skeletonData)
{
    // Each bone starts from its setup values and keeps its data's parent index. Each slot starts
    // with its setup colour and no attachment, and SetSlotsToSetupPose then fills it in. Reserving
    // first keeps the vectors from reallocating while they fill.
    bones.reserve(data->bones.size());
    for (const BoneData& b : data->bones) bones.push_back(Bone{&b, b.parent, b.x, b.y, b.angle, b.xscale, b.yscale});
    slots.reserve(data->slots.size());
    for (const SlotData& s : data->slots) slots.push_back(Slot{&s, s.colour, nullptr});
    SetSlotsToSetupPose();
}

// Only local values go back to the setup; world values stay as they were until the next
// UpdateWorldTransform.
void Skeleton::SetBonesToSetupPose()
{
    for (Bone& b : bones) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.angle = b.data->angle;
        b.xscale = b.data->xscale;
        b.yscale = b.data->yscale;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    // Draw order goes back to slot index order (three slots give 0, 1, 2), replacing any order a
    // draw order key set.
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        drawOrder[i] = (int)i;
        Slot& s = slots[i];
        s.colour = s.data->colour;
        // An empty setup name leaves the slot empty. Other names go through the current skin and
        // then the default skin, so a name found in neither also leaves the slot empty.
        s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment((int)i, s.data->attachment);
    }
}

bool Skeleton::SetSkin(const std::string& name)
{
    const SkinData* s = data->FindSkin(name);
    if (s == nullptr) return false;
    SetSkin(s);
    return true;
}

// Only the skin pointer changes. Attachments already in slots stay until the setup pose or an
// attachment key looks them up again.
void Skeleton::SetSkin(const SkinData* newSkin)
{
    skin = newSkin;
}

// The current skin wins over the default skin for the same slot and name; the result is null when
// neither holds the pair.
const Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const
{
    if (skin != nullptr) {
        if (const Attachment* a = skin->Find(slot, name)) return a;
    }
    return data->defaultSkin != nullptr ? data->defaultSkin->Find(slot, name) : nullptr;
}

void Skeleton::UpdateWorldTransform()
{
    // One pass in vector order is enough because a parent always has a lower index than its child,
    // since the reader accepts only parents already read. The parent's world values are therefore
    // current when the child reads them.
    for (Bone& b : bones) {
        const float r = b.angle * kDegToRad, cs = std::cos(r), sn = std::sin(r);
        // Local 2x2 matrix: rotation by the angle times the scales, with columns (a, c) and (b,
        // d). For example, angle 90 with scales 1 gives a 0, b -1, c 1, d 0.
        const float la = cs * b.xscale, lb = -sn * b.yscale, lc = sn * b.xscale, ld = cs * b.yscale;
        // A bone with a negative parent index takes its local matrix and position as its world
        // ones.
        if (b.parent < 0) {
            b.a = la;
            b.b = lb;
            b.c = lc;
            b.d = ld;
            b.worldX = b.x;
            b.worldY = b.y;
            continue;
        }
        const Bone& p = bones[(size_t)b.parent];  // parents come first
        // The child's local position goes through the parent's matrix and then adds the parent's
        // world position. With the parent at angle 90 and scale 1, a child at x 10 lands 10 units
        // along world y from the parent. The matrix is parent times local, so rotations add and
        // scales multiply down the chain.
        b.worldX = p.a * b.x + p.b * b.y + p.worldX;
        b.worldY = p.c * b.x + p.d * b.y + p.worldY;
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
    }
}

void Skeleton::BoneToScreen(const Bone& bone, float lx, float ly, float* sx, float* sy) const
{
    // Maps a bone-local point to skeleton world through the bone's matrix. The flips then negate
    // world values, and world y is subtracted from the skeleton's y, so it runs opposite to screen
    // y.
    const float wx = bone.a * lx + bone.b * ly + bone.worldX;
    const float wy = bone.c * lx + bone.d * ly + bone.worldY;
    *sx = x + (flipX ? -wx : wx);
    *sy = y - (flipY ? -wy : wy);
}

// Gives the world rotation in degrees, in -180..180, from the first column (a, c) of the world
// matrix.
float Skeleton::WorldAngle(const Bone& bone) const
{
    return std::atan2(bone.c, bone.a) * kRadToDeg;
}

// Gives the length of the first column, the world x scale. It is never negative, even for a
// mirrored bone; the second column's length gives the y scale the same way.
float Skeleton::WorldScaleX(const Bone& bone) const
{
    return std::sqrt(bone.a * bone.a + bone.c * bone.c);
}

float Skeleton::WorldScaleY(const Bone& bone) const
{
    return std::sqrt(bone.b * bone.b + bone.d * bone.d);
}

void Skeleton::ComputeWorldVertices(const Slot& slot, const Attachment& a, std::vector<float>* out) const
{
    // Region and unweighted vertices are placed by the slot's bone; weighted vertices name their
    // own bones. The output is cleared first, so a reused vector holds only this attachment's x, y
    // pairs.
    const Bone& bone = bones[(size_t)slot.data->bone];
    out->clear();
    if (a.type == ATTACHMENT_REGION) {
        // Half sizes after the attachment's own scale. The box is turned by the attachment's angle
        // and moved to its x, y within the bone's space.
        const float hw = a.width * 0.5f * a.xscale, hh = a.height * 0.5f * a.yscale;
        const float r = a.angle * kDegToRad, cs = std::cos(r), sn = std::sin(r);
        // Corner order (-w,-h), (-w,h), (w,h), (w,-h) is, in y-up terms, bottom left, top left,
        // top right, bottom right. This is the same order Attachment::RegionUVs gives texture
        // coordinates.
        const float corner[8] = {-hw, -hh, -hw, hh, hw, hh, hw, -hh};
        for (int i = 0; i < 4; ++i) {
            const float cx = corner[i * 2], cy = corner[i * 2 + 1];
            float sx, sy;
            BoneToScreen(bone, a.x + cx * cs - cy * sn, a.y + cx * sn + cy * cs, &sx, &sy);
            out->push_back(sx);
            out->push_back(sy);
        }
        return;
    }
    if (!a.Weighted()) {
        // Plain meshes and boxes: each x, y pair is in the slot bone's space, and an odd trailing
        // value is skipped.
        for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
            float sx, sy;
            BoneToScreen(bone, a.vertices[i], a.vertices[i + 1], &sx, &sy);
            out->push_back(sx);
            out->push_back(sy);
        }
        return;
    }
    // Weighted: each vertex is the weighted sum of its bones' placements.
    for (size_t v = 0; v + 1 < a.offsets.size(); ++v) {
        // Vertex v uses weight entries offsets[v] up to offsets[v+1]. For example, offsets 0, 2, 3
        // give vertex 0 two bones and vertex 1 one bone. The flips and y inversion below match
        // BoneToScreen.
        float wx = 0, wy = 0;
        for (int k = a.offsets[v]; k < a.offsets[v + 1]; ++k) {
            const MeshWeight& w = a.weights[(size_t)k];
            const Bone& b = bones[(size_t)w.bone];
            wx += (b.a * w.x + b.b * w.y + b.worldX) * w.weight;
            wy += (b.c * w.x + b.d * w.y + b.worldY) * w.weight;
        }
        out->push_back(x + (flipX ? -wx : wx));
        out->push_back(y - (flipY ? -wy : wy));
    }
}

// ---- Animations ---------------------------------------------------------------------

float Curve_Bezier(const float control[4], float x)
{
    // The curve runs from (0,0) to (1,1), so inputs outside 0..1 give the ends directly.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Gives one coordinate of the cubic Bezier at parameter t, with end points 0 and 1 and the two
    // given control values.
    auto at = [](float p1, float p2, float t) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // x(t) rises from 0 to 1 (both x controls lie in 0..1): halve towards x.
    float lo = 0, hi = 1;
    // Each step keeps the half whose x range holds the target. After the last step, the midpoint's
    // y coordinate is the eased progress.
    for (int i = 0; i < kBezierSteps; ++i) {
        const float mid = (lo + hi) * 0.5f;
        if (at(control[0], control[2], mid) < x) lo = mid;
        else hi = mid;
    }
    return at(control[1], control[3], (lo + hi) * 0.5f);
}

namespace {

// The key values at a time: false before the first key.
bool Sample(const Timeline& tl, float time, float value[4], const Key** key)
{
    // Keys are in non-decreasing time, because the reader rejects keys that go back, and
    // std::upper_bound needs this. A time before the first key makes Animation_Apply leave the
    // property untouched.
    const std::vector<Key>& keys = tl.keys;
    if (keys.empty() || time < keys[0].time) return false;
    // Finds the last key at or before the time. With keys at 0, 1 and 2 and time 1.5, upper_bound
    // finds the key at 2, so i is 1.
    size_t i = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; }) -
               keys.begin() - 1;
    *key = &keys[i];
    for (int v = 0; v < 4; ++v) value[v] = keys[i].value[v];
    // After the last key, or on a stepped key, that key's own values hold.
    if (i + 1 >= keys.size() || keys[i].curve == CURVE_STEPPED) return true;
    const Key& next = keys[i + 1];
    const float span = next.time - keys[i].time;
    // Gives progress between the two keys in 0..1: time 1.5 between keys at 1 and 2 gives 0.5. Two
    // keys at the same time jump straight to the later one.
    float p = span > 0 ? (time - keys[i].time) / span : 1.0f;
    if (keys[i].curve == CURVE_BEZIER) p = Curve_Bezier(keys[i].bezier, p);
    // All four values are interpolated. Properties that use fewer values get the rest interpolated
    // too, and Animation_Apply ignores them.
    for (int v = 0; v < 4; ++v) value[v] += (next.value[v] - value[v]) * p;
    return true;
}

// Moves the target toward the value by alpha. Alpha 1 replaces it; alpha 0.25 from 10 toward 30
// gives 15.
void Mix(float* target, float value, float alpha)
{
    *target += (value - *target) * alpha;
}

}  // namespace

void Animation_Apply(const AnimationData& animation, Skeleton* skeleton, float time, bool loop, float alpha)
{
    // A looping animation wraps its time, so duration 2 and time 5 give 1. A non-looping one past
    // its last key keeps the last key's values, and a zero duration skips the wrap.
    if (loop && animation.duration > 0) time = std::fmod(time, animation.duration);
    for (const Timeline& tl : animation.timelines) {
        float v[4];
        const Key* key = nullptr;
        // Timelines with no key yet at this time leave their target as it is, so a lower track's
        // value or the fading animation's value shows through.
        if (!Sample(tl, time, v, &key)) continue;
        switch (tl.property) {
        case PROP_ANGLE: Mix(&skeleton->bones[(size_t)tl.target].angle, v[0], alpha); break;
        case PROP_POSITION: {
            Bone& b = skeleton->bones[(size_t)tl.target];
            Mix(&b.x, v[0], alpha);
            Mix(&b.y, v[1], alpha);
            break;
        }
        case PROP_SCALE: {
            Bone& b = skeleton->bones[(size_t)tl.target];
            Mix(&b.xscale, v[0], alpha);
            Mix(&b.yscale, v[1], alpha);
            break;
        }
        case PROP_COLOUR: {
            Colour4& c = skeleton->slots[(size_t)tl.target].colour;
            Mix(&c.r, v[0], alpha);
            Mix(&c.g, v[1], alpha);
            Mix(&c.b, v[2], alpha);
            Mix(&c.a, v[3], alpha);
            break;
        }
        case PROP_ATTACHMENT:
            // Attachment and draw order keys ignore alpha and switch outright. An empty key name
            // empties the slot, and so does a name that no skin holds for the slot.
            skeleton->slots[(size_t)tl.target].attachment =
                key->name.empty() ? nullptr : skeleton->GetAttachment(tl.target, key->name);
            break;
        case PROP_DRAW_ORDER: {
            std::vector<int>& order = skeleton->drawOrder;
            // The key's order comes first, then each slot it does not name, in index order. For
            // example, four slots and a key order of 2, 0 give 2, 0, 1, 3.
            order = key->order;
            for (int s = 0; s < (int)skeleton->slots.size(); ++s)
                if (std::find(key->order.begin(), key->order.end(), s) == key->order.end()) order.push_back(s);
            break;
        }
        }
    }
}

// Keeps one mix per ordered pair of names; setting a pair again replaces its duration.
void AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration)
{
    for (Mix& m : mixes)
        if (m.from == from && m.to == to) {
            m.duration = duration;
            return;
        }
    mixes.push_back(Mix{from, to, duration});
}

// Returns 0 for a pair never set, which makes SetAnimation switch without a fade.
float AnimationStateData::GetMix(const std::string& from, const std::string& to) const
{
    for (const Mix& m : mixes)
        if (m.from == from && m.to == to) return m.duration;
    return 0;
}

void AnimationState::SetAnimation(int track, const AnimationData* animation, bool loop)
{
    // Tracks outside 0..kMaxTracks-1 and null animations are ignored. The track list grows to
    // reach a new track, leaving any tracks in between empty.
    if (track < 0 || track >= kMaxTracks || animation == nullptr) return;
    if ((size_t)track >= m_Tracks.size()) m_Tracks.resize((size_t)track + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<TrackEntry>& current = m_Tracks[(size_t)track];
    if (current != nullptr) {
        // The fade length is the mix set from the old name to the new one. With no mix data or a
        // mix of 0, the old entry is destroyed when it is replaced below.
        const float mix = m_Data != nullptr ? m_Data->GetMix(current->animation->name, animation->name) : 0.0f;
        if (mix > 0) {
            // Dropping the old entry's own fading predecessor keeps at most two animations on a
            // track.
            current->previous.reset();  // one fade at a time
            entry->mixDuration = mix;
            entry->previous = std::move(current);
        }
    }
    // When a fade was set up, the old entry lives on as the new entry's previous.
    current = std::move(entry);
}

void AnimationState::ClearTrack(int track)
{
    // Empties the track, along with any animation fading out of it; the track list keeps its size.
    if (track >= 0 && (size_t)track < m_Tracks.size()) m_Tracks[(size_t)track].reset();
}

void AnimationState::Update(float seconds)
{
    for (auto& e : m_Tracks) {
        if (e == nullptr) continue;
        // The current and fading animations advance by the same seconds. The fading one is dropped
        // on the update where mixTime reaches mixDuration; a 0.2 s mix ends when the summed
        // seconds pass 0.2.
        e->time += seconds;
        if (e->previous == nullptr) continue;
        e->previous->time += seconds;
        e->mixTime += seconds;
        if (e->mixTime >= e->mixDuration) e->previous.reset();
    }
}

void AnimationState::Apply(Skeleton* skeleton) const
{
    for (const auto& e : m_Tracks) {
        if (e == nullptr) continue;
        // Tracks are applied in index order, so a higher track mixes over a lower track's values.
        float alpha = 1;
        if (e->previous != nullptr) {
            // The old animation is applied fully first, then the new one is mixed over it at
            // alpha. mixDuration is above 0 whenever previous is set, so the division is defined;
            // mixTime 0.1 of 0.4 gives alpha 0.25.
            Animation_Apply(*e->previous->animation, skeleton, e->previous->time, e->previous->loop, 1);
            alpha = std::min(1.0f, e->mixTime / e->mixDuration);
        }
        Animation_Apply(*e->animation, skeleton, e->time, e->loop, alpha);
    }
}

const TrackEntry* AnimationState::Track(int track) const
{
    // Returns null for a track outside the list or for an empty one.
    if (track < 0 || (size_t)track >= m_Tracks.size()) return nullptr;
    return m_Tracks[(size_t)track].get();
}

// ---- Bounds -------------------------------------------------------------------------

void SkeletonBounds::Update(const Skeleton& skeleton)
{
    // Starts from no polygons and the kEmpty markers, so the min/max comparisons take the first
    // box vertex. With no box attachment showing, the markers remain and polygons stays empty.
    polygons.clear();
    minX = minY = kEmptyMin;
    maxX = maxY = kEmptyMax;
    // Only box attachments count, visited in the current draw order. Each one gives a polygon of
    // screen x, y pairs.
    for (int s : skeleton.drawOrder) {
        const Slot& slot = skeleton.slots[(size_t)s];
        if (slot.attachment == nullptr || slot.attachment->type != ATTACHMENT_BOX) continue;
        std::vector<float> p;
        skeleton.ComputeWorldVertices(slot, *slot.attachment, &p);
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min(minX, p[i]);
            maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]);
            maxY = std::max(maxY, p[i + 1]);
        }
        polygons.push_back(std::move(p));
    }
}

bool Polygon_ContainsPoint(const std::vector<float>& p, float x, float y)
{
    // Even-odd test: each edge crossed by a ray from the point toward +x flips the inside flag.
    // The first edge pairs the last vertex with the first.
    const size_t n = p.size() / 2;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
        // The first test requires the edge to span the point's y, which also keeps yj - yi from
        // being 0 in the division.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
    }
    // Fewer than three vertices never contain a point.
    return n >= 3 && inside;
}

namespace {

float Cross(float ax, float ay, float bx, float by, float cx, float cy)
{
    // Gives twice the signed area of triangle a, b, c: positive when c lies left of a→b, and 0
    // when the three points are in line.
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool Within(float a, float b, float v)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    // d1 and d2 tell which sides of c–d the ends a and b lie on; d3 and d4 do the same for c and d
    // against a–b.
    const float d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const float d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // Strictly opposite signs on both pairs mean a proper crossing.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching: an end on the other segment.
    if (d1 == 0 && Within(cx, dx, ax) && Within(cy, dy, ay)) return true;
    if (d2 == 0 && Within(cx, dx, bx) && Within(cy, dy, by)) return true;
    if (d3 == 0 && Within(ax, bx, cx) && Within(ay, by, cy)) return true;
    if (d4 == 0 && Within(ax, bx, dx) && Within(ay, by, dy)) return true;
    return false;
}

}  // namespace

bool Polygon_IntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2)
{
    // Only the edges are tested, each from vertex j to vertex i, with j trailing by one and
    // wrapping to the last vertex.
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        if (SegmentsMeet(x1, y1, x2, y2, p[j * 2], p[j * 2 + 1], p[i * 2], p[i * 2 + 1])) return true;
    return false;
}

bool SkeletonBounds::ContainsPoint(float x, float y) const
{
    for (const auto& p : polygons)
        if (Polygon_ContainsPoint(p, x, y)) return true;
    return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (const auto& p : polygons)
        if (Polygon_IntersectsSegment(p, x1, y1, x2, y2)) return true;
    return false;
}
