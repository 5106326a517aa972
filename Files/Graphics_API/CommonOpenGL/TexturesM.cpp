/*
 * Keeps every texture object in one list (g_TextureStore.head) and makes their GL textures lazily:
 * objects made from file data (PNG, "RAW ", PVR) or from RGBA pixels hold only bytes until
 * SetTextureStage or a render-target call first binds them, while render targets get their texture
 * and framebuffer at once. The stage cache mirrors what GL has bound on each stage: a texture
 * means that texture, null means the blank texture, and &s_unknownBinding means GL may hold
 * anything, so the next SetTextureStage must bind. Render targets are a stack of framebuffer
 * names, with g_RenderTargetFlip following it. Depth and stencil buffers are attached only when
 * GR_NeedDepthStencil asks, and depthReadyFramebuffer remembers the last framebuffer so prepared.
 */
#include "Graphics_API/CommonOpenGL/TexturesM.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/PNG_Main.h"
#include "host/HostGL.h"

TextureStore g_TextureStore = {};
// 1 while drawing to the stack's bottom level, -1 after SetRenderTarget; RestoreRenderTarget sets
// 1 again only when the stack is back at level 0.
int g_RenderTargetFlip = 1;

namespace {

// Side of the blank texture, which is filled with opaque white.
constexpr int kBlankSize = 16;
// All six bits of the size word's level field set; it marks a render target allocated at its exact
// size.
constexpr int kLevelsExact = 63;     // level field of an exactly sized render target
// Sides are stored as value - 1 in 13 bits, so 1..8192 fit.
constexpr int kSizeFieldMax = 8192;  // 13 bits of the size word
// Extra bytes after each CPU pixel copy, beyond pw * ph * 4.
constexpr int kPixelCopyPad = 16;
// Cap on any side, whatever GL reports.
constexpr int kMaxDeviceTextureSize = 2048;

// Marks a stage whose GL binding the cache does not know (a texture bound
// directly while it was made), so the next SetTextureStage binds again.
GLTexture s_unknownBinding = {};

// Bits 0-12 hold width - 1, bits 13-25 height - 1, bits 26-31 the level field; e.g. 256 x 128 with
// field 0 gives 255 | 127 << 13 = 1040639. Callers that only learn a size pass sizeWord >> 26 to
// keep the old level field.
u32 MakeSizeWord(int width, int height, int levelsField)
{
    return ((u32)(width - 1) & 0x1FFF) | ((u32)(height - 1) & 0x1FFF) << 13 | ((u32)levelsField & 63) << 26;
}

// 64 & 63 is 0, so 64 passes; 0 and negatives fail on n > 0.
bool IsPow2(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Little-endian, the order of the RAW and PVR headers' words.
s32 ReadS32(const u8* p)
{
    return (s32)((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
}

// New objects go to the head of the list; kNoGLName in every name means no GL object has been made
// yet.
GLTexture* NewObject(u32 format)
{
    GLTexture* t = new GLTexture();
    t->format = format;
    t->texture = kNoGLName;
    t->framebuffer = kNoGLName;
    t->depthBuffer = kNoGLName;
    t->stencilBuffer = kNoGLName;
    t->next = g_TextureStore.head;
    g_TextureStore.head = t;
    return t;
}

// Both kNoGLName and 0 count as no object; 0 is what CreateTexture gives a zero-sized object.
bool HasName(u32 name)
{
    return name != kNoGLName && name != 0;
}

// Binds a texture on the active stage outside the stage cache.
void BindDirect(u32 name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    g_TextureStore.stageCache[g_TextureStore.activeStage] = &s_unknownBinding;
}

// glActiveTexture is skipped when the recorded stage matches, so activeStage must follow GL;
// Texture_ForgetBindings and Texture_ResetActiveStage keep them together.
void MakeActive(int stage)
{
    if (g_TextureStore.activeStage == stage) return;
    glActiveTexture(GL_TEXTURE0 + (GLenum)stage);
    g_TextureStore.activeStage = stage;
}

// Filter and wrap of the texture bound on the stage, from its sampler states.
void SetSamplerParameters(int stage, bool clampAlways)
{
    // A sampler state of 1 selects nearest filtering or clamping; any other value gives linear
    // filtering or repeat. clampAlways forces clamping, used for textures flagged
    // non-power-of-two.
    const u32* s = g_StageSamplers[stage];
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s[SS_MagFilter] == 1 ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s[SS_MinFilter] == 1 ? GL_NEAREST : GL_LINEAR);
    bool clampU = clampAlways || s[SS_AddressU] == 1;
    bool clampV = clampAlways || s[SS_AddressV] == 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clampU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clampV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

// Size of the allocation for one side (before the exact render-target rule).
int AllocatedSide(int size)
{
    // E.g. 300 becomes 512 when GL allows 512 or more.
    int n = GetPow2TextureSize(size);
    if (n > kMaxDeviceTextureSize) n /= 2;
    return n;
}

// Prints the framebuffer guard's line for a name that is no framebuffer;
// false then.
bool GuardFramebuffer(u32 framebuffer, int line)
{
    // Only kNoGLName is refused; 0, the window's framebuffer in GL, passes.
    if (framebuffer != kNoGLName) return true;
    WarningConsole->Output("File: %s\n, Line: %d\n\n", __FILE__, line);
    return false;
}

// Runs once: level 0's first output is whatever framebuffer is current at first use, and one
// output is in use.
void InitTargets()
{
    RenderTargetStack& s = g_TextureStore.targets;
    if (s.initialised) return;
    s.initialised = true;
    s.top = 0;
    std::memset(s.entries[0], 0, sizeof s.entries[0]);
    s.entries[0][0] = g_TextureStore.currentFramebuffer;
    s.outputsInUse = 1;
}

// Makes the depth and stencil buffers of the render target whose framebuffer
// is bound, cleared to depth 1 and stencil 0 whatever the write masks and the
// scissor box are.
void AttachDepthStencil(GLTexture* t, int width, int height)
{
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    t->depthBuffer = depth;
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // With packed depth-stencil a single renderbuffer serves both attachments; otherwise depth is
    // 24 bits where supported, else 16, and a separate 8-bit stencil buffer is made only when
    // supported.
    if (g_GLCaps.packedDepthStencil) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, g_GLCaps.depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16,
                              width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (g_GLCaps.stencil8) {
            GLuint stencil = 0;
            glGenRenderbuffers(1, &stencil);
            t->stencilBuffer = stencil;
            DebugConsole->Output("StencilID: %d\n", (int)stencil);
            glBindRenderbuffer(GL_RENDERBUFFER, stencil);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }
    // Leaves no renderbuffer bound, so later renderbuffer calls cannot change this one.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    // The write masks and scissor test are saved, opened for the clear and restored, so the clear
    // reaches the whole buffer and the caller's state is unchanged.
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glDepthMask(depthMask);
    glStencilMask((GLuint)stencilMask);
    GL_CHECK("AttachDepthStencil");
}

// Makes the render target's framebuffer with the texture as its colour,
// cleared; its depth and stencil buffers come when first needed
// (GR_NeedDepthStencil).
void SetupFrameBuffer(GLTexture* t, int width, int height)
{
    // Bound outside the stage cache, so the stage is marked unknown and the next SetTextureStage
    // binds again.
    BindDirect(t->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    GL_CHECK("glGenFramebuffersOES");
    t->framebuffer = fb;
    // A new framebuffer can get the name of a deleted one that was marked depth-ready; forgetting
    // it makes GR_NeedDepthStencil attach buffers to this one.
    if (g_TextureStore.depthReadyFramebuffer == fb) g_TextureStore.depthReadyFramebuffer = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    GL_CHECK("glBindFramebufferOES(1)");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    GL_CHECK("glFramebufferTexture2DOES");

    // The new target starts cleared whatever the write masks are.
    GLboolean colourMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Viewport and scissor are set to the target's size for the clear, then the device's viewport
    // is set again.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    const int* v = g_GraphicsDevice.glViewport;
    GR_SetGLViewport(v[0], v[1], v[2], v[3]);

    // An incomplete framebuffer is only reported; the object keeps it.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        WarningConsole->Output("CreateTexture(): Ooops frame buffer Kaput 0x%04x (%d)\n", (unsigned)status,
                               (int)status);
    // Rebinds the framebuffer the store calls current, so making a target never changes where
    // drawing goes.
    glBindFramebuffer(GL_FRAMEBUFFER, g_TextureStore.currentFramebuffer);
    GL_CHECK("glBindFramebufferOES(2)");
}

// Makes the object's GL texture and binds it; each step checked with its
// label.
void GenerateTexture(GLTexture* t, const char* generateLabel, const char* bindLabel)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    GL_CHECK(generateLabel);
    t->texture = name;
    BindDirect(name);
    GL_CHECK(bindLabel);
}

// Makes the GL texture and gives it RGBA pixels (null: empty storage).
void MakeGLTexture(GLTexture* t, int width, int height, GLenum type, const void* pixels)
{
    GenerateTexture(t, "GLError  #1", "GLError  #2");
    // 4444 rows are two bytes a pixel, so an odd width (3 pixels: 6-byte rows) would break the
    // default 4-byte alignment; it is set back to 4 after the upload.
    if (type == GL_UNSIGNED_SHORT_4_4_4_4) glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, type, pixels);
    if (type == GL_UNSIGNED_SHORT_4_4_4_4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL_CHECK("GLError  #3");
    t->glWidth = width;
    t->glHeight = height;
}

// A "RAW " or PVR header's size, when the data hold the whole image and the
// size fits a texture.
bool ImageFits(int width, int height, s64 bytes, u32 available)
{
    int m = GR_Texture_GetMaxSize();
    // bytes is computed by the callers in 64 bits, so w * h * 4 cannot wrap; e.g. a 2048 x 2048
    // 8-bit RAW needs kRawHeaderSize + 16777216 bytes.
    return width >= 1 && height >= 1 && width <= m && height <= m && bytes <= (s64)available;
}

bool UploadRaw(GLTexture* t)
{
    // RAW header words: width at 4, height at 8, pixel kind at 12; pixels follow kRawHeaderSize.
    int w = ReadS32(t->data + 4);
    int h = ReadS32(t->data + 8);
    bool packed = ReadS32(t->data + 12) == kRawKind4444;
    if (!ImageFits(w, h, kRawHeaderSize + (s64)w * h * (packed ? 2 : 4), t->dataSize)) return false;
    t->sizeWord = MakeSizeWord(w, h, (int)(t->sizeWord >> 26));
    t->format = packed ? TF_RGBA4444 : TF_RGBA8;
    MakeGLTexture(t, w, h, packed ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, t->data + kRawHeaderSize);
    return true;
}

// PVRTC is decoded here to 8-bit RGBA: the GL of this machine has no PVRTC.
bool UploadPVR(GLTexture* t)
{
    // The PVR header holds the height at 4 and the width at 8, the reverse of RAW; only
    // power-of-two sides are taken.
    int h = ReadS32(t->data + 4);
    int w = ReadS32(t->data + 8);
    if (!IsPow2(w) || !IsPow2(h) || !ImageFits(w, h, kPVRHeaderSize + (s64)PVR_DataSize(w, h), t->dataSize))
        return false;
    u8* rgba = (u8*)MEM_ALLOC_RAW((size_t)w * h * 4);
    if (rgba == nullptr) return false;
    PVR_DecodePVRTC4(t->data + kPVRHeaderSize, w, h, rgba);
    t->sizeWord = MakeSizeWord(w, h, (int)(t->sizeWord >> 26));
    t->format = TF_RGBA8;
    MakeGLTexture(t, w, h, GL_UNSIGNED_BYTE, rgba);
    // glTexImage2D has copied the pixels, so the decoded buffer can go at once.
    MEM_FREE(rgba);
    return true;
}

void DeleteGLObjects(GLTexture* t)
{
    if (HasName(t->texture)) {
        GLuint name = t->texture;
        glDeleteTextures(1, &name);
        // Stages caching this texture become unknown, since GL falls back to texture 0 when a
        // bound texture is deleted.
        for (GLTexture*& cached : g_TextureStore.stageCache)
            if (cached == t) cached = &s_unknownBinding;
    }
    if (HasName(t->framebuffer)) {
        GLuint name = t->framebuffer;
        glDeleteFramebuffers(1, &name);
        // The name may be reused by a new framebuffer, which must not be taken as depth-ready.
        if (g_TextureStore.depthReadyFramebuffer == name) g_TextureStore.depthReadyFramebuffer = 0;
    }
    if (HasName(t->depthBuffer)) {
        GLuint name = t->depthBuffer;
        glDeleteRenderbuffers(1, &name);
    }
    if (HasName(t->stencilBuffer)) {
        GLuint name = t->stencilBuffer;
        glDeleteRenderbuffers(1, &name);
    }
}

}  // namespace

TextureDataKind Texture_DataKind(const u8* data, u32 size)
{
    if (data == nullptr) return TDK_None;
    // PNG is tested first, then the RAW tag at the start, then the PVR tag at offset 44; each test
    // needs the data to be long enough for it.
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return TDK_PNG;
    if (size >= kRawHeaderSize && std::memcmp(data, "RAW ", 4) == 0) return TDK_Raw;
    if (size >= kPVRHeaderSize && std::memcmp(data + 44, "PVR!", 4) == 0) return TDK_PVR;
    return TDK_Other;
}

int GR_Texture_GetMaxSize()
{
    // The smaller of GL's limit and 2048.
    int m = g_GLCaps.maxTextureSize;
    return m < kMaxDeviceTextureSize ? m : kMaxDeviceTextureSize;
}

// Smallest power of two not below size, capped at the maximum; e.g. 100 gives 128 and 5000 gives
// 2048 when the maximum is 2048. Sizes of 1 or less give 1, and a maximum below 1 (caps not yet
// read) is returned as is.
int GetPow2TextureSize(int size)
{
    int m = GR_Texture_GetMaxSize();
    if (m < 1) return m;
    int n = 1;
    while (n < size && n < m) n <<= 1;
    return n > m ? m : n;
}

void GR_Texture_SetScale(int scale)
{
    // Only 1 or 2 are kept; any value of 2 or more becomes 2.
    g_TextureStore.scale = scale >= 2 ? 2 : 1;
}

int GR_Texture_GetScale()
{
    return g_TextureStore.scale >= 2 ? 2 : 1;
}

void Texture_Preload(GLTexture*) {}
void Texture_SetPriority(GLTexture*, int) {}

// ---- Texture objects ----

GLTexture* CreateTexture(int width, int height, int levels, int flags, u32 format)
{
    GL_CHECK("CreateTexture");
    // A zero or negative size gives a placeholder: size word all ones and GL names 0, which
    // Texture_ReadTexels and Texture_ReleaseAllGL skip.
    if (width <= 0 || height <= 0) {
        GLTexture* t = NewObject(format);
        t->sizeWord = 0xFFFFFFFFu;
        t->texture = t->framebuffer = t->depthBuffer = t->stencilBuffer = 0;
        return t;
    }
    bool target = (flags & kCreateRenderTarget) != 0;
    int pw, ph, levelField;
    // A render target with non-power-of-two support is allocated at its exact size, capped at
    // 8192, and marked with level field 63; anything else rounds each side up to a power of two.
    if (target && g_GLCaps.npot) {
        pw = width < kSizeFieldMax ? width : kSizeFieldMax;
        ph = height < kSizeFieldMax ? height : kSizeFieldMax;
        levelField = kLevelsExact;
    } else {
        pw = AllocatedSide(width);
        ph = AllocatedSide(height);
        levelField = levels - 1;
    }
    // Reached when the maximum size is not known (below 1).
    if (pw < 1 || ph < 1) return nullptr;
    GLTexture* t = NewObject(format);
    t->sizeWord = MakeSizeWord(pw, ph, levelField);
    BindBlankTexture();
    // A plain texture gets only a CPU RGBA buffer here; its GL texture is made from that buffer
    // when it is first bound.
    if (!target) {
        t->pixels = (u8*)MEM_ALLOC((size_t)pw * ph * 4 + kPixelCopyPad);
        if (t->pixels == nullptr) {
            FreeTexture(t);
            return nullptr;
        }
        return t;
    }
    // A render target is made at once, with empty storage and its framebuffer.
    GenerateTexture(t, "glGenTextures", "glBindTexture");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL_CHECK("glTexParameterf");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GL_CHECK("glTexImage2D");
    t->glWidth = pw;
    t->glHeight = ph;
    // Non-power-of-two targets are always clamped when sampled.
    if (!IsPow2(pw) || !IsPow2(ph)) t->flags |= TXF_NonPow2;
    SetupFrameBuffer(t, pw, ph);
    return t;
}

void getTextureInfo(GLTexture* t)
{
    if (t == nullptr) return;
    int w = 0, h = 0;
    // Only the header is read, to learn the size without decoding; sides above 8192 do not fit the
    // 13-bit fields and leave the size word unchanged.
    if (!PNG_ReadHeader(t->data, (int)t->dataSize, &w, &h, "getTextureInfo :: a PNG error occured")) return;
    if (w > kSizeFieldMax || h > kSizeFieldMax) {
        WarningConsole->Output("getTextureInfo :: a PNG error occured\n");
        return;
    }
    t->sizeWord = MakeSizeWord(w, h, (int)(t->sizeWord >> 26));
    t->format = TF_RGBA8;
}

GLTexture* CreateTextureFromFileData(const u8* data, int size, TextureInfo* info, u32 format, int flags, bool copy)
{
    if (data == nullptr || size < 0) size = 0;
    GLTexture* t = NewObject(format);
    // With copy the object owns its bytes and frees them with itself; a failed allocation leaves
    // it without data. Without copy the caller's bytes must outlive the object.
    if (copy && data != nullptr && size > 0) {
        u8* own = (u8*)MEM_ALLOC_RAW(size);
        if (own != nullptr) std::memcpy(own, data, (size_t)size);
        t->data = own;
        t->ownsData = own != nullptr;
    } else {
        t->data = data;
    }
    t->dataSize = t->data != nullptr ? (u32)size : 0;
    // 1 x 1 until a header gives the real size.
    t->sizeWord = MakeSizeWord(1, 1, 0);
    // Halving stays off unless the caller allows it; this assignment replaces any earlier flags.
    if ((flags & kCreateMayHalve) == 0) t->flags = TXF_NoHalving;
    // Only headers are read here; no GL work happens until the texture is first bound.
    switch (Texture_DataKind(t->data, t->dataSize)) {
    case TDK_PNG:
        getTextureInfo(t);
        break;
    case TDK_Raw: {
        int w = ReadS32(t->data + 4), h = ReadS32(t->data + 8);
        if (w >= 1 && h >= 1 && w <= kSizeFieldMax && h <= kSizeFieldMax) t->sizeWord = MakeSizeWord(w, h, 0);
        t->format = ReadS32(t->data + 12) == kRawKind4444 ? TF_RGBA4444 : TF_RGBA8;
        break;
    }
    case TDK_PVR: {
        int h = ReadS32(t->data + 4), w = ReadS32(t->data + 8);
        if (w >= 1 && h >= 1 && w <= kSizeFieldMax && h <= kSizeFieldMax) t->sizeWord = MakeSizeWord(w, h, 0);
        t->format = TF_RGBA8;
        break;
    }
    default:
        break;
    }
    if (info != nullptr) {
        info->width = t->Width();
        info->height = t->Height();
        info->bitsPerPixel = t->format == TF_RGBA8 ? 32 : 16;
        info->reserved = 0;
        info->format = t->format;
    }
    return t;
}

// info reports the allocated, power-of-two size, e.g. 100 x 60 gives 128 x 64.
GLTexture* CreateTextureFromRGBA(const u8* pixels, int width, int height, TextureInfo* info, u32)
{
    if (info != nullptr) {
        info->width = GetPow2TextureSize(width);
        info->height = GetPow2TextureSize(height);
        info->bitsPerPixel = 32;
        info->reserved = 0;
        info->format = TF_RGBA8;
    }
    // Flags 0 give a plain texture with a CPU buffer, which UpdateTexture fills.
    GLTexture* t = CreateTexture(width, height, 0, 0, TF_RGBA8);
    if (t == nullptr) return nullptr;
    UpdateTexture(t, width, height, pixels);
    return t;
}

bool UpdateTexture(GLTexture* t, int width, int height, const u8* pixels)
{
    // Always true; a missing input or CPU buffer does nothing.
    if (t == nullptr || width <= 0 || height <= 0 || pixels == nullptr || t->pixels == nullptr) return true;
    int pw = t->Width(), ph = t->Height();
    // A smaller image leaves the rest transparent black; e.g. 100 x 60 into 128 x 64 copies 60
    // rows of 400 bytes into rows 512 bytes apart and zeroes the rest. A larger image is cropped.
    if (width < pw || height < ph) std::memset(t->pixels, 0, (size_t)pw * ph * 4);
    int columns = width < pw ? width : pw;
    int rows = height < ph ? height : ph;
    for (int y = 0; y < rows; ++y)
        std::memcpy(t->pixels + (size_t)y * pw * 4, pixels + (size_t)y * width * 4, (size_t)columns * 4);
    DebugConsole->Output("Check TextureID\n");
    // An existing GL texture receives the whole buffer again; otherwise the buffer is uploaded
    // when the texture is first bound.
    if (HasName(t->texture)) {
        BindBlankTexture();
        BindDirect(t->texture);
        DebugConsole->Output("Check glTexParameterf\n");
        DebugConsole->Output("Check glTexImage2D\n");
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels);
        GL_CHECK("glTexImage2D");
        t->glWidth = pw;
        t->glHeight = ph;
    }
    DebugConsole->Output("finished!!\n");
    return true;
}

bool GR_Texture_UpdateRegion(GLTexture* t, int x, int y, int width, int height)
{
    if (t == nullptr || t->pixels == nullptr) return false;
    // The caller has already changed the CPU pixels; this sends the rectangle to GL and does
    // nothing before the GL texture exists.
    if (!HasName(t->texture)) return true;
    int pw = t->Width(), ph = t->Height();
    // Clips to the texture; e.g. x = -10, width 30 on a 64-wide texture gives x0 = 0 and w = 20.
    if (x >= pw || y >= ph || (s64)x + width < 0 || (s64)y + height < 0) return true;
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    s64 x1 = (s64)x + width, y1 = (s64)y + height;
    if (x1 > pw) x1 = pw;
    if (y1 > ph) y1 = ph;
    int w = (int)(x1 - x0), h = (int)(y1 - y0);
    if (w <= 0 || h <= 0) return true;
    // The rectangle is copied into a packed block because GL ES 2.0 has no unpack row length to
    // read it in place.
    u8* block = (u8*)MEM_ALLOC_RAW((size_t)w * h * 4);
    if (block == nullptr) return false;
    for (int row = 0; row < h; ++row)
        std::memcpy(block + (size_t)row * w * 4, t->pixels + ((size_t)(y0 + row) * pw + x0) * 4, (size_t)w * 4);
    BindBlankTexture();
    BindDirect(t->texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    GL_CHECK("glTexSubImage2D");
    MEM_FREE(block);
    return true;
}

u32 LoadTextureFromPNG(GLTexture* t)
{
    bool halve = (t->flags & TXF_NoHalving) == 0;
    int w = 0, h = 0;
    // Halving is asked for unless the texture is flagged TXF_NoHalving.
    const u8* pixels = PNG_LoadImage(t->data, (int)t->dataSize, &w, &h, halve);
    if (pixels == nullptr) {
        WarningConsole->Output("LoadTextureFromPNG :: a PNG error occured\n");
        return 0;
    }
    int m = GR_Texture_GetMaxSize();
    if (w > m || h > m) {
        WarningConsole->Output("LoadTextureFromPNG :: %d x %d exceeds the maximum texture size of %d\n", w, h, m);
        PNG_FreeDecoder();
        return 0;
    }
    BindBlankTexture();
    int factor = halve ? GR_Texture_GetScale() : 1;
    // The size word records the decoded size times the scale when halving is allowed (256 x 128
    // with scale 2 records 512 x 256), while glWidth and glHeight keep the decoded size.
    t->sizeWord = MakeSizeWord(w * factor, h * factor, (int)(t->sizeWord >> 26));
    MakeGLTexture(t, w, h, GL_UNSIGNED_BYTE, pixels);
    // The decoder is freed only after glTexImage2D has taken the pixels.
    PNG_FreeDecoder();
    t->format = TF_RGBA8;
    return t->texture;
}

void UploadTexture(GLTexture* t, bool bindBlankFirst)
{
    if (t == nullptr) return;
    if (bindBlankFirst) BindBlankTexture();
    if (t->data != nullptr) {
        bool made = false;
        switch (Texture_DataKind(t->data, t->dataSize)) {
        case TDK_PNG:
            DebugConsole->Output("Texture #3 %d,%d\n", t->Width(), t->Height());
            made = LoadTextureFromPNG(t) != 0;
            break;
        case TDK_Raw: made = UploadRaw(t); break;
        case TDK_PVR: made = UploadPVR(t); break;
        default: break;
        }
        // PNG failures were reported by LoadTextureFromPNG itself, so only the other kinds report
        // here.
        if (!made && t->texture == kNoGLName && Texture_DataKind(t->data, t->dataSize) != TDK_PNG)
            WarningConsole->Output("FAILED\n");
    } else {
        DebugConsole->Output("Texture #1 %d,%d\n", t->Width(), t->Height());
        // Without file data or CPU pixels the object is a render target made empty, so it gets its
        // framebuffer as well.
        if (t->pixels == nullptr) {
            MakeGLTexture(t, t->Width(), t->Height(), GL_UNSIGNED_BYTE, nullptr);
            SetupFrameBuffer(t, t->Width(), t->Height());
        } else {
            DebugConsole->Output("Texture #2 %d,%d\n", t->Width(), t->Height());
            MakeGLTexture(t, t->Width(), t->Height(), GL_UNSIGNED_BYTE, t->pixels);
        }
    }
    GL_CHECK("GLError  #4");
    // Non-power-of-two results are always clamped when sampled.
    if (t->Uploaded() && (!IsPow2(t->Width()) || !IsPow2(t->Height()))) t->flags |= TXF_NonPow2;
    GL_CHECK("GLError  #5");
}

const u8* GetTexturePixels(GLTexture* t, bool* decoded)
{
    // *decoded is true only when the pixels come from the PNG decoder; 8-bit RAW pixels point
    // straight into the file data.
    if (decoded != nullptr) *decoded = false;
    if (t == nullptr) return nullptr;
    if (t->data == nullptr) return t->pixels;
    switch (Texture_DataKind(t->data, t->dataSize)) {
    case TDK_PNG: {
        int w = 0, h = 0;
        const u8* pixels = PNG_LoadImage(t->data, (int)t->dataSize, &w, &h, false);
        if (pixels != nullptr && decoded != nullptr) *decoded = true;
        return pixels;
    }
    case TDK_Raw: {
        int w = ReadS32(t->data + 4), h = ReadS32(t->data + 8);
        // 4444 RAW and PVR data have no 8-bit pixels to return.
        if (ReadS32(t->data + 12) == kRawKind4444) return nullptr;
        if (w < 1 || h < 1 || kRawHeaderSize + (s64)w * h * 4 > (s64)t->dataSize) return nullptr;
        return t->data + kRawHeaderSize;
    }
    case TDK_PVR: return nullptr;
    default:
        WarningConsole->Output("FAILED\n");
        return nullptr;
    }
}

u8* Texture_ReadTexels(GLTexture* t, int* width, int* height)
{
    // Uploads first if needed, then reads the GL texture back through a temporary framebuffer into
    // a new glWidth * glHeight * 4 buffer.
    if (t == nullptr || t->sizeWord == 0xFFFFFFFFu) return nullptr;
    if (!t->Uploaded()) UploadTexture(t, true);
    if (!t->Uploaded() || t->glWidth < 1 || t->glHeight < 1) return nullptr;
    int w = t->glWidth, h = t->glHeight;
    u8* pixels = (u8*)MEM_ALLOC((size_t)w * h * 4);
    if (pixels == nullptr) return nullptr;
    // Drawing still held by the batch reaches the texture before it is read.
    Graphics::Flush();
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // Packing 1 gives rows with no padding, matching the buffer; 4 is GL's default.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        ok = GL_CHECK("Texture_ReadTexels") == GL_NO_ERROR;
    }
    // The temporary framebuffer is replaced by the current one before being deleted, on success
    // and failure alike.
    glBindFramebuffer(GL_FRAMEBUFFER, g_TextureStore.currentFramebuffer);
    glDeleteFramebuffers(1, &fb);
    if (!ok) {
        MEM_FREE(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

void ReleaseTextureGL(GLTexture* t)
{
    if (t == nullptr) return;
    DeleteGLObjects(t);
    // The file data and CPU pixels stay, so the GL objects can be made again from them at the next
    // bind.
    t->texture = t->framebuffer = t->depthBuffer = t->stencilBuffer = kNoGLName;
}

void Texture_ReleaseAllGL()
{
    // Placeholders from a zero-sized CreateTexture are skipped.
    for (GLTexture* t = g_TextureStore.head; t != nullptr; t = t->next)
        if (t->sizeWord != 0xFFFFFFFFu) ReleaseTextureGL(t);
}

void FreeTexture(GLTexture* t)
{
    if (t == nullptr) return;
    // The vertex batch forgets the texture first, so it cannot be drawn with it after it is gone.
    VertexBatch_ForgetTexture(t);
    DeleteGLObjects(t);
    for (GLTexture*& cached : g_TextureStore.stageCache)
        if (cached == t) cached = &s_unknownBinding;
    if (t->ownsData) MEM_FREE((void*)t->data);
    MEM_FREE(t->pixels);
    // Unlinks by walking pointers to the links, so the head is handled like any other link.
    for (GLTexture** p = &g_TextureStore.head; *p != nullptr; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    // The blank texture, once freed, is null until SetupBlankTexture makes another.
    if (g_TextureStore.blank == t) g_TextureStore.blank = nullptr;
    delete t;
}

void SetupBlankTexture()
{
    GL_CHECK("SetupBlankTexture");
    // Made as a plain texture; its GL texture comes from the white pixels when first bound.
    GLTexture* t = CreateTexture(kBlankSize, kBlankSize, 1, 0, TF_RGBA8);
    if (t == nullptr) return;
    u8 white[kBlankSize * kBlankSize * 4];
    std::memset(white, 0xFF, sizeof white);
    UpdateTexture(t, kBlankSize, kBlankSize, white);
    g_TextureStore.blank = t;
}

void FreeTextureResources()
{
    GL_CHECK("FreeTextureResources");
    // What GL has bound on the stages is not known yet.
    Texture_ForgetBindings();
    if (g_TextureStore.blank != nullptr) FreeTexture(g_TextureStore.blank);
    SetupBlankTexture();
}

void TextureStore_Reset()
{
    TextureStore& s = g_TextureStore;
    while (s.head != nullptr) FreeTexture(s.head);
    // The framebuffer names survive the reset; everything else goes back to its initial value,
    // with scale 1.
    u32 current = s.currentFramebuffer, window = s.defaultFramebuffer;
    s = TextureStore{};
    s.currentFramebuffer = current;
    s.defaultFramebuffer = window;
    s.scale = 1;
    g_RenderTargetFlip = 1;
    for (GLTexture*& cached : s.stageCache) cached = &s_unknownBinding;
}

// ---- Stages ----

void SetTextureStage(int stage, GLTexture* t)
{
    TextureStore& s = g_TextureStore;
    if (stage < 0 || stage >= kTextureStages) return;
    // A cached stage needs nothing when the texture is uploaded; for null it needs nothing unless
    // a blank texture exists that still has to be uploaded.
    if (s.stageCache[stage] == t) {
        if (t != nullptr && t->Uploaded()) return;
        if (t == nullptr && !(s.blank != nullptr && !s.blank->Uploaded())) return;
    }
    // Before the device is ready nothing is bound and the cache keeps its old value.
    if (!g_GraphicsDevice.initialised) return;
    MakeActive(stage);
    if (t != nullptr) {
        if (!t->Uploaded()) UploadTexture(t, true);
        if (!t->Uploaded()) {
            // Nothing to bind: the blank texture stays (the next bind tries again).
            s.stageCache[stage] = nullptr;
            return;
        }
        // bindCount counts each glBindTexture made here.
        s.bindCount++;
        glBindTexture(GL_TEXTURE_2D, t->texture);
        s.stageCache[stage] = t;
        SetSamplerParameters(stage, (t->flags & TXF_NonPow2) != 0);
        return;
    }
    if (s.blank == nullptr) return;
    if (!s.blank->Uploaded()) UploadTexture(s.blank, false);
    s.bindCount++;
    glBindTexture(GL_TEXTURE_2D, s.blank->texture);
    // Null in the cache means the blank texture is bound.
    s.stageCache[stage] = nullptr;
    SetSamplerParameters(stage, false);
}

void BindBlankTexture()
{
    TextureStore& s = g_TextureStore;
    int stage = s.activeStage;
    // A bind is counted only when the cache did not already say blank, though glBindTexture is
    // called either way.
    if (s.stageCache[stage] != nullptr) s.bindCount++;
    if (s.blank == nullptr) {
        // Without a blank texture nothing is bound, so the stage's binding is unknown.
        s.stageCache[stage] = &s_unknownBinding;
        return;
    }
    if (!s.blank->Uploaded()) UploadTexture(s.blank, false);
    glBindTexture(GL_TEXTURE_2D, s.blank->texture);
    s.stageCache[stage] = nullptr;
    SetSamplerParameters(stage, false);
}

void ApplyStageSampler(int stage)
{
    TextureStore& s = g_TextureStore;
    if (stage < 0 || stage >= kTextureStages) return;
    GLTexture* t = s.stageCache[stage];
    // Only stages with a known, uploaded texture get their sampler states again; blank and unknown
    // stages are skipped.
    if (t == nullptr || t == &s_unknownBinding || !t->Uploaded()) return;
    MakeActive(stage);
    SetSamplerParameters(stage, (t->flags & TXF_NonPow2) != 0);
}

void Texture_ResetActiveStage()
{
    g_TextureStore.activeStage = 0;
}

void Texture_ForgetBindings()
{
    glActiveTexture(GL_TEXTURE0);
    g_TextureStore.activeStage = 0;
    for (GLTexture*& cached : g_TextureStore.stageCache) cached = &s_unknownBinding;
}

// ---- Render targets ----

bool pushRenderBufferStack()
{
    RenderTargetStack& s = g_TextureStore.targets;
    InitTargets();
    // At most kRenderTargetLevels levels; a push at the top fails and changes nothing.
    if (s.top >= kRenderTargetLevels - 1) return false;
    GL_CHECK("pushRenderBufferStack #1");
    s.top++;
    // The new level starts as a copy of the one below, so drawing goes where it did until
    // SetRenderTarget replaces it.
    std::memcpy(s.entries[s.top], s.entries[s.top - 1], sizeof s.entries[0]);
    return true;
}

bool SetRenderTarget(int output, GLTexture* t)
{
    // Drawing held by the batch goes to the old target first.
    Graphics::Flush();
    RenderTargetStack& s = g_TextureStore.targets;
    InitTargets();
    // output is only range-checked; the framebuffer is always recorded as output 0 of the top
    // level.
    if (output < 0 || output >= s.outputsInUse || t == nullptr) return false;
    if (!t->Uploaded()) {
        DebugConsole->Output("Creating render target\n");
        UploadTexture(t, true);
    }
    // A zero-sized placeholder has framebuffer 0 and becomes no target, though the call succeeds.
    if (t->framebuffer == 0) return true;
    if (!GuardFramebuffer(t->framebuffer, __LINE__)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    s.entries[s.top][0] = t->framebuffer;
    g_TextureStore.currentFramebuffer = t->framebuffer;
    g_RenderTargetFlip = -1;
    return true;
}

bool RestoreRenderTarget()
{
    GL_CHECK("RestoreRenderTarget #1");
    Graphics::Flush();
    RenderTargetStack& s = g_TextureStore.targets;
    if (!s.initialised) {
        InitTargets();
        return false;
    }
    // Level 0 cannot be popped; false then.
    if (s.top == 0) return false;
    u32 framebuffer = s.entries[s.top - 1][0];
    // Rebinds the level below the top, then pops; the flip returns to 1 only at level 0.
    BindFrameBuffer(framebuffer);
    g_TextureStore.currentFramebuffer = framebuffer;
    s.top--;
    GL_CHECK("RestoreRenderTarget #2");
    if (s.top == 0) g_RenderTargetFlip = 1;
    return true;
}

void SetFrameBuffer(u32 framebuffer)
{
    // Replaces the top level's framebuffer without pushing, so RestoreRenderTarget does not undo
    // it.
    BindFrameBuffer(framebuffer);
    RenderTargetStack& s = g_TextureStore.targets;
    s.entries[s.top][0] = framebuffer;
    g_TextureStore.currentFramebuffer = framebuffer;
}

void BindFrameBuffer(u32 framebuffer)
{
    if (!GuardFramebuffer(framebuffer, __LINE__)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

u32 GR_GetCurrentFramebuffer() { return g_TextureStore.currentFramebuffer; }

void GR_NeedDepthStencil()
{
    TextureStore& s = g_TextureStore;
    u32 current = s.currentFramebuffer;
    // Framebuffers are made ready at most once in a row; e.g. after SetRenderTarget(t) the first
    // call attaches t's buffers and later calls return here.
    if (current == s.depthReadyFramebuffer) return;
    GLTexture* t = s.head;
    while (t != nullptr && (t->framebuffer != current || !HasName(current))) t = t->next;
    if (t == nullptr) HostGL_NeedDepthStencil();
    else if (!HasName(t->depthBuffer)) AttachDepthStencil(t, t->glWidth, t->glHeight);
    s.depthReadyFramebuffer = current;
}

void GR_SetDefaultFramebuffer(u32 framebuffer)
{
    // A window's framebuffer made again (its name may be the same) has no
    // depth and stencil yet.
    g_TextureStore.defaultFramebuffer = framebuffer;
    g_TextureStore.depthReadyFramebuffer = 0;
}
u32 GR_GetDefaultFramebuffer() { return g_TextureStore.defaultFramebuffer; }
