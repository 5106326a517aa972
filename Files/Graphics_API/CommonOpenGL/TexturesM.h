// The GL texture store: every texture object of the process, created in GL
// lazily, bound on the eight texture stages with their sampler settings, the
// 16 x 16 white blank texture, render targets (a framebuffer with packed
// depth and stencil) and the render-target stack that surfaces push and pop.
//
// A texture made from image file data (PNG, "RAW ", "PVR!") keeps the data
// undecoded until it is first bound; one made from pixels keeps a pixel copy
// (allocated width x height RGBA) that is uploaded on first bind and again
// after its GL objects are released. Every GL call is followed by an error
// check that prints its label and carries on. Main thread only.
//
// The store's state is one record, g_TextureStore; TextureStore_Reset frees
// every object and starts again (tests, graphics start-up).
#pragma once

#include "Base/Types.h"

// Pixel formats of a texture object.
enum TextureFormat : u32 {
    TF_RGBA8 = 6,     // 8 bits a channel
    TF_RGBA4444 = 11, // 4 bits a channel, 16-bit pixels
};

// Texture object flags.
enum TextureFlags : u32 {
    TXF_NoHalving = 2,  // the image must not be halved by the texture scale
    TXF_NonPow2 = 4,    // the allocated size is not a power of two; always clamped
};

// Flags of CreateTexture and CreateTextureFromFileData.
constexpr int kCreateRenderTarget = 1;  // CreateTexture: a render target
constexpr int kCreateMayHalve = 1;      // CreateTextureFromFileData: may be halved

constexpr u32 kNoGLName = 0xFFFFFFFFu;  // a GL object not made yet

// Image data kinds, told by their first bytes.
enum TextureDataKind : int {
    TDK_None = 0,   // no data
    TDK_PNG,        // 0x89 "PNG" at 0
    TDK_Raw,        // "RAW " at 0: s32 width, height, kind (1: 4-4-4-4), then rows
    TDK_PVR,        // "PVR!" at 44: 52-byte header (height at 4, width at 8), PVRTC 4 bits
    TDK_Other,      // unusable
};

constexpr int kRawHeaderSize = 16;
constexpr int kRawKind4444 = 1;
constexpr int kPVRHeaderSize = 52;

struct GLTexture {
    u32 format;          // TextureFormat
    u32 sizeWord;        // bits 0-12 width - 1, 13-25 height - 1, 26-31 levels - 1
    u32 flags;           // TextureFlags
    u32 texture;         // GL name; kNoGLName until made (0 for an empty object)
    u32 framebuffer;     // render targets; kNoGLName when none
    u32 depthBuffer;
    u32 stencilBuffer;
    u8* pixels;          // allocated width x height x 4 (+16) bytes, or null
    const u8* data;      // image file data, decoded on first bind, or null
    u32 dataSize;
    bool ownsData;       // data is a copy released with the object
    int glWidth;         // size of the GL storage as last uploaded
    int glHeight;
    GLTexture* next;

    // The allocated size (the size word).
    int Width() const { return (int)(sizeWord & 0x1FFF) + 1; }
    int Height() const { return (int)((sizeWord >> 13) & 0x1FFF) + 1; }
    bool Uploaded() const { return texture != kNoGLName; }
};

// What CreateTextureFromFileData and CreateTextureFromRGBA report.
struct TextureInfo {
    int width;
    int height;
    int bitsPerPixel;   // 32 for TF_RGBA8, else 16
    int reserved;
    u32 format;
};

constexpr int kRenderTargetLevels = 100;
constexpr int kColourOutputs = 4;

struct RenderTargetStack {
    bool initialised;
    int top;                                               // 0: the base entry
    u32 entries[kRenderTargetLevels][1 + kColourOutputs];  // framebuffer, then outputs 0..3
    int outputsInUse;                                      // 1 on this platform
};

struct TextureStore {
    GLTexture* head;                 // the list, newest first
    GLTexture* blank;                // 16 x 16 opaque white
    GLTexture* debugFont;            // the debug font (Graphics_Debug.h), made on first use
    GLTexture* stageCache[8];        // last bound per stage (null: blank or none)
    int activeStage;
    int bindCount;                   // binds this frame (debug overlay)
    int scale;                       // texture scale: 1, or 2 to halve pages that may be halved
    RenderTargetStack targets;
    u32 currentFramebuffer;
    u32 defaultFramebuffer;          // the window's, from the platform's GL view
    u32 depthReadyFramebuffer;       // the last framebuffer found with its depth and stencil
};
extern TextureStore g_TextureStore;

// Render-target flip value: 1 while drawing into the window, -1 while drawing
// into a texture. Read by the viewport, culling and projection code.
extern int g_RenderTargetFlip;
// The shell's modal overlay draws into the window and puts the value back.
inline void GR_SetRenderTargetFlip(int flip) { g_RenderTargetFlip = flip; }

// Frees every texture object (and the blank texture), empties the stage
// cache and the render-target stack and sets the scale back to 1. GL objects
// are deleted when a context is current.
void TextureStore_Reset();

// ---- Texture objects ----

// A new texture of width x height. Plain textures get a pixel copy of the
// allocated size (the smallest powers of two not below the size, at most the
// maximum texture size); render targets get their GL texture and framebuffer
// now (exactly the size asked when flags has kCreateRenderTarget). Width or
// height 0 gives an empty object that is never uploaded.
GLTexture* CreateTexture(int width, int height, int levels, int flags, u32 format);
// A texture holding image file data, decoded on first bind. copy: the object
// keeps its own copy of the data (released with it); otherwise it borrows
// them, and they must live as long as the object. info gets the size the data
// name (1 x 1 for unusable data).
GLTexture* CreateTextureFromFileData(const u8* data, int size, TextureInfo* info, u32 format, int flags,
                                     bool copy);
// A plain texture with the pixels (width x height RGBA) in its pixel copy;
// null when none can be made.
GLTexture* CreateTextureFromRGBA(const u8* pixels, int width, int height, TextureInfo* info, u32 format);
// Copies width x height RGBA pixels to the top-left of the pixel copy (the
// rest cleared when smaller; rows and columns past the copy are dropped) and
// uploads the copy when the GL texture exists. True.
bool UpdateTexture(GLTexture* texture, int width, int height, const u8* pixels);
// Uploads a rectangle of the object's own pixel copy into its GL texture.
bool GR_Texture_UpdateRegion(GLTexture* texture, int x, int y, int width, int height);
// Makes the GL texture (first use, or after ReleaseTextureGL).
void UploadTexture(GLTexture* texture, bool bindBlankFirst);
// Decodes the object's PNG data into a new GL texture; its name, or 0.
u32 LoadTextureFromPNG(GLTexture* texture);
// The object's RGBA pixels: a full-size PNG decode (*decoded true; the caller
// calls PNG_FreeDecoder), the pixels of 32-bit "RAW " data, or the pixel
// copy; null otherwise.
const u8* GetTexturePixels(GLTexture* texture, bool* decoded);
// Deletes the GL objects, releases data and pixel copy, unlinks and deletes.
void FreeTexture(GLTexture* texture);
// Deletes the GL texture, framebuffer and renderbuffers (the next bind uploads
// again from the data or pixel copy).
void ReleaseTextureGL(GLTexture* texture);
// ReleaseTextureGL for every object of the store.
void Texture_ReleaseAllGL();
// Reads a PNG header into the object's size word (format RGBA8); prints
// "getTextureInfo :: a PNG error occured" and leaves it unchanged when it
// cannot.
void getTextureInfo(GLTexture* texture);
// The texels of the object's GL texture (uploading it first when needed),
// read back through a framebuffer: glWidth x glHeight RGBA pixels, rows top
// first (texel row 0 first), a memory-manager block owned by the caller; null
// when the texture cannot be uploaded or read.
u8* Texture_ReadTexels(GLTexture* texture, int* width, int* height);
// The kind of image data.
TextureDataKind Texture_DataKind(const u8* data, u32 size);

void SetupBlankTexture();
void FreeTextureResources();

// The smallest power of two not below size, capped at the maximum texture
// size.
int GetPow2TextureSize(int size);
// The smaller of GL's maximum texture size and 2048.
int GR_Texture_GetMaxSize();

// The texture scale (1 or 2): PNG pages that may be halved are decoded at
// half size while it is 2.
void GR_Texture_SetScale(int scale);
int GR_Texture_GetScale();

// No effect on this platform.
void Texture_Preload(GLTexture* texture);
void Texture_SetPriority(GLTexture* texture, int priority);

// ---- Stages ----

// Binds the texture (the blank texture for null) on stage 0..7 with the
// stage's sampler settings.
void SetTextureStage(int stage, GLTexture* texture);
// Binds the blank texture on the active stage.
void BindBlankTexture();
// Re-applies the stage's sampler settings (g_StageSamplers) to its texture.
void ApplyStageSampler(int stage);
// The active stage becomes 0 (frame end has already called
// glActiveTexture(GL_TEXTURE0)).
void Texture_ResetActiveStage();
// GL's texture bindings were changed outside the store: stage 0 becomes
// active and each stage's next bind reaches GL.
void Texture_ForgetBindings();

// ---- Render targets ----

// Adds a level copying the top; false when all 100 are in use.
bool pushRenderBufferStack();
// Binds the level below the top and removes the top; false at the base.
bool RestoreRenderTarget();
// Draws into the texture as colour output (only output 0 exists) of the top
// level; false for another output.
bool SetRenderTarget(int output, GLTexture* texture);
// Binds the window's framebuffer before each engine frame (platform).
void SetFrameBuffer(u32 framebuffer);
// Binds a framebuffer without recording it (read-back).
void BindFrameBuffer(u32 framebuffer);
u32 GR_GetCurrentFramebuffer();
// A render target gets its depth and stencil buffers (cleared to depth 1 and
// stencil 0, as they would have been since it was made) when something first
// needs them: a draw with the depth or stencil test on (the batch asks before
// each draw while either is on), or a clear to another stencil value. Makes
// them for the current framebuffer when it is a render target without them;
// the window's framebuffer has the GL view make its own
// (HostGL_NeedDepthStencil).
void GR_NeedDepthStencil();
// The window's framebuffer, given again whenever the GL view makes it again.
void GR_SetDefaultFramebuffer(u32 framebuffer);
u32 GR_GetDefaultFramebuffer();

// ---- PVRTC ----

// Decodes 4-bit PVRTC data of a power-of-two width x height image (at least
// 8 x 8 blocks of data are read: max(w, 8) * max(h, 8) / 2 bytes) into RGBA.
void PVR_DecodePVRTC4(const u8* data, int width, int height, u8* rgba);
// Bytes of 4-bit PVRTC data for a width x height image.
int PVR_DataSize(int width, int height);
