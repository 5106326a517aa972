// CBackground: a single-image asset, drawn by the room's background layers,
// its tiles and the draw_background built-ins. A background of the game data
// shows an entry of a texture page (borrowed from the loaded file); one made
// at run time owns a bitmap and a texture made from it. Drawing uses the
// page entry when there is one, else the texture.
#pragma once

#include "Base/Types.h"

class CBitmap32;
class IBitmap;
struct TexturePageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Back to nothing: no bitmap, entry or texture, size 0, flags off.
    void Init();
    // From the BGND record at recordOffset of the loaded file (checked by the
    // table's reader): flags, page entry and its frame size.
    void LoadFromChunk(u32 recordOffset);
    // A copy of other (its own bitmap when other has one; the same page entry
    // otherwise) with a texture of its own.
    void Assign(const CBackground* other);

    // ---- Drawing: colours are colour words, angles in degrees ----
    void Draw(float x, float y);
    void DrawExt(u32 colour, float x, float y, float xscale, float yscale, float angle, float alpha);
    void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  u32 colour, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, const u32 colours[4], float alpha);
    void DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown, float regionLeft,
                   float regionTop, float regionWidth, float regionHeight, u32 colour, float alpha);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }

    // Releases the own texture (id -1) and frees the bitmap.
    void DropImage();

    int width = 0;
    int height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int texture = -1;                   // own texture; -1 none
    CBitmap32* bitmap = nullptr;        // owned (run-time backgrounds)
    TexturePageEntry* entry = nullptr;  // borrowed from the game data
};

// ---- Image operations -------------------------------------------------------------

// The image from a decoded image: flags and size from the arguments; an
// image larger than the largest texture becomes a red one of the largest
// size (and a console line says so).
void Background_CreateFromBitmap(CBackground* b, IBitmap* image, bool transparent, bool smooth, bool preload,
                                 bool direct);
// The image from a file of the save area, else the bundle (JPEG, GIF or
// PNG by its first bytes). False when the file cannot be read or decoded;
// the background is then unchanged.
bool Background_LoadFromFile(CBackground* b, const char* fileName, bool transparent, bool smooth, bool preload,
                             bool direct);
// Decodes image data (JPEG, GIF or PNG by their first bytes) into the
// background; false (and the background unchanged) when it cannot.
bool Background_LoadFromData(CBackground* b, const u8* data, int size, bool transparent, bool smooth, bool preload,
                             bool direct);
// w x h of colour at full alpha; not transparent, not smooth.
void Background_CreateColour(CBackground* b, int w, int h, u32 colour, bool preload);
// A gradient of kind 0..5 (GradientKind) from colour1 to colour2.
void Background_CreateGradient(CBackground* b, int w, int h, u32 colour1, u32 colour2, int kind, bool preload);
// The bitmap's alpha from other's (both need bitmaps; else a console line).
void Background_SetAlphaFromBackground(CBackground* b, const CBackground* other);
// A new texture from the bitmap (-1 without one), preloaded when asked.
void Background_RecreateTexture(CBackground* b);
// For a page background: its frame read back from the page into a bitmap
// of its own, the entry dropped, a texture made. False when it already has
// a bitmap or the page cannot be read.
bool Background_MakeOwnBitmap(CBackground* b);
// The page entry's address, else the texture id.
s64 Background_GetTexture(const CBackground* b);
// Draws stretched to w x h at (x, y); nothing for sizes below 1.
void Background_DrawStretched(CBackground* b, u32 colour, float x, float y, float w, float h, float alpha);
