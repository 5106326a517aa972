// The sprite table: one CSprite per index, read from the game data's SPRT
// chunk (layout in Sprite_Class.h) and grown at run time. An index is never
// reused: additions take a new last slot, a deleted sprite leaves an empty
// one. Beside it, what the game model asks of sprites by index (geometry and
// the per-pixel collision tests) and the instance whose sprite is being
// drawn.
//
// The area's state is one record, g_Sprites; Sprite_Reset empties it.
#pragma once

#include "Base/AssetTable.h"
#include "Base/Types.h"
#include "Sprite/Sprite_Class.h"

class CInstance;

struct SpriteState {
    AssetTable<CSprite> table;
    // The instance whose sprite draw_self or the room's default drawing is
    // drawing (skeleton sprites pose it); null otherwise.
    CInstance* drawnInstance = nullptr;
    // Set while the room drawing draws the cursor: no draw is culled.
    bool noCull = false;
};
extern SpriteState& g_Sprites;
inline void Sprite_SetNoCull(bool on) { g_Sprites.noCull = on; }

// ---- The table ----

// SPRT: fills the table (every slot's record checked against the file);
// false for a payload that does not fit the file.
bool Sprite_Load(u8* payload, u32 length);
// Destroys every sprite and name (the table is empty) and installs the
// compiler's sprite-name lookup.
void Sprite_Reset();
// Textures and local entries of every sprite (graphics start-up).
void Sprite_InitTextures();
int Sprite_Count();
bool Sprite_Exists(int index);
// Null outside the table and for an empty slot.
CSprite* Sprite_Data(int index);
// "<undefined>" outside the table and for an empty slot.
const char* Sprite_Name(int index);
// The first sprite named exactly name, or -1.
int Sprite_Find(const char* name);
// A new last slot named "__newsprite<index>" holding a sprite without
// frames; its index.
int Sprite_AddEmpty();
// Destroys the sprite and its name; the slot stays, empty. False for an
// index outside the table or an empty slot.
bool Sprite_Delete(int index);

// ---- Run-time sprites (Sprite_Runtime.cpp) ----
// Additions take a new last slot named "__newsprite<index>"; a failed one
// gives the slot back, so the next addition takes the same index. Files are
// looked up in the save area, else in the bundle.

// From an image file (".vxs": a vector file) or a URL ("http://",
// "https://": the index at once, the sprite empty until the download
// completes); the new index, -1 for a null name, a missing file or data
// that do not decode.
int Sprite_Add(const char* name, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xorigin, int yorigin);
// Reloads a slot (an empty one gets a sprite): a file gives the loader's
// answer (1 or 0); a URL starts the download and gives 0, as do an index
// outside the table and a missing file.
int Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int xorigin, int yorigin);
// Local files only, keeping the file's own alpha (the sprite counts as
// transparent; smooth has no effect).
int Sprite_AddAlpha(const char* name, int frames, bool precise, bool smooth, int xorigin, int yorigin);
int Sprite_ReplaceAlpha(int index, const char* name, int frames, bool precise, bool smooth, int xorigin,
                        int yorigin);
// From width x height RGBA pixels (rows top first; they stay the caller's),
// copied as they are; always the new index (an unusable size gives a sprite
// without frames).
int Sprite_AddFromMemory(const u8* rgba, int width, int height, int frames, bool precise, bool smooth, int xorigin,
                         int yorigin);
// A copy in a new slot; frames on game-data pages are read back into frame
// bitmaps of its own. -1 for a missing sprite.
int Sprite_Duplicate(int index);
// Copies source into index (an empty slot gets a sprite); false when source
// lies outside the table.
bool Sprite_Assign(int index, int source);

// The completion and clean-up of a sprite download (the asynchronous
// stage): the "Image Loaded" map ("filename", "id", "http_status",
// "status"), the sprite filled when the answer decodes.
class HTTP_REQ_CONTEXT;
int Sprite_HttpCallback(HTTP_REQ_CONTEXT* request, void* context, int* map);
void Sprite_HttpCleanup(HTTP_REQ_CONTEXT* request);

// ---- What the game model reads ----

// A sprite's bounding box (inclusive), origin, size, per-pixel collision
// flag, frame count and kind.
struct SpriteGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int originX = 0, originY = 0;
    int width = 0, height = 0;
    bool precise = false;
    int frames = 1;
    int kind = 0;
};
// False (and *out untouched) for a missing sprite.
bool Sprite_GetGeometry(int index, SpriteGeometry* out);

// Where a sprite frame stands for a mask test: the frame (image_index
// truncated), the instance position rounded to whole pixels, its scale and
// angle, and its bounding box (inclusive).
struct SpritePose {
    int frame = 0;
    int x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The per-pixel mask tests of a sprite frame posed at pose; the caller has
// already found the shape inside the pose's box. A rectangle or ellipse box
// is (left, top, right, bottom). A sprite without masks counts as solid; a
// missing sprite never collides.
bool Sprite_CollisionPoint(int sprite, const SpritePose& pose, int px, int py);
bool Sprite_CollisionRectangle(int sprite, const SpritePose& pose, int left, int top, int right, int bottom);
bool Sprite_CollisionEllipse(int sprite, const SpritePose& pose, int left, int top, int right, int bottom);
bool Sprite_CollisionLine(int sprite, const SpritePose& pose, int x1, int y1, int x2, int y2);
// Two posed sprites' masks overlap.
bool Sprite_PreciseCollision(int sprite, const SpritePose& pose, int otherSprite, const SpritePose& otherPose);

// ---- The drawn instance ----

// Sets the drawn instance for the life of the scope.
class SpriteDrawnInstance {
public:
    explicit SpriteDrawnInstance(CInstance* instance) : m_Previous(g_Sprites.drawnInstance)
    {
        g_Sprites.drawnInstance = instance;
    }
    ~SpriteDrawnInstance() { g_Sprites.drawnInstance = m_Previous; }
    SpriteDrawnInstance(const SpriteDrawnInstance&) = delete;
    SpriteDrawnInstance& operator=(const SpriteDrawnInstance&) = delete;

private:
    CInstance* m_Previous;
};
