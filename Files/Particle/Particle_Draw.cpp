// Drawing particle systems: shape particles as textured quads in the vertex
// batch, sprite particles as sprite frames; the shape textures.
#include <cmath>

#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/EmbeddedImages.h"
#include "Particle/Particle_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

// ParticleSystem_Draw walks a system's live particles in its draw order and hands each one to
// DrawParticle. DrawParticle looks up the particle's type, works out the angle and size including
// their wiggles, and switches the blend mode only when the additive flag differs from the previous
// particle. It then draws the particle through its type's sprite, or as a textured quad in the
// vertex batch that is 64 units wide before scaling. ShapeTexture makes shape textures lazily into
// g_Particles.shapeTextures, and Particle_InitTextures and Particle_Reset free them so they are
// made again on next use.
constexpr float kDegToRadF = 0.017453292f;
constexpr int kBlendNormal = 0;
constexpr int kBlendAdditive = 1;

// The alpha as the colour's top byte: an alpha that is no number draws
// clear, one past the ends at the end.
u32 VertexColour(const CParticle& p)
{
    float a = p.alpha * 255.0f;
    // Example: alpha 0.5 gives 127.5, which truncates to 127 (0x7F), so colour 0x00FF00 becomes
    // 0x7F00FF00; alpha 1.2 gives 306, which clamps to 255.
    u32 byte = a > 255.0f ? 255u : a > 0.0f ? (u32)(int)a : 0u;
    return byte << 24 | (p.colour & 0xFFFFFFu);
}

void DrawShape(const CParticleSystem& s, const CParticle& p, const CParticleType& t, GLTexture* texture,
               float angle, float size)
{
    // The four vertices of the single quad are written below; on a null return nothing is drawn,
    // but the caller still counts the particle as drawn.
    auto* v = (TexturedVertex*)Graphics::AllocQuads(texture, kFormatTextured, 1);
    if (v == nullptr) return;
    // The centre is truncated toward zero to a whole pixel, so a system at 10.7 with a particle at
    // 0.5 centres on 11; the sprite path passes the untruncated sum.
    float X = std::trunc(s.x + p.x);
    float Y = std::trunc(s.y + p.y);
    float w = size * t.xScale, h = size * t.yScale;
    // The quad is centred on the particle: size 0.5 with xScale 1 gives left -16 and right 16.
    float left = -32.0f * w, right = left + 64.0f * w;
    float top = -32.0f * h, bottom = top + 64.0f * h;
    float z = GR_GetDepth();
    u32 colour = VertexColour(p);
    float c = 1.0f, sn = 0.0f;
    // Angles under 0.01 degrees skip the trigonometry, so unrotated corners stay exact.
    bool turned = std::fabs(angle) >= 0.01f;
    if (turned) {
        c = std::cos(angle * kDegToRadF);
        sn = std::sin(angle * kDegToRadF);
    }
    auto put = [&](TexturedVertex& out, float dx, float dy, float u, float vv) {
        if (turned) {
            // With y pointing down, a positive angle turns the quad anticlockwise on screen; at 90
            // degrees the corner (dx, 0) lands at (X, Y - dx).
            out.x = X + dx * c + dy * sn;
            out.y = Y - dx * sn + dy * c;
        } else {
            out.x = X + dx;
            out.y = Y + dy;
        }
        out.z = z;
        out.colour = colour;
        out.u = u;
        out.v = vv;
    };
    // Corners run clockwise from the top-left, and the texture coordinates cover the whole texture
    // once.
    put(v[0], left, top, 0, 0);
    put(v[1], right, top, 1, 0);
    put(v[2], right, bottom, 1, 1);
    put(v[3], left, bottom, 0, 1);
}

// The shape's texture, made when a particle of the shape is first drawn.
GLTexture* ShapeTexture(int shape)
{
    // This is a reference into the shared table, so a texture made here is kept for later draws;
    // the caller keeps shape within 0..PT_SHAPE_COUNT-1.
    GLTexture*& texture = g_Particles.shapeTextures[shape];
    if (texture == nullptr) texture = EmbeddedImages_CreateTexture(kEmbeddedFirstShape + shape);
    return texture;
}

// Draws one particle; false ends the drawing of its system.
bool DrawParticle(const CParticleSystem& s, const CParticle& p, bool* additiveOn)
{
    // A particle with no life left ends the whole system's drawing, not just its own; so do a
    // sprite with no frames and a shape out of range.
    if (p.lifetime < 1) return false;
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) return true;  // its type went away since its last update
    CSprite* sprite = Sprite_Data(t->sprite);
    if (sprite != nullptr && sprite->frameCount < 1) return false;
    if (sprite == nullptr && (t->shape < 0 || t->shape >= PT_SHAPE_COUNT)) return false;

    float angle = p.angle;
    // With angRelative, the drawn angle follows the direction of travel; the two wiggles pass
    // different second arguments, so angle and size read separate waves.
    if (t->angRelative) angle += p.direction;
    angle += Particle_Wiggle(p, 2, 16) * t->angWiggle;
    float size = p.size + Particle_Wiggle(p, 1, 16) * t->sizeWiggle;

    // additiveOn carries the last blend setting across the whole loop, so a run of particles with
    // the same blend issues no state changes.
    if (t->additive && !*additiveOn) {
        GR_SetBlendMode(kBlendAdditive);
        *additiveOn = true;
    } else if (!t->additive && *additiveOn) {
        GR_SetBlendMode(kBlendNormal);
        *additiveOn = false;
    }

    if (sprite != nullptr) {
        int frame = p.frameOffset;
        // With stretch, the frames spread over the lifetime: 8 frames at age 30 of 60 adds 4. The
        // product is taken in 64 bits so it cannot overflow int. Without stretch, the frame
        // advances one per update.
        if (t->animate) frame += t->stretch ? (int)((s64)p.age * sprite->frameCount / p.lifetime) : p.age;
        sprite->Draw(frame, p.colour, s.x + p.x, s.y + p.y, size * t->xScale, size * t->yScale, angle, p.alpha);
    } else {
        DrawShape(s, p, *t, ShapeTexture(t->shape), angle, size);
    }
    return true;
}

}  // namespace

void ParticleSystem_Draw(int system)
{
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    // The interpolation setting is read before drawing and put back afterwards.
    bool interpolation = GR_GetTextureInterpolation();
    bool additiveOn = false;
    size_t n = s->particles.size();
    for (size_t k = 0; k < n; ++k) {
        // Particles are appended, so a non-zero drawOrder walks from the oldest at index 0 to the
        // newest; zero walks backwards.
        const CParticle& p = s->particles[s->drawOrder != 0 ? k : n - 1 - k];
        if (!DrawParticle(*s, p, &additiveOn)) break;
    }
    // The normal blend mode is left in place whatever the last particle used.
    GR_SetBlendMode(kBlendNormal);
    GR_SetTextureInterpolation(interpolation ? 1 : 0);
}

void Particle_InitTextures()
{
    // Each pointer is nulled so that ShapeTexture makes the texture again on the next draw.
    for (GLTexture*& texture : g_Particles.shapeTextures) {
        if (texture != nullptr) FreeTexture(texture);
        texture = nullptr;
    }
}

void Particle_Reset()
{
    for (GLTexture*& texture : g_Particles.shapeTextures) {
        if (texture != nullptr) FreeTexture(texture);
        texture = nullptr;
    }
    // The textures are freed first, because assigning a fresh ParticleState only clears the
    // pointers.
    g_Particles = ParticleState();
}
