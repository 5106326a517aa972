/*
 * Supplies built-in GLSL ES programs that draw with the applied fixed-function state whenever no
 * other program is current. Each entry belongs to one of the sets in kSets, and its offset within
 * the set is a variant whose bits add fog, alpha test and, in the lit set, a light count. The
 * source is assembled from a prefix, defines, a shared header and a body. It is compiled on first
 * request and the program id is cached in g_BuiltInPrograms. Shader_BindForFormat picks an entry
 * from the vertex format's usage mask and the applied state, uploads the uniforms and enables
 * attribute arrays, which Shader_DisableAttribArrays later turns off.
 */
#include "Graphics_API/CommonOpenGL/BuiltInShaders.h"

#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

// Each slot starts as kBuiltInNotBuilt. Shader_BuiltInProgram replaces it with the created
// program's id the first time that entry is requested.
int g_BuiltInPrograms[kBuiltInProgramCount] = {
    kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt,
    kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt,
    kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt,
    kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt,
    kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt, kBuiltInNotBuilt,
};

namespace {

// GLSL ES 1.00. Fragment shaders have no default float precision, so the
// fragment prefix sets one; colours are carried at low precision.
const char kVertexPrefix[] = "#define LOWPREC lowp\n";
const char kFragmentPrefix[] = "precision mediump float;\n#define LOWPREC lowp\n";

// The shared vertex code holds the uniforms, a fog factor that is 0 unless USE_FOG is defined, and
// lighting that sums MAX_VS_LIGHTS directional and point lights. Shader_AssembleSource places the
// defines before this text, so they take effect here. Without a define, the light count is 8.
const char kVertexHeader[] = R"(#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5

uniform mat4 tw_Matrices[MATRICES_MAX];
uniform bool tw_LightingEnabled;
uniform bool tw_VS_FogEnabled;
uniform float tw_FogStart;
uniform float tw_RcpFogRange;

#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif

struct LightEnv
{
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;

float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = tw_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - tw_FogStart) * tw_RcpFogRange;
#else
    return 0.0;
#endif
}

vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    float dotresult = max(0.0, dot(ws_normal, dir.xyz));
    return dotresult * diffusecol;
}

vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float veclen = length(diffvec);
    diffvec /= veclen;
    float atten = veclen < posrange.w ? 1.0 : 0.0;
    float dotresult = max(0.0, dot(ws_normal, diffvec));
    return dotresult * atten * diffusecol;
}

vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 ws_normal = -normalize((tw_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 ws_pos = (tw_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accumcol = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; ++i)
    {
        accumcol += DoDirLight(ws_normal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    }
    for (int i = 0; i < MAX_VS_LIGHTS; ++i)
    {
        accumcol += DoPointLight(ws_pos, ws_normal, u_LightEnv.m_pointLights_posrange[i],
                                 u_LightEnv.m_pointLights_diffusecol[i]);
    }
    accumcol *= vertexcolour;
    accumcol += u_LightEnv.ambientcol;
    return min(vec4(1.0), accumcol);
}
)";

// Passes the colour and texture coordinate through unchanged. Sets 0 and 1 both use it.
const char kVertexTextured[] = R"(
attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;
attribute vec2 in_TextureCoord;

varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

// Carries colour only, for formats without texture coordinates.
const char kVertexUntextured[] = R"(
attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;

varying LOWPREC vec4 v_vColour;
varying float v_fFog;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_fFog = CalcFogFactor(pos);
}
)";

// Lights the vertex colour in the vertex stage, so it pairs with the ordinary textured fragment
// stage.
const char kVertexLit[] = R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute LOWPREC vec4 in_Colour;
attribute vec2 in_TextureCoord;

varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

// The alpha test discards fragments at or below the reference only when USE_ALPHATEST is defined.
// Fog mixes the RGB toward the fog colour by the factor clamped to 0..1 and keeps alpha.
const char kFragmentHeader[] = R"(uniform sampler2D tw_BaseTexture;
uniform bool tw_PS_FogEnabled;
uniform LOWPREC vec4 tw_FogColour;
uniform bool tw_AlphaTestEnabled;
uniform LOWPREC float tw_AlphaRefValue;

void DoAlphaTest(LOWPREC vec4 colour)
{
#ifdef USE_ALPHATEST
    if (colour.a <= tw_AlphaRefValue)
    {
        discard;
    }
#endif
}

LOWPREC vec4 DoFog(LOWPREC vec4 colour, float fogval)
{
#ifdef USE_FOG
    return vec4(mix(colour.rgb, tw_FogColour.rgb, clamp(fogval, 0.0, 1.0)), colour.a);
#else
    return colour;
#endif
}
)";

const char kFragmentTextured[] = R"(
varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;

void main()
{
    LOWPREC vec4 colour = v_vColour * texture2D(tw_BaseTexture, v_vTexcoord);
    DoAlphaTest(colour);
    gl_FragColor = DoFog(colour, v_fFog);
}
)";

const char kFragmentUntextured[] = R"(
varying LOWPREC vec4 v_vColour;
varying float v_fFog;

void main()
{
    LOWPREC vec4 colour = v_vColour;
    DoAlphaTest(colour);
    gl_FragColor = DoFog(colour, v_fFog);
}
)";

// Describes one set: the range of entries it covers, its vertex and fragment bodies, and whether
// to emit MAX_VS_LIGHTS.
struct ProgramSet {
    int start;
    int count;
    const char* vertexBody;
    const char* fragmentBody;
    bool lights;
};

// Entries 0..3 and 4..7 share their text but are picked for different vertex formats. Entries
// 12..27 are lit: four light counts times the four fog and alpha-test variants.
const ProgramSet kSets[4] = {
    {0, 4, kVertexTextured, kFragmentTextured, false},
    {4, 4, kVertexTextured, kFragmentTextured, false},
    {8, 4, kVertexUntextured, kFragmentUntextured, false},
    {12, 16, kVertexLit, kFragmentTextured, true},
};

// Linear search that returns null for an entry outside every set.
const ProgramSet* SetOf(int entry)
{
    for (const ProgramSet& set : kSets)
        if (entry >= set.start && entry < set.start + set.count) return &set;
    return nullptr;
}

// Attribute locations the current draw enabled.
constexpr int kMaxEnabledAttribs = 17;
// Filled by EnableAttrib during a bind and emptied by Shader_DisableAttribArrays. Arrays enabled
// by one bind are disabled only if Shader_DisableAttribArrays runs before the next bind, since a
// bind resets the count.
int s_enabledAttribs[kMaxEnabledAttribs];
int s_enabledCount = 0;

inline void EnableAttrib(int location)
{
    // Negative locations (attributes the program lacks) and additions to a full list are skipped
    // without error.
    if (location < 0 || s_enabledCount >= kMaxEnabledAttribs) return;
    glEnableVertexAttribArray((GLuint)location);
    s_enabledAttribs[s_enabledCount++] = location;
}

inline bool HasLocation(const ShaderProgram* p, int slot)
{
    return p->uniformLocations[slot] >= 0;
}

void EnableProgramArrays(const ShaderProgram* p, u32 format, u32 mask)
{
    // Without the format-id bit, or for a program with no attribute table, the mask bits choose
    // the fixed attributes: 1 position, 2 colour, 4 texture coordinate, 8 normal.
    if ((format & kVertexFormatIdBit) == 0 || p->attribCount == 0) {
        if (mask & 1) EnableAttrib(p->position);
        if (mask & 8) EnableAttrib(p->normal);
        if (mask & 2) EnableAttrib(p->colour);
        if (mask & 4) EnableAttrib(p->texCoord);
        return;
    }
    const VertexFormat* vf = VertexFormat_Find(format);
    if (vf == nullptr) return;
    // With usage data, a program attribute is enabled only if some format element has the same
    // usage and usage index. Otherwise attributes pair with elements by position, up to the
    // shorter of the two counts.
    if (p->attribUsage != nullptr) {
        for (int a = 0; a < p->attribCount; ++a) {
            if (p->attribLocations[a] < 0) continue;
            for (int e = 0; e < vf->elementCount; ++e) {
                if ((int)vf->elements[e].usage == p->attribUsage[a] &&
                    (int)vf->glAttributes[e].usageIndex == p->attribUsageIndex[a]) {
                    EnableAttrib(p->attribLocations[a]);
                    break;
                }
            }
        }
    } else {
        int n = p->attribCount < vf->elementCount ? p->attribCount : vf->elementCount;
        for (int i = 0; i < n; ++i) EnableAttrib(p->attribLocations[i]);
    }
}

}  // namespace

// Variant bit 0 adds USE_FOG and bit 1 adds USE_ALPHATEST. For lit sets, bits 2-3 set
// MAX_VS_LIGHTS to 1, 2, 4 or 8. Variant 13 (binary 1101) gives fog, no alpha test and 1 << 3 = 8
// lights. The caller frees the returned text.
char* Shader_AssembleSource(int variant, const char* prefix, const char* header, const char* body, bool lights)
{
    char lightsLine[48] = "";
    if (lights) std::snprintf(lightsLine, sizeof lightsLine, "%s%d\n", "#define MAX_VS_LIGHTS ", 1 << ((variant >> 2) & 3));
    const char* fog = (variant & 1) ? "#define USE_FOG\n" : "";
    const char* alphaTest = (variant & 2) ? "#define USE_ALPHATEST\n" : "";
    // The size is the sum of all pieces plus the terminator, so the single snprintf holds the full
    // text.
    size_t size = std::strlen(prefix) + std::strlen(fog) + std::strlen(alphaTest) + std::strlen(lightsLine) +
                  std::strlen(header) + std::strlen(body) + 1;
    char* text = (char*)MEM_ALLOC(size);
    std::snprintf(text, size, "%s%s%s%s%s%s", prefix, fog, alphaTest, lightsLine, header, body);
    return text;
}

char* Shader_BuiltInSource(int entry, bool fragment)
{
    // Returns null for an entry outside every set. Otherwise the caller owns the returned text.
    const ProgramSet* set = SetOf(entry);
    if (set == nullptr) return nullptr;
    int variant = entry - set->start;
    if (fragment) return Shader_AssembleSource(variant, kFragmentPrefix, kFragmentHeader, set->fragmentBody, set->lights);
    return Shader_AssembleSource(variant, kVertexPrefix, kVertexHeader, set->vertexBody, set->lights);
}

int Shader_BuiltInProgram(int entry)
{
    if (entry < 0 || entry >= kBuiltInProgramCount) return -1;
    int& id = g_BuiltInPrograms[entry];
    // Builds only on first request. The two source texts and any error text are freed right after
    // creation, whatever id comes back.
    if (id == kBuiltInNotBuilt) {
        char* vs = Shader_BuiltInSource(entry, false);
        char* fs = Shader_BuiltInSource(entry, true);
        char* error = nullptr;
        int stage = 0;
        id = Shader_CreateProgram(vs, fs, &error, &stage, 0, nullptr);
        MEM_FREE(error);
        MEM_FREE(vs);
        MEM_FREE(fs);
    }
    return id;
}

int Shader_LightIndex(int n)
{
    // Maps a light count to the lit variant's bits 2-3, choosing the smallest of 1, 2, 4 or 8
    // slots that holds it. For example, 3 lights gives index 2, which is 4 slots. A count of 0
    // gives index 0, which is 1 slot.
    static const int kIndex[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
    if (n < 0) n = 0;
    if (n > 8) n = 8;
    return kIndex[n];
}

ShaderProgram* Shader_BindForFormat(u32 format)
{
    // Resetting the list here means only the arrays this bind enables are tracked.
    s_enabledCount = 0;
    u32 mask = VertexFormat_UsageMask(format);
    ShaderProgram* program = Shader_GetProgram(Shader_CurrentProgram());
    // A current program is used as it is, with no uniforms set here. A built-in is chosen only
    // when none is current.
    if (program == nullptr) {
        const GLAppliedState& s = g_GLApplied;
        int variant = (s.fog ? 1 : 0) | (s.alphaTest ? 2 : 0);
        int entry;
        int lightIndex = -1;
        // Mask 0xF (position, colour, texture, normal) selects the lit or unlit textured sets, 7
        // the textured set and 3 the untextured set. Any other mask gets no program.
        if (mask == 0xF) {
            if (!s.lighting) {
                entry = 4 + variant;
            } else {
                lightIndex = Shader_LightIndex(g_Lights.lightCount);
                // With fog on, alpha test off and 3 lights, variant is 1 and light index is 2, so
                // the entry is 12 + (1 | 8) = 21.
                entry = 12 + (variant | lightIndex << 2);
            }
        } else if (mask == 7) {
            entry = variant;
        } else if (mask == 3) {
            entry = 8 + variant;
        } else {
            return nullptr;
        }
        program = Shader_GetProgram(Shader_BuiltInProgram(entry));
        if (program == nullptr) return nullptr;
        glUseProgram(program->program);
        if (HasLocation(program, SU_Matrices))
            glUniformMatrix4fv(program->uniformLocations[SU_Matrices], 5, GL_FALSE, &g_Matrices[0][0]);
        if (s.fog) Shader_SetFogUniforms(program);
        if (s.alphaTest) {
            if (HasLocation(program, SU_AlphaTestEnabled)) glUniform1i(program->uniformLocations[SU_AlphaTestEnabled], 1);
            if (HasLocation(program, SU_AlphaRefValue))
                glUniform1f(program->uniformLocations[SU_AlphaRefValue], (float)(s.alphaRef * 0.00392156862745098));
        }
        // Passes 1 << lightIndex as the light count, matching the MAX_VS_LIGHTS compiled into that
        // entry, so the array uploads match the shader's array length.
        if (lightIndex >= 0) Shader_SetLightUniforms(program, 1 << lightIndex);
    }
    EnableProgramArrays(program, format, mask);
    return program;
}

void Shader_DisableAttribArrays()
{
    for (int i = 0; i < s_enabledCount; ++i) glDisableVertexAttribArray((GLuint)s_enabledAttribs[i]);
    s_enabledCount = 0;
}

void Shader_SetFogUniforms(const ShaderProgram* p)
{
    const GLAppliedState& s = g_GLApplied;
    if (HasLocation(p, SU_VSFogEnabled)) glUniform1i(p->uniformLocations[SU_VSFogEnabled], s.fog);
    if (HasLocation(p, SU_PSFogEnabled)) glUniform1i(p->uniformLocations[SU_PSFogEnabled], s.fog);
    if (HasLocation(p, SU_FogStart)) glUniform1f(p->uniformLocations[SU_FogStart], s.fogStart);
    if (HasLocation(p, SU_RcpFogRange)) {
        float range = s.fogEnd - s.fogStart;
        // A zero or negative range uploads 1 instead of a reciprocal.
        glUniform1f(p->uniformLocations[SU_RcpFogRange], range > 0.0f ? 1.0f / range : 1.0f);
    }
    if (HasLocation(p, SU_FogColour)) glUniform4fv(p->uniformLocations[SU_FogColour], 1, s.fogColour);
}

void Shader_SetLightUniforms(const ShaderProgram* p, int k)
{
    // k is clamped to 1..8, so writes stay inside the local arrays of 8 and at least one element
    // is uploaded.
    if (k < 1) k = 1;
    if (k > 8) k = 8;
    float dirVec[8][4], dirCol[8][4], pointVec[8][4], pointCol[8][4];
    int dirs = 0, points = 0;
    const GRLightModule& lights = g_Lights;
    for (int i = 0; i < 8; ++i) {
        // Enabled lights fill the lists in index order. Kind 0 is directional and kind 1 is point;
        // other kinds, and lights beyond k of a kind, are dropped.
        if ((lights.enableMask & (1u << i)) == 0) continue;
        float (*vec)[4];
        float (*col)[4];
        if (lights.kind[i] == 0) {
            if (dirs >= k) continue;
            vec = &dirVec[dirs];
            col = &dirCol[dirs++];
        } else if (lights.kind[i] == 1) {
            if (points >= k) continue;
            vec = &pointVec[points];
            col = &pointCol[points++];
        } else {
            continue;
        }
        (*vec)[0] = lights.vector[i][0];
        (*vec)[1] = lights.vector[i][1];
        (*vec)[2] = lights.vector[i][2];
        (*vec)[3] = lights.range[i];
        std::memcpy(*col, lights.colour[i], sizeof *col);
    }
    // Unfilled slots get a zero colour, so they add nothing in the shader.
    static const float kUnusedVec[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (; dirs < k; ++dirs) {
        std::memcpy(dirVec[dirs], kUnusedVec, sizeof kUnusedVec);
        std::memset(dirCol[dirs], 0, sizeof dirCol[dirs]);
    }
    for (; points < k; ++points) {
        std::memcpy(pointVec[points], kUnusedVec, sizeof kUnusedVec);
        std::memset(pointCol[points], 0, sizeof pointCol[points]);
    }
    if (HasLocation(p, SU_LightAmbient)) glUniform4fv(p->uniformLocations[SU_LightAmbient], 1, lights.ambient);
    if (HasLocation(p, SU_DirLightsDir)) glUniform4fv(p->uniformLocations[SU_DirLightsDir], k, &dirVec[0][0]);
    if (HasLocation(p, SU_DirLightsColour)) glUniform4fv(p->uniformLocations[SU_DirLightsColour], k, &dirCol[0][0]);
    if (HasLocation(p, SU_PointLightsPosRange))
        glUniform4fv(p->uniformLocations[SU_PointLightsPosRange], k, &pointVec[0][0]);
    if (HasLocation(p, SU_PointLightsColour))
        glUniform4fv(p->uniformLocations[SU_PointLightsColour], k, &pointCol[0][0]);
}
