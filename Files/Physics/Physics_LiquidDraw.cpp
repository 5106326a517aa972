// Particle drawing: one sprite quad per selected particle, straight into the
// vertex batch.
#include <algorithm>
#include <cmath>

#include "Base/MathHelpers.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Physics/Physics_World.h"
#include "Sprite/Sprite_Class.h"

namespace {

// Below this angle (radians) quads stay axis-aligned.
constexpr float kTurnThreshold = 0.001f;
// Quads one batch request takes.
constexpr int kQuadsPerRequest = kBatchQuadLimit;

// Pairs a sprite frame's page entry with the texture record that holds its scales and texture.
struct Frame {
    TexturePageEntry* entry;
    TextureRecord* record;
};

// The frame sub-image of the sprite with its texture; false when there is
// none (a sub-image outside the frames draws nothing).
bool FrameOf(CSprite* sprite, int subImage, Frame* frame)
{
    // The sub-image must be below both the sprite's frame count and the size of its entry list.
    if (subImage < 0 || subImage >= sprite->frameCount || subImage >= (int)sprite->entries.size()) return false;
    TexturePageEntry* entry = sprite->entries[subImage];
    if (entry == nullptr || !GR_Texture_Exists(entry->texture)) return false;
    TextureRecord* record = GR_Texture_GetRecord(entry->texture);
    if (record == nullptr || record->texture == nullptr) return false;
    // Zero crop sizes are set to 1 in the sprite's own entry, so the change stays for later draws.
    if (entry->cropWidth == 0) entry->cropWidth = 1;
    if (entry->cropHeight == 0) entry->cropHeight = 1;
    *frame = {entry, record};
    return true;
}

// A quad's corners relative to its particle: left, top, right, bottom.
struct Corners {
    float left, top, right, bottom;
};

}  // namespace

// A particle whose flags are 0 always passes the mask; any other particle needs at least one bit
// in common with it. With flags 4 and mask 3, the particle is skipped. Category 0 then matches any
// particle.
bool CPhysicsWorld::ParticleSelected(int index, u32 mask, int category) const
{
    u32 f = particles.flags[index];
    if (f != 0 && (f & mask) == 0) return false;
    return category == 0 || (s32)particles.userData[index] == category;
}

// A null colour means each particle's own colour is used and quads are never turned. Only
// DrawParticlesExt passes a colour.
void CPhysicsWorld::DrawParticleQuads(u32 mask, int category, CSprite* sprite, int subImage, const u32* colour,
                                      float xScale, float yScale, float angle)
{
    Frame frame;
    if (!FrameOf(sprite, subImage, &frame)) return;
    // The member vector is reused from call to call, so selection does not allocate each draw once
    // it has grown.
    std::vector<int>& selected = drawScratch;
    selected.clear();
    for (int i = 0; i < particles.Count(); ++i)
        if (ParticleSelected(i, mask, category)) selected.push_back(i);
    if (selected.empty()) return;

    const TexturePageEntry* e = frame.entry;
    const float u0 = (float)e->x * frame.record->uScale, u1 = (float)(e->x + e->width) * frame.record->uScale;
    const float v0 = (float)e->y * frame.record->vScale, v1 = (float)(e->y + e->height) * frame.record->vScale;
    Corners c;
    // Corner offsets are the entry's offset minus the sprite origin, then the cropped size, all
    // times the scale factors.
    c.left = ((float)e->xOffset - (float)sprite->originX) * xScale;
    c.top = ((float)e->yOffset - (float)sprite->originY) * yScale;
    c.right = c.left + (float)e->cropWidth * xScale;
    c.bottom = c.top + (float)e->cropHeight * yScale;
    const bool turned = colour != nullptr && std::fabs(angle) >= kTurnThreshold;
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float z = GR_GetDepth();
    const float inverse = 1.0f / scale;

    size_t done = 0;
    while (done < selected.size()) {
        // Quads are requested in chunks of at most kQuadsPerRequest. Two and a half chunks of
        // particles take three requests. If an allocation fails, the remaining particles are not
        // drawn.
        int quads = (int)std::min(selected.size() - done, (size_t)kQuadsPerRequest);
        auto* v = (TexturedVertex*)Graphics::AllocQuads(frame.record->texture, kFormatTextured, quads);
        if (v == nullptr) return;
        for (int q = 0; q < quads; ++q, v += 4) {
            int i = selected[done + q];
            const float px = particles.positions[i].x * inverse, py = particles.positions[i].y * inverse;
            u32 word;
            if (colour != nullptr) {
                word = *colour;
            } else {
                const ParticleColour& pc = particles.colours[i];
                // A particle's colour is packed with red in the low byte and alpha on top, the
                // order ColourOf reads.
                word = (u32)pc.r | ((u32)pc.g << 8) | ((u32)pc.b << 16) | ((u32)pc.a << 24);
            }
            // Top-left, top-right, bottom-right, bottom-left.
            float xs[4] = {c.left, c.right, c.right, c.left};
            float ys[4] = {c.top, c.top, c.bottom, c.bottom};
            const float us[4] = {u0, u1, u1, u0};
            const float vs[4] = {v0, v0, v1, v1};
            for (int k = 0; k < 4; ++k) {
                float x = xs[k], y = ys[k];
                if (turned) {
                    // Rotates each corner offset about the particle. With angle pi/2, the offset
                    // (1, 0) becomes (0, -1), which is upward on a y-down screen.
                    xs[k] = px + x * cs + y * sn;
                    ys[k] = py - x * sn + y * cs;
                } else {
                    xs[k] = px + x;
                    ys[k] = py + y;
                }
            }
            for (int k = 0; k < 4; ++k) v[k] = {xs[k], ys[k], z, word, us[k], vs[k]};
        }
        done += (size_t)quads;
    }
}

void CPhysicsWorld::DrawParticles(u32 mask, int category, CSprite* sprite, int subImage)
{
    DrawParticleQuads(mask, category, sprite, subImage, nullptr, 1.0f, 1.0f, 0.0f);
}

void CPhysicsWorld::DrawParticlesExt(u32 mask, int category, CSprite* sprite, int subImage, u32 colour,
                                     float xScale, float yScale, float angle, float alpha)
{
    // Alpha 0..1 becomes 0..255, truncated and clamped, in the top byte: 0.5 gives 127. The colour
    // keeps only its low 24 bits.
    s64 a = Math_TruncToInt64(alpha * 255.0);
    u32 word = ((u32)std::clamp<s64>(a, 0, 255) << 24) | (colour & 0xFFFFFFu);
    DrawParticleQuads(mask, category, sprite, subImage, &word, xScale, yScale, angle);
}
