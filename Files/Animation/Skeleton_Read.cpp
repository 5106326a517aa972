// The atlas and skeleton text readers. Both texts are outside input: every
// count, name reference, index and weight is checked before it is kept.
#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Animation/Skeleton.h"

namespace {

// Upper bound for page sides and for region widths and heights in the atlas text.
constexpr int kMaxPageSide = 16384;
// Largest magnitude any skeleton number may have; larger or non-finite values are rejected before
// the conversion to float.
constexpr double kMaxCoordinate = 1e9;

// ---- Atlas ----------------------------------------------------------------------

bool ParseInt(const std::string& word, int low, int high, int* out)
{
    // Accepts a whole word in base 10 within low..high inclusive: "12px" fails on its letters, and
    // "-1" fails a low of 0. An overflowing word falls outside the range and fails as well.
    if (word.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    *out = (int)v;
    return true;
}

// A relative path without "." or ".." parts.
bool PlainName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    // Walks the parts between separators; after the last part, start passes the end. A doubled or
    // trailing separator, as in "a//b" or "a/", makes an empty part and fails like "." and "..".
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// Returns the first region with the name; Atlas_Read keeps names unique.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const
{
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

// s and t run 0..1 across the region's image, left to right and top to bottom, and give
// page-relative u, v.
void Atlas::RegionUV(const AtlasRegion& r, float s, float t, float* u, float* v) const
{
    const AtlasPage& p = pages[(size_t)r.page];
    // Guards the divisions against a zero page size; pages read by Atlas_Read are at least 1 by 1.
    const float pw = p.width > 0 ? (float)p.width : 1.0f, ph = p.height > 0 ? (float)p.height : 1.0f;
    // A rotated region lies turned on the page, height across and width down. For example, s 0, t
    // 0 maps to the page point (x + height, y).
    if (r.rotate) {
        // The image's top row is the rectangle's right column.
        *u = ((float)r.x + (1.0f - t) * (float)r.height) / pw;
        *v = ((float)r.y + s * (float)r.width) / ph;
    } else {
        *u = ((float)r.x + s * (float)r.width) / pw;
        *v = ((float)r.y + t * (float)r.height) / ph;
    }
}

// The whole text is checked before any page is loaded. pageTexture is called only after every line
// passed, once per page in file order, with the directory and page name simply joined.
bool Atlas_Read(const char* text, size_t length, const std::string& directory, AtlasPageTextureFn pageTexture,
                void* context, Atlas* out, std::string* error)
{
    // Earlier contents are discarded. On failure out is left empty and error holds the reason with
    // the 1-based line number.
    out->pages.clear();
    out->regions.clear();
    std::string all(text, length);
    std::istringstream lines(all);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "atlas line " + std::to_string(number) + ": " + why;
        out->pages.clear();
        out->regions.clear();
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Lines ending in CR LF lose the CR before being split into whitespace-separated words.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Blank lines and lines whose first word starts with '#' are skipped.
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "page") {
            AtlasPage p;
            if (w.size() != 4) return fail("a page needs a file, a width and a height");
            p.name = w[1];
            if (!PlainName(p.name)) return fail("page file '" + p.name + "' is not a name inside the atlas's folder");
            if (!ParseInt(w[2], 1, kMaxPageSide, &p.width) || !ParseInt(w[3], 1, kMaxPageSide, &p.height))
                return fail("page size out of range (1 to " + std::to_string(kMaxPageSide) + ")");
            out->pages.push_back(p);
        } else if (w[0] == "region") {
            // Each region belongs to the last page line above it.
            if (out->pages.empty()) return fail("a region before any page");
            if (w.size() != 6 && !(w.size() == 7 && w[6] == "rotate"))
                return fail("a region needs a name, x, y, width, height and may end with 'rotate'");
            AtlasRegion r;
            r.name = w[1];
            r.page = (int)out->pages.size() - 1;
            r.rotate = w.size() == 7;
            const AtlasPage& p = out->pages.back();
            // The position must fall on the page, and the size must be within kMaxPageSide.
            if (!ParseInt(w[2], 0, p.width - 1, &r.x) || !ParseInt(w[3], 0, p.height - 1, &r.y) ||
                !ParseInt(w[4], 1, kMaxPageSide, &r.width) || !ParseInt(w[5], 1, kMaxPageSide, &r.height))
                return fail("region '" + r.name + "' has a bad position or size");
            // A rotated region occupies height by width on the page. A 64x32 rotated region at x
            // 200 on a 256-wide page needs 200 + 32 ≤ 256, so it fits.
            const int pw = r.rotate ? r.height : r.width, ph = r.rotate ? r.width : r.height;
            if (r.x + pw > p.width || r.y + ph > p.height)
                return fail("region '" + r.name + "' runs past its page");
            // Region names are unique across all pages of the atlas.
            if (out->FindRegion(r.name) != nullptr) return fail("region '" + r.name + "' given twice");
            out->regions.push_back(r);
        } else {
            return fail("unknown line '" + w[0] + "'");
        }
    }
    // Text with no page line fails even when it has no other content.
    if (out->pages.empty()) return fail("no page");
    if (pageTexture != nullptr)
        for (AtlasPage& p : out->pages) pageTexture(&p, directory + p.name, context);
    return true;
}

// ---- Skeleton data ------------------------------------------------------------------

int Attachment::VertexCount() const
{
    // Regions have four corners. Weighted meshes have one offset more than they have vertices,
    // because offsets starts with 0; other kinds hold x, y pairs.
    if (type == ATTACHMENT_REGION) return 4;
    return Weighted() ? (int)offsets.size() - 1 : (int)vertices.size() / 2;
}

// Fills four u, v pairs in the corner order Skeleton::ComputeWorldVertices uses for region
// corners.
void Attachment::RegionUVs(const Atlas* atlas, float out[8]) const
{
    // Corners: bottom left, top left, top right, bottom right (s, t).
    static const float kCorner[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        const float s = kCorner[i * 2], t = kCorner[i * 2 + 1];
        // Attachments with an atlas region map through the atlas. Others use their own u0..u1 and
        // v0..v1 span, with t 1 (the bottom) at v1.
        if (region != nullptr && atlas != nullptr) {
            atlas->RegionUV(*region, s, t, &out[i * 2], &out[i * 2 + 1]);
        } else {
            out[i * 2] = u0 + (u1 - u0) * s;
            out[i * 2 + 1] = v0 + (v1 - v0) * t;
        }
    }
}

// Matches slot and name together; the reader rejects a second attachment with the same pair in one
// skin.
const Attachment* SkinData::Find(int slot, const std::string& attachmentName) const
{
    for (const SkinEntry& e : entries)
        if (e.slot == slot && e.attachment->name == attachmentName) return e.attachment.get();
    return nullptr;
}

// Linear search that returns -1 for an unknown name; the reader uses this to spot both missing
// references and repeated names.
int SkeletonData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return (int)i;
    return -1;
}

int SkeletonData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return (int)i;
    return -1;
}

const SkinData* SkeletonData::FindSkin(const std::string& name) const
{
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

const AnimationData* SkeletonData::FindAnimation(const std::string& name) const
{
    for (const AnimationData& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

namespace {

// Reads one skeleton text; the first fault stops it with its reason.
class Reader {
public:
    // Holds references only; region pointers stored in attachments point into this atlas.
    Reader(const Atlas& atlas, SkeletonData* data) : m_Atlas(atlas), m_Data(data) {}

    std::string error;

    bool Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) return Fail("the skeleton is not a JSON object");
        // Order matters: slots name bones, skin attachments name slots and check the slots' setup
        // attachments, and timelines name bones and slots. Each section therefore needs the
        // earlier ones complete.
        return Bones(root) && Slots(root) && Skins(root) && Animations(root);
    }

private:
    const Atlas& m_Atlas;
    SkeletonData* m_Data;

    // Keeps only the first reason; the Fail calls made while unwinding leave it unchanged.
    bool Fail(const std::string& why)
    {
        if (error.empty()) error = why;
        return false;
    }

    static json_object* Get(json_object* o, const char* key)
    {
        json_object* v = nullptr;
        return json_object_object_get_ex(o, key, &v) ? v : nullptr;
    }
    static bool IsNumber(json_object* v)
    {
        return json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double);
    }

    // Ints and doubles are both accepted, and a missing value fails like a wrong type. NaN,
    // infinities and magnitudes above kMaxCoordinate fail before narrowing to float.
    bool Number(json_object* v, const std::string& what, float* out)
    {
        if (v == nullptr || !IsNumber(v)) return Fail(what + " is not a number");
        double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate) return Fail(what + " is out of range");
        *out = (float)d;
        return true;
    }
    // A missing key leaves *out at its default; a present one must be a valid number.
    bool OptNumber(json_object* o, const char* key, const std::string& owner, float* out)
    {
        json_object* v = Get(o, key);
        return v == nullptr || Number(v, "'" + std::string(key) + "' of " + owner, out);
    }
    // Copies by the string's stated length.
    bool Text(json_object* v, const std::string& what, std::string* out)
    {
        if (v == nullptr || !json_object_is_type(v, json_type_string)) return Fail(what + " is not a text");
        *out = std::string(json_object_get_string(v), (size_t)json_object_get_string_len(v));
        return true;
    }
    // A missing key gives true with *out null unless the array is required, so callers test for
    // null before taking the length.
    bool Array(json_object* o, const char* key, const std::string& owner, json_object** out, bool required = false)
    {
        *out = Get(o, key);
        if (*out == nullptr) return !required || Fail(owner + " has no '" + key + "'");
        if (!json_object_is_type(*out, json_type_array)) return Fail("'" + std::string(key) + "' of " + owner + " is not an array");
        return true;
    }
    bool Object(json_object* v, const std::string& what)
    {
        return json_object_is_type(v, json_type_object) || Fail(what + " is not an object");
    }
    // The vector is sized to the array first; on a bad entry it keeps that size, only partly
    // filled.
    bool Numbers(json_object* arr, const std::string& what, std::vector<float>* out)
    {
        if (arr == nullptr || !json_object_is_type(arr, json_type_array)) return Fail(what + " is not an array");
        size_t n = json_object_array_length(arr);
        out->resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!Number(json_object_array_get_idx(arr, i), what + " entry " + std::to_string(i), &(*out)[i]))
                return false;
        return true;
    }
    // Needs exactly "#RRGGBBAA" in hex, in either case, and divides each pair by 255. "#FF800080"
    // gives r 1, g and a about 0.502, and b 0.
    bool Colour(json_object* v, const std::string& what, Colour4* out)
    {
        std::string s;
        if (!Text(v, what, &s)) return false;
        unsigned bytes[4];
        // The hex check runs before strtoul, so each two-character piece always parses fully.
        if (s.size() != 9 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return Fail(what + " is not a colour #RRGGBBAA");
        for (int i = 0; i < 4; ++i) bytes[i] = (unsigned)std::strtoul(s.substr(1 + i * 2, 2).c_str(), nullptr, 16);
        *out = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
        return true;
    }
    bool Name(json_object* o, const std::string& owner, std::string* out)
    {
        if (!Text(Get(o, "name"), "the name of " + owner, out)) return false;
        return !out->empty() || Fail(owner + " has an empty name");
    }

    bool Bones(json_object* root)
    {
        json_object* arr;
        if (!Array(root, "bones", "the skeleton", &arr, true)) return false;
        size_t n = json_object_array_length(arr);
        // At least one bone is needed, and the first one is the root.
        if (n == 0) return Fail("the skeleton has no bones");
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(arr, i);
            const std::string owner = "bone " + std::to_string(i);
            if (!Object(o, owner)) return false;
            BoneData b;
            if (!Name(o, owner, &b.name)) return false;
            if (m_Data->FindBone(b.name) >= 0) return Fail("bone '" + b.name + "' given twice");
            const std::string who = "bone '" + b.name + "'";
            // FindBone sees only bones already read, so a parent must come earlier in the array. A
            // bone naming itself or a later bone fails, and the first bone can have no parent.
            // This is what lets Skeleton::UpdateWorldTransform work in one pass.
            json_object* parent = Get(o, "parent");
            if (parent != nullptr) {
                std::string p;
                if (!Text(parent, "the parent of " + who, &p)) return false;
                b.parent = m_Data->FindBone(p);
                if (b.parent < 0) return Fail(who + " names a missing parent bone '" + p + "'");
            } else if (i != 0) {
                return Fail(who + " has no parent (only the first bone is the root)");
            }
            // Missing values keep BoneData's defaults.
            if (!OptNumber(o, "length", who, &b.length) || !OptNumber(o, "x", who, &b.x) ||
                !OptNumber(o, "y", who, &b.y) || !OptNumber(o, "angle", who, &b.angle) ||
                !OptNumber(o, "xscale", who, &b.xscale) || !OptNumber(o, "yscale", who, &b.yscale))
                return false;
            m_Data->bones.push_back(b);
        }
        return true;
    }

    bool BoneRef(json_object* v, const std::string& what, int* out)
    {
        std::string name;
        if (!Text(v, what, &name)) return false;
        *out = m_Data->FindBone(name);
        return *out >= 0 || Fail(what + " names a missing bone '" + name + "'");
    }
    bool SlotRef(json_object* v, const std::string& what, int* out)
    {
        std::string name;
        if (!Text(v, what, &name)) return false;
        *out = m_Data->FindSlot(name);
        return *out >= 0 || Fail(what + " names a missing slot '" + name + "'");
    }

    bool Slots(json_object* root)
    {
        json_object* arr;
        // Slots are optional; a missing array gives none.
        if (!Array(root, "slots", "the skeleton", &arr)) return false;
        size_t n = arr != nullptr ? json_object_array_length(arr) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(arr, i);
            const std::string owner = "slot " + std::to_string(i);
            if (!Object(o, owner)) return false;
            SlotData s;
            if (!Name(o, owner, &s.name)) return false;
            if (m_Data->FindSlot(s.name) >= 0) return Fail("slot '" + s.name + "' given twice");
            const std::string who = "slot '" + s.name + "'";
            if (!BoneRef(Get(o, "bone"), "the bone of " + who, &s.bone)) return false;
            if (Get(o, "colour") != nullptr && !Colour(Get(o, "colour"), "the colour of " + who, &s.colour))
                return false;
            // A missing or JSON null attachment leaves the slot empty in the setup pose. A given
            // name is checked against the skins at the end of Skins.
            json_object* a = Get(o, "attachment");
            if (a != nullptr && !json_object_is_type(a, json_type_null) &&
                !Text(a, "the attachment of " + who, &s.attachment))
                return false;
            m_Data->slots.push_back(s);
        }
        return true;
    }

    bool RegionOf(json_object* o, const std::string& who, const std::string& fallback, Attachment* a)
    {
        // The region name defaults to the attachment's name.
        std::string name = fallback;
        if (Get(o, "region") != nullptr && !Text(Get(o, "region"), "the region of " + who, &name)) return false;
        a->region = m_Atlas.FindRegion(name);
        return a->region != nullptr || Fail(who + " names a missing atlas region '" + name + "'");
    }

    // Reads either weighted vertices from "weights" or plain bone-space pairs from "vertices",
    // then checks uvs and triangles against the resulting vertex count.
    bool Mesh(json_object* o, const std::string& who, Attachment* a)
    {
        json_object* uvs;
        json_object* tris;
        if (!Array(o, "uvs", who, &uvs, true) || !Array(o, "triangles", who, &tris, true)) return false;
        json_object* weights = Get(o, "weights");
        if (weights != nullptr) {
            if (!json_object_is_type(weights, json_type_array)) return Fail("'weights' of " + who + " is not an array");
            const size_t n = json_object_array_length(weights);
            // offsets starts at 0 and gains each vertex's running end; vertices with two weights
            // and then one give 0, 2, 3.
            a->offsets.push_back(0);
            for (size_t v = 0; v < n; ++v) {
                const std::string vw = "weights of vertex " + std::to_string(v) + " of " + who;
                json_object* list = json_object_array_get_idx(weights, v);
                // Each vertex needs at least one [bone, x, y, weight] entry.
                if (!json_object_is_type(list, json_type_array) || json_object_array_length(list) == 0)
                    return Fail(vw + " are not a non-empty array");
                double total = 0;
                for (size_t k = 0; k < json_object_array_length(list); ++k) {
                    std::vector<float> w;
                    json_object* e = json_object_array_get_idx(list, k);
                    if (!json_object_is_type(e, json_type_array) || json_object_array_length(e) != 4)
                        return Fail(vw + ": each is [bone, x, y, weight]");
                    MeshWeight mw{};
                    json_object* bone = json_object_array_get_idx(e, 0);
                    // A bone may be named by text or by a whole-number index. Since Bones runs
                    // first, the index covers every bone.
                    if (json_object_is_type(bone, json_type_string)) {
                        if (!BoneRef(bone, vw, &mw.bone)) return false;
                    } else {
                        float index;
                        if (!Number(bone, "the bone of " + vw, &index)) return false;
                        // An index must be whole and inside 0..bones-1, so 1.5, or 7 with five
                        // bones, fails.
                        if (index != std::floor(index) || index < 0 || index >= (float)m_Data->bones.size())
                            return Fail(vw + " name bone index " + std::to_string(index) + ", which does not exist");
                        mw.bone = (int)index;
                    }
                    if (!Number(json_object_array_get_idx(e, 1), vw, &mw.x) ||
                        !Number(json_object_array_get_idx(e, 2), vw, &mw.y) ||
                        !Number(json_object_array_get_idx(e, 3), vw, &mw.weight))
                        return false;
                    // Each weight lies in 0..1, and a vertex's weights must sum to 1 within 0.01.
                    // Weights 0.5 and 0.495 pass; 0.5 and 0.4 fail.
                    if (mw.weight < 0 || mw.weight > 1) return Fail(vw + ": a weight outside 0..1");
                    total += mw.weight;
                    a->weights.push_back(mw);
                }
                if (std::fabs(total - 1.0) > 0.01) return Fail(vw + " do not add up to 1");
                a->offsets.push_back((int)a->weights.size());
            }
        } else {
            json_object* verts;
            if (!Array(o, "vertices", who, &verts, true)) return false;
            if (!Numbers(verts, "the vertices of " + who, &a->vertices)) return false;
            // Plain vertices come as x, y pairs, so their count must be even.
            if (a->vertices.size() % 2 != 0) return Fail("the vertices of " + who + " are not x, y pairs");
        }
        const int count = a->VertexCount();
        // Every mesh needs at least three vertices, whichever form they came in.
        if (count < 3) return Fail(who + " has fewer than 3 vertices");
        if (!Numbers(uvs, "the uvs of " + who, &a->uvs)) return false;
        // One u, v pair per vertex: 5 vertices need 10 uv numbers.
        if (a->uvs.size() != (size_t)count * 2) return Fail("the uvs of " + who + " are not one pair per vertex");
        std::vector<float> t;
        if (!Numbers(tris, "the triangles of " + who, &t)) return false;
        // Triangles are index triples, and each index must be a whole number below the vertex
        // count.
        if (t.empty() || t.size() % 3 != 0) return Fail("the triangles of " + who + " are not index triples");
        for (float i : t) {
            if (i != std::floor(i) || i < 0 || i >= (float)count)
                return Fail("the triangles of " + who + " name vertex " + std::to_string(i) + ", which does not exist");
            a->triangles.push_back((int)i);
        }
        return true;
    }

    // entry->slot is set before the name is read; entry->attachment is set only on success.
    bool AttachmentOf(json_object* o, const std::string& skin, SkinEntry* entry)
    {
        const std::string owner = "an attachment of skin '" + skin + "'";
        if (!Object(o, owner)) return false;
        auto a = std::make_unique<Attachment>();
        if (!SlotRef(Get(o, "slot"), "the slot of " + owner, &entry->slot)) return false;
        if (!Name(o, owner, &a->name)) return false;
        const std::string who = "attachment '" + a->name + "' of skin '" + skin + "'";
        // A missing type means a region.
        std::string type = "region";
        if (Get(o, "type") != nullptr && !Text(Get(o, "type"), "the type of " + who, &type)) return false;
        if (type == "region") {
            a->type = ATTACHMENT_REGION;
            if (!RegionOf(o, who, a->name, a.get())) return false;
            // Width and height default to the region's pixel size, and the text may override them.
            a->width = (float)a->region->width;
            a->height = (float)a->region->height;
            if (!OptNumber(o, "x", who, &a->x) || !OptNumber(o, "y", who, &a->y) ||
                !OptNumber(o, "angle", who, &a->angle) || !OptNumber(o, "xscale", who, &a->xscale) ||
                !OptNumber(o, "yscale", who, &a->yscale) || !OptNumber(o, "width", who, &a->width) ||
                !OptNumber(o, "height", who, &a->height))
                return false;
        } else if (type == "mesh") {
            a->type = ATTACHMENT_MESH;
            if (!RegionOf(o, who, a->name, a.get()) || !Mesh(o, who, a.get())) return false;
        } else if (type == "box") {
            a->type = ATTACHMENT_BOX;
            json_object* verts;
            if (!Array(o, "vertices", who, &verts, true) || !Numbers(verts, "the vertices of " + who, &a->vertices))
                return false;
            // A box needs an even count of at least six numbers, that is, three or more points.
            if (a->vertices.size() % 2 != 0 || a->vertices.size() < 6)
                return Fail("the vertices of " + who + " are not three or more x, y pairs");
        } else {
            return Fail(who + " has an unknown type '" + type + "'");
        }
        entry->attachment = std::move(a);
        return true;
    }

    // Skins and default_skin are optional. Without a default skin, attachment lookups use only the
    // current skin.
    bool Skins(json_object* root)
    {
        json_object* arr;
        if (!Array(root, "skins", "the skeleton", &arr)) return false;
        size_t n = arr != nullptr ? json_object_array_length(arr) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(arr, i);
            const std::string owner = "skin " + std::to_string(i);
            if (!Object(o, owner)) return false;
            auto skin = std::make_unique<SkinData>();
            if (!Name(o, owner, &skin->name)) return false;
            // Skin names are unique; FindSkin sees only skins already added.
            if (m_Data->FindSkin(skin->name) != nullptr) return Fail("skin '" + skin->name + "' given twice");
            json_object* list;
            if (!Array(o, "attachments", "skin '" + skin->name + "'", &list)) return false;
            for (size_t k = 0; list != nullptr && k < json_object_array_length(list); ++k) {
                SkinEntry e;
                if (!AttachmentOf(json_object_array_get_idx(list, k), skin->name, &e)) return false;
                // A slot may hold several attachments in one skin, but each name only once.
                if (skin->Find(e.slot, e.attachment->name) != nullptr)
                    return Fail("attachment '" + e.attachment->name + "' given twice for one slot in skin '" +
                                skin->name + "'");
                skin->entries.push_back(std::move(e));
            }
            m_Data->skins.push_back(std::move(skin));
        }
        json_object* def = Get(root, "default_skin");
        if (def != nullptr) {
            std::string name;
            if (!Text(def, "'default_skin'", &name)) return false;
            // The default skin must be one of the skins read. Skins are held by unique_ptr, so the
            // pointer stays valid.
            m_Data->defaultSkin = m_Data->FindSkin(name);
            if (m_Data->defaultSkin == nullptr) return Fail("'default_skin' names a missing skin '" + name + "'");
        }
        // Setup attachments must be found in some skin.
        for (const SlotData& s : m_Data->slots) {
            // A slot's setup name passes when any skin holds it for that slot, not only the
            // default skin.
            if (s.attachment.empty()) continue;
            bool found = false;
            const int slot = m_Data->FindSlot(s.name);
            for (const auto& skin : m_Data->skins) found = found || skin->Find(slot, s.attachment) != nullptr;
            if (!found) return Fail("slot '" + s.name + "' shows a missing attachment '" + s.attachment + "'");
        }
        return true;
    }

    bool KeyOf(json_object* o, const Timeline& tl, const std::string& who, Key* k)
    {
        if (!Object(o, "a key of " + who)) return false;
        if (!Number(Get(o, "time"), "the time of a key of " + who, &k->time)) return false;
        // Key times must be 0 or later. The value's shape follows the timeline's property: one
        // number, an [x, y] pair, or a colour text.
        if (k->time < 0) return Fail("a key of " + who + " has a negative time");
        json_object* v = Get(o, "value");
        const std::string what = "the value of a key of " + who;
        switch (tl.property) {
        case PROP_ANGLE:
            if (!Number(v, what, &k->value[0])) return false;
            break;
        case PROP_POSITION:
        case PROP_SCALE: {
            std::vector<float> xy;
            if (!Numbers(v, what, &xy)) return false;
            if (xy.size() != 2) return Fail(what + " is not [x, y]");
            k->value[0] = xy[0];
            k->value[1] = xy[1];
            break;
        }
        case PROP_COLOUR: {
            Colour4 c;
            if (!Colour(v, what, &c)) return false;
            k->value[0] = c.r;
            k->value[1] = c.g;
            k->value[2] = c.b;
            k->value[3] = c.a;
            break;
        }
        case PROP_ATTACHMENT:
            // A missing or null value leaves the name empty, which Animation_Apply turns into an
            // empty slot. Attachment keys are always stepped, and any curve given is ignored.
            if (v != nullptr && !json_object_is_type(v, json_type_null) && !Text(v, what, &k->name)) return false;
            k->curve = CURVE_STEPPED;
            return true;
        case PROP_DRAW_ORDER: break;
        }
        // Without a curve, the key keeps Key's default curve.
        json_object* curve = Get(o, "curve");
        if (curve == nullptr) return true;
        // A text curve is "linear" or "stepped"; otherwise the curve must be four Bezier control
        // numbers.
        if (json_object_is_type(curve, json_type_string)) {
            const std::string c = json_object_get_string(curve);
            if (c == "linear") k->curve = CURVE_LINEAR;
            else if (c == "stepped") k->curve = CURVE_STEPPED;
            else return Fail("the curve of a key of " + who + " is unknown: '" + c + "'");
            return true;
        }
        std::vector<float> b;
        if (!Numbers(curve, "the curve of a key of " + who, &b)) return false;
        // x1 and x2 must lie in 0..1 so Curve_Bezier's bisection finds a single answer; y1 and y2
        // only need to be numbers in range.
        if (b.size() != 4 || b[0] < 0 || b[0] > 1 || b[2] < 0 || b[2] > 1)
            return Fail("the curve of a key of " + who + " is not [x1, y1, x2, y2] with x1 and x2 in 0..1");
        k->curve = CURVE_BEZIER;
        for (int i = 0; i < 4; ++i) k->bezier[i] = b[(size_t)i];
        return true;
    }

    bool TimelineOf(json_object* o, const std::string& anim, Timeline* tl)
    {
        const std::string owner = "a timeline of animation '" + anim + "'";
        if (!Object(o, owner)) return false;
        std::string prop;
        if (!Text(Get(o, "property"), "the property of " + owner, &prop)) return false;
        // Gives each property name and whether it targets a slot (colour, attachment) or a bone
        // (the rest). Draw order timelines come only from DrawOrder.
        static const struct {
            const char* name;
            TimelineProperty property;
            bool slot;
        } kProps[] = {{"angle", PROP_ANGLE, false},
                      {"position", PROP_POSITION, false},
                      {"scale", PROP_SCALE, false},
                      {"colour", PROP_COLOUR, true},
                      {"attachment", PROP_ATTACHMENT, true}};
        bool slot = false, known = false;
        for (const auto& p : kProps)
            if (prop == p.name) {
                tl->property = p.property;
                slot = p.slot;
                known = true;
            }
        if (!known) return Fail(owner + " has an unknown property '" + prop + "'");
        if (slot ? !SlotRef(Get(o, "slot"), "the slot of " + owner, &tl->target)
                 : !BoneRef(Get(o, "bone"), "the bone of " + owner, &tl->target))
            return false;
        const std::string who = owner + " (" + prop + ")";
        json_object* keys;
        if (!Array(o, "keys", who, &keys, true)) return false;
        for (size_t i = 0; i < json_object_array_length(keys); ++i) {
            Key k;
            if (!KeyOf(json_object_array_get_idx(keys, i), *tl, who, &k)) return false;
            // Keys must not go back in time, though equal times are allowed; Sample's search
            // depends on this order.
            if (!tl->keys.empty() && k.time < tl->keys.back().time) return Fail("the keys of " + who + " go back in time");
            tl->keys.push_back(k);
        }
        // A timeline whose keys array is empty fails.
        return !tl->keys.empty() || Fail(who + " has no keys");
    }

    bool Animations(json_object* root)
    {
        json_object* arr;
        if (!Array(root, "animations", "the skeleton", &arr)) return false;
        size_t n = arr != nullptr ? json_object_array_length(arr) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(arr, i);
            const std::string owner = "animation " + std::to_string(i);
            if (!Object(o, owner)) return false;
            AnimationData a;
            if (!Name(o, owner, &a.name)) return false;
            if (m_Data->FindAnimation(a.name) != nullptr) return Fail("animation '" + a.name + "' given twice");
            json_object* list;
            if (!Array(o, "timelines", "animation '" + a.name + "'", &list)) return false;
            // The duration defaults to the latest key time over all timelines, draw order
            // included. Keys ending at 1.2 and a draw order key at 1.5 give 1.5.
            float last = 0;
            for (size_t k = 0; list != nullptr && k < json_object_array_length(list); ++k) {
                Timeline tl;
                if (!TimelineOf(json_object_array_get_idx(list, k), a.name, &tl)) return false;
                last = std::max(last, tl.keys.back().time);
                a.timelines.push_back(std::move(tl));
            }
            if (!DrawOrder(o, a.name, &a, &last)) return false;
            a.duration = last;
            // An explicit duration replaces the derived one, and may be shorter or longer than the
            // keys.
            if (Get(o, "duration") != nullptr &&
                !Number(Get(o, "duration"), "the duration of animation '" + a.name + "'", &a.duration))
                return false;
            if (a.duration < 0) return Fail("animation '" + a.name + "' has a negative duration");
            m_Data->animations.push_back(std::move(a));
        }
        return true;
    }

    // Each draw order key lists, by name, the slots to draw first; slots left out follow in index
    // order when the key is applied.
    bool DrawOrder(json_object* o, const std::string& anim, AnimationData* a, float* last)
    {
        json_object* list;
        const std::string who = "the draw order of animation '" + anim + "'";
        if (!Array(o, "draw_order", "animation '" + anim + "'", &list)) return false;
        if (list == nullptr) return true;
        Timeline tl;
        tl.property = PROP_DRAW_ORDER;
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            Key k;
            // Draw order keys switch outright and never interpolate.
            k.curve = CURVE_STEPPED;
            if (!Object(e, "a key of " + who) || !Number(Get(e, "time"), "the time of a key of " + who, &k.time))
                return false;
            if (!tl.keys.empty() && k.time < tl.keys.back().time) return Fail("the keys of " + who + " go back in time");
            json_object* slots;
            if (!Array(e, "slots", "a key of " + who, &slots, true)) return false;
            for (size_t s = 0; s < json_object_array_length(slots); ++s) {
                int slot;
                if (!SlotRef(json_object_array_get_idx(slots, s), "a key of " + who, &slot)) return false;
                // A slot may appear only once per key.
                for (int seen : k.order)
                    if (seen == slot) return Fail("a key of " + who + " names slot '" + m_Data->slots[(size_t)slot].name + "' twice");
                k.order.push_back(slot);
            }
            *last = std::max(*last, k.time);
            tl.keys.push_back(std::move(k));
        }
        // An empty draw_order array adds no timeline.
        if (!tl.keys.empty()) a->timelines.push_back(std::move(tl));
        return true;
    }
};

}  // namespace

// Parses the text with json-c and reads it into new data. On any fault it returns null, with the
// reason in error, and the parsed tree freed.
std::unique_ptr<SkeletonData> SkeletonData_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error)
{
    // The tokener takes an int length, so longer texts are refused here.
    if (length > (size_t)INT32_MAX) {
        *error = "the skeleton text is too long";
        return nullptr;
    }
    // A fresh tokener parses only the given bytes; json_tokener_continue means the value was not
    // finished within them.
    json_tokener* tok = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tok, text, (int)length);
    const json_tokener_error status = json_tokener_get_error(tok);
    // Anything but white space after the value is a fault too.
    size_t used = (size_t)json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (root == nullptr || status != json_tokener_success) {
        if (root != nullptr) json_object_put(root);
        *error = std::string("the skeleton is not JSON: ") +
                 (status == json_tokener_continue ? "the text ends early" : json_tokener_error_desc(status));
        return nullptr;
    }
    // Only white space may follow from where parsing stopped to the end, so "{...} x" fails.
    for (size_t i = used; i < length; ++i)
        if (!std::isspace((unsigned char)text[i])) {
            json_object_put(root);
            *error = "the skeleton is not JSON: text after the object";
            return nullptr;
        }
    auto data = std::make_unique<SkeletonData>();
    // The data keeps the atlas's address, and its attachments point at atlas regions. The atlas
    // must stay alive and unchanged while the data is in use.
    data->atlas = &atlas;
    Reader r(atlas, data.get());
    const bool ok = r.Read(root);
    // The tree is released whether or not reading succeeded; the data holds its own copies of
    // every value read.
    json_object_put(root);
    if (!ok) {
        *error = r.error;
        return nullptr;
    }
    return data;
}

// ---- Scrambling ---------------------------------------------------------------------

namespace {
// Constants that advance the scrambling key once per byte.
constexpr u32 kKeyMultiplier = 1103515245u;
constexpr u32 kKeyIncrement = 12345u;
}  // namespace

// Adds the key's low byte to each byte modulo 256, then steps the key by multiply and add modulo
// 2^32. The same seed always gives the same key sequence, and a length of 0 changes nothing.
void Skeleton_Scramble(u8* bytes, size_t length, u32 seed)
{
    u32 key = seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = (u8)(bytes[i] + (key & 0xFF));
        key = key * kKeyMultiplier + kKeyIncrement;
    }
}

// Subtracts the same key sequence, so unscrambling with the seed used to scramble restores the
// bytes. A byte 250 with key byte 10 scrambles to 4 and unscrambles back to 250.
void Skeleton_Unscramble(u8* bytes, size_t length, u32 seed)
{
    u32 key = seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = (u8)(bytes[i] - (key & 0xFF));
        key = key * kKeyMultiplier + kKeyIncrement;
    }
}
