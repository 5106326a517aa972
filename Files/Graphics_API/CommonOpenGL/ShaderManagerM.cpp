/*
 * Compiles vertex and fragment source pairs into GL programs, reflects each program's active
 * uniforms and samplers into tables, and keeps the programs in a growable array whose index is the
 * program id. On top sits the game's shader table: Shader_MakeTable builds a Shader per
 * descriptor, and Shader_Load creates its program and caches uniform handles. These handles are
 * indexes into the program's uniform table, not GL locations. Selection is two-step: a pending
 * shader or program is recorded, then applied with a flush. Uniform uploads flush the vertex batch
 * first. Shader_RestorePrograms rebuilds programs marked kNoProgram.
 */
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ResourceNames.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

ShaderState g_Shaders = {nullptr, 0, -1, -1, false, nullptr, 0, nullptr, nullptr, false};

namespace {

// Marks a program whose GL object must be rebuilt by Shader_RestorePrograms. Seen as a u32
// location, the same value is the -1 that glGetUniformLocation returns for a missing uniform,
// which the upload functions skip.
constexpr u32 kNoProgram = 0xFFFFFFFFu;
constexpr int kMaxUniformName = 128;

// Indexed by the SU_ ids; Shader_Build looks each name up into uniformLocations, and a name the
// program lacks gets -1.
const char* const kUniformNames[SU_Count] = {
    "tw_Matrices",
    "tw_BaseTexture",
    "tw_LightingEnabled",
    "tw_VS_FogEnabled",
    "tw_FogStart",
    "tw_RcpFogRange",
    "tw_PS_FogEnabled",
    "tw_FogColour",
    "tw_AlphaTestEnabled",
    "tw_AlphaRefValue",
    "u_LightEnv.ambientcol",
    "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol",
    "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

char* CopyError(const char* text)
{
    // Logs the text and returns a heap copy owned by the caller, to be released with MEM_FREE.
    WarningConsole->Output("Copying error %s\n", text);
    return MEM_STRDUP(text);
}

// Usage of an attribute name: in_Position 1; in_Colour, in_Colour0..16,
// in_Color, in_Color0..16 2; in_Normal 3; anything else 4.
int AttributeUsage(const char* name)
{
    // Examples: "in_Colour3" and "in_Color" give 2. "in_Colour17" gives 4 because it is above 16.
    // "in_Colour05" gives 4 because it has two digits with a leading zero. "in_Colour1x" gives 4
    // because it is not all digits.
    if (name == nullptr) return 4;
    if (std::strcmp(name, "in_Position") == 0) return 1;
    if (std::strcmp(name, "in_Normal") == 0) return 3;
    const char* rest = nullptr;
    if (std::strncmp(name, "in_Colour", 9) == 0) rest = name + 9;
    else if (std::strncmp(name, "in_Color", 8) == 0) rest = name + 8;
    if (rest == nullptr) return 4;
    if (*rest == '\0') return 2;
    size_t len = std::strlen(rest);
    if (len > 2 || std::strspn(rest, "0123456789") != len || (len == 2 && rest[0] == '0')) return 4;
    return std::atoi(rest) <= 16 ? 2 : 4;
}

void UniformShape(GLenum type, u32* components, u32* rows)
{
    // Gives components per row and row count: vec3 and mat3 have 3 components, and mat4 has 4
    // components by 4 rows. Types not listed, including vec4 and mat4, count as 4 components.
    switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL: *components = 1; break;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
    case GL_FLOAT_MAT2: *components = 2; break;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
    case GL_FLOAT_MAT3: *components = 3; break;
    default: *components = 4; break;
    }
    switch (type) {
    case GL_FLOAT_MAT2: *rows = 2; break;
    case GL_FLOAT_MAT3: *rows = 3; break;
    case GL_FLOAT_MAT4: *rows = 4; break;
    default: *rows = 1; break;
    }
}

void FreeUniformTables(ShaderProgram* p)
{
    // Leaves both tables empty with counts at zero, so it can safely run again, as
    // BuildUniformTables does first.
    for (int i = 0; i < p->samplerCount; ++i) MEM_FREE(p->samplers[i].name);
    MEM_FREE(p->samplers);
    p->samplers = nullptr;
    p->samplerCount = 0;
    for (int i = 0; i < p->uniformCount; ++i) MEM_FREE(p->uniforms[i].name);
    MEM_FREE(p->uniforms);
    p->uniforms = nullptr;
    p->uniformCount = 0;
}

void BuildUniformTables(ShaderProgram* p)
{
    FreeUniformTables(p);
    // The program must be current for the glUniform1i calls below to set sampler units; it is
    // unbound again at the end.
    glUseProgram(p->program);
    GLint active = 0;
    glGetProgramiv(p->program, GL_ACTIVE_UNIFORMS, &active);
    GL_CHECK("glGetProgramiv");
    // Both tables are sized for every active uniform, an upper bound since each uniform lands in
    // at most one of them.
    if (active > 0) {
        p->samplers = (ShaderSampler*)MEM_ALLOC(active * sizeof(ShaderSampler));
        p->uniforms = (UniformInfo*)MEM_ALLOC(active * sizeof(UniformInfo));
    }
    char name[kMaxUniformName];
    bool hasBase = false;
    // The first pass only finds whether a 2D sampler named tw_BaseTexture exists, so unit 0 can be
    // kept for it wherever it sits in GL's list.
    for (GLint i = 0; i < active; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p->program, (GLuint)i, kMaxUniformName, nullptr, &size, &type, name);
        if (type == GL_SAMPLER_2D && std::strcmp(name, "tw_BaseTexture") == 0) hasBase = true;
    }
    u32 nextUnit = hasBase ? 1 : 0;
    // Other 2D samplers get units upward from 1 if the base texture exists, otherwise from 0, in
    // GL's order: myTex, tw_BaseTexture, mask gives units 1, 0, 2. Cube samplers go into neither
    // table. Every other type goes into the uniform table, whose index is the handle the setters
    // use.
    for (GLint i = 0; i < active; ++i) {
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveUniform(p->program, (GLuint)i, kMaxUniformName, nullptr, &size, &type, name);
        GLint location = glGetUniformLocation(p->program, name);
        if (type == GL_SAMPLER_2D) {
            ShaderSampler& s = p->samplers[p->samplerCount++];
            s.name = MEM_STRDUP(name);
            s.location = (u32)location;
            s.unit = std::strcmp(name, "tw_BaseTexture") == 0 ? 0 : nextUnit++;
            glUniform1i(location, (GLint)s.unit);
        } else if (type != GL_SAMPLER_CUBE) {
            UniformInfo& u = p->uniforms[p->uniformCount++];
            u.name = MEM_STRDUP(name);
            u.location = (u32)location;
            u.type = type;
            UniformShape(type, &u.components, &u.rows);
            // size is floats per element, 16 for a mat4; arraySize is GL's element count.
            u.size = u.components * u.rows;
            u.arraySize = (u32)size;
        }
    }
    GL_CHECK("BuildUniformTables");
    glUseProgram(0);
}

void BindAttributeList(ShaderProgram* p)
{
    // For each caller-given name, records its GL location (-1 if missing or null), its usage from
    // AttributeUsage, and how many earlier names share that usage. For example, in_Position,
    // in_Colour, in_Colour1, in_Normal give usages 1, 2, 2, 3 and indexes 0, 0, 1, 0.
    int n = p->attribCount;
    p->attribLocations = (int*)MEM_ALLOC(n * sizeof(int));
    p->attribUsage = (int*)MEM_ALLOC(n * sizeof(int));
    p->attribUsageIndex = (int*)MEM_ALLOC(n * sizeof(int));
    for (int i = 0; i < n; ++i) {
        const char* name = p->attribNames[i];
        p->attribLocations[i] = name != nullptr ? glGetAttribLocation(p->program, name) : -1;
        p->attribUsage[i] = AttributeUsage(name);
        p->attribUsageIndex[i] = 0;
        for (int k = 0; k < i; ++k)
            if (p->attribUsage[k] == p->attribUsage[i]) p->attribUsageIndex[i]++;
    }
}

void FreeAttributeTables(ShaderProgram* p)
{
    MEM_FREE(p->attribLocations);
    MEM_FREE(p->attribUsage);
    MEM_FREE(p->attribUsageIndex);
    p->attribLocations = nullptr;
    p->attribUsage = nullptr;
    p->attribUsageIndex = nullptr;
}

void DeleteGLObjects(ShaderProgram* p)
{
    // 0 means no object, and a kNoProgram handle is not deleted. All three fields end at 0.
    if (p->program != 0 && p->program != kNoProgram) glDeleteProgram(p->program);
    if (p->vertexShader != 0) glDeleteShader(p->vertexShader);
    if (p->fragmentShader != 0) glDeleteShader(p->fragmentShader);
    p->program = 0;
    p->vertexShader = 0;
    p->fragmentShader = 0;
}

bool Shader_Build(ShaderProgram* p, char** error, int* failedStage)
{
    // On failure, failedStage is 1 only for the fragment shader; the vertex shader, program
    // creation and linking report 0. Objects already created stay in p for the caller to delete.
    p->vertexShader = LoadShader(GL_VERTEX_SHADER, p->vertexSource, error);
    if (p->vertexShader == 0) {
        *failedStage = 0;
        return false;
    }
    p->fragmentShader = LoadShader(GL_FRAGMENT_SHADER, p->fragmentSource, error);
    if (p->fragmentShader == 0) {
        *failedStage = 1;
        return false;
    }
    p->program = glCreateProgram();
    GL_CHECK("glCreateProgram");
    if (p->program == 0) {
        if (error != nullptr) *error = MEM_STRDUP("Could not create GL program object\n");
        *failedStage = 0;
        return false;
    }
    glAttachShader(p->program, p->vertexShader);
    glAttachShader(p->program, p->fragmentShader);
    glLinkProgram(p->program);
    GL_CHECK("glLinkProgram");
    GLint linked = 0;
    glGetProgramiv(p->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(p->program, GL_INFO_LOG_LENGTH, &length);
        // A length under 2 is treated as empty or unknown, and a 1024-byte buffer is used instead;
        // the extra byte is allocated beyond what GL is told it may write.
        if (length < 2) length = 1024;
        char* log = (char*)MEM_ALLOC(length + 1);
        glGetProgramInfoLog(p->program, length, nullptr, log);
        WarningConsole->Output("Error linking program:\n%s\n", log);
        if (error != nullptr) *error = CopyError(log);
        MEM_FREE(log);
        *failedStage = 0;
        return false;
    }
    // The fixed attribute names are looked up directly, and a name the program lacks gives -1.
    p->position = glGetAttribLocation(p->program, "in_Position");
    p->normal = glGetAttribLocation(p->program, "in_Normal");
    p->texCoord = glGetAttribLocation(p->program, "in_TextureCoord");
    p->colour = glGetAttribLocation(p->program, "in_Colour");
    for (int i = 0; i < SU_Count; ++i) p->uniformLocations[i] = glGetUniformLocation(p->program, kUniformNames[i]);
    GL_CHECK("glGetUniformLocation");
    BuildUniformTables(p);
    // Attribute tables from an earlier build are freed before the list is bound again, so a
    // rebuild keeps no stale locations.
    FreeAttributeTables(p);
    if (p->attribCount >= 1 && p->attribNames != nullptr) BindAttributeList(p);
    return true;
}

void DestroyProgram(ShaderProgram* p)
{
    DeleteGLObjects(p);
    FreeUniformTables(p);
    FreeAttributeTables(p);
    for (int i = 0; i < p->attribCount; ++i) MEM_FREE(p->attribNames[i]);
    MEM_FREE(p->attribNames);
    MEM_FREE(p->vertexSource);
    MEM_FREE(p->fragmentSource);
    MEM_FREE(p);
}

ShaderProgram* ShaderProgram_Create(const char* vertexSource, const char* fragmentSource, char** error,
                                    int* failedStage, int attribCount, const char* const* attribNames)
{
    // Sources are copied, with null becoming an empty string, so the program can be rebuilt from
    // them later. Attribute names are copied only when the count is at least 1 and the list is
    // non-null.
    ShaderProgram* p = (ShaderProgram*)MEM_ALLOC(sizeof(ShaderProgram));
    p->vertexSource = MEM_STRDUP(vertexSource != nullptr ? vertexSource : "");
    p->fragmentSource = MEM_STRDUP(fragmentSource != nullptr ? fragmentSource : "");
    p->position = p->normal = p->texCoord = p->colour = -1;
    for (int i = 0; i < SU_Count; ++i) p->uniformLocations[i] = -1;
    if (attribCount >= 1 && attribNames != nullptr) {
        p->attribCount = attribCount;
        p->attribNames = (char**)MEM_ALLOC(attribCount * sizeof(char*));
        for (int i = 0; i < attribCount; ++i) p->attribNames[i] = MEM_STRDUP(attribNames[i]);
    }
    int stage = 0;
    // On failure everything created so far is released, the stage is reported if asked for, and
    // the caller gets null.
    if (!Shader_Build(p, error, &stage)) {
        if (failedStage != nullptr) *failedStage = stage;
        DestroyProgram(p);
        return nullptr;
    }
    return p;
}

}  // namespace

u32 LoadShader(u32 kind, const char* source, char** error)
{
    // Returns the shader object or 0. On a compile failure the log and the source go to the
    // warning console, the log is copied to error if given, and the object is deleted.
    GLuint shader = glCreateShader(kind);
    GL_CHECK("glCreateShader");
    if (shader == 0) {
        if (error != nullptr) *error = CopyError("Could not create GL shader object\n");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GL_CHECK("glCompileShader");
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 2) length = 1024;
    char* log = (char*)MEM_ALLOC(length + 1);
    glGetShaderInfoLog(shader, length, nullptr, log);
    WarningConsole->Output("Error compiling shader:\n%s\n", log);
    WarningConsole->Output("\n%s\n", source);
    if (error != nullptr) *error = CopyError(log);
    MEM_FREE(log);
    glDeleteShader(shader);
    return 0;
}

int Shader_CreateProgram(const char* vertexSource, const char* fragmentSource, char** error, int* failedStage,
                         int attribCount, const char* const* attribNames)
{
    // Returns -1 on failure. Otherwise the id is the program's position in the array, which grows
    // by one entry per successful call.
    ShaderProgram* p = ShaderProgram_Create(vertexSource, fragmentSource, error, failedStage, attribCount, attribNames);
    if (p == nullptr) return -1;
    ShaderState& g = g_Shaders;
    g.programs = (ShaderProgram**)MEM_REALLOC(g.programs, (g.programCount + 1) * sizeof(ShaderProgram*));
    g_Shaders.programs[g_Shaders.programCount] = p;
    return g_Shaders.programCount++;
}

ShaderProgram* Shader_GetProgram(int id)
{
    return (id >= 0 && id < g_Shaders.programCount) ? g_Shaders.programs[id] : nullptr;
}

int Shader_ProgramCount()
{
    return g_Shaders.programCount;
}

void Shader_SetPendingProgram(int id)
{
    // Setting the same pending id again does nothing. The flag is recomputed against the current
    // program, so going back to it cancels a switch: with current 2, setting 3 raises the flag and
    // setting 2 clears it.
    if (id == g_Shaders.pendingProgram) return;
    g_Shaders.programPending = g_Shaders.currentProgram != id;
    g_Shaders.pendingProgram = id;
}

void Shader_ApplyPending()
{
    if (!g_Shaders.programPending) return;
    // An id with no program records -1 as current but does not unbind the program GL is using.
    ShaderProgram* p = Shader_GetProgram(g_Shaders.pendingProgram);
    if (p != nullptr) {
        g_Shaders.currentProgram = g_Shaders.pendingProgram;
        glUseProgram(p->program);
    } else {
        g_Shaders.currentProgram = -1;
    }
    g_Shaders.programPending = false;
}

int Shader_CurrentProgram()
{
    return g_Shaders.currentProgram;
}

bool Shader_ProgramChangePending()
{
    return g_Shaders.programPending;
}

void Shader_RestorePrograms()
{
    for (int i = 0; i < g_Shaders.programCount; ++i) {
        ShaderProgram* p = g_Shaders.programs[i];
        // Only programs whose handle is kNoProgram are rebuilt from their kept sources. A failed
        // rebuild deletes the partial objects and sets the handle to 0, so it is not retried; the
        // error text is discarded.
        if (p->program != kNoProgram) continue;
        char* error = nullptr;
        int stage = 0;
        p->vertexShader = p->fragmentShader = 0;
        if (!Shader_Build(p, &error, &stage)) DeleteGLObjects(p);
        MEM_FREE(error);
    }
    // Reselects the current program in GL and clears any pending switch so pending and current ids
    // agree.
    ShaderProgram* current = Shader_GetProgram(g_Shaders.currentProgram);
    if (current != nullptr) glUseProgram(current->program);
    else g_Shaders.currentProgram = -1;
    g_Shaders.pendingProgram = g_Shaders.currentProgram;
    g_Shaders.programPending = false;
}

void ShaderProgram_UniformFV(u32 location, int components, int count, const float* values)
{
    // A missing uniform (location -1 as u32) or null data is ignored. The batch is flushed before
    // the upload so vertices already queued draw with the old values. Component counts outside
    // 1..4 upload nothing.
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (components) {
    case 1: glUniform1fv((GLint)location, count, values); break;
    case 2: glUniform2fv((GLint)location, count, values); break;
    case 3: glUniform3fv((GLint)location, count, values); break;
    case 4: glUniform4fv((GLint)location, count, values); break;
    default: break;
    }
    GL_CHECK("glUniformfv");
}

void ShaderProgram_UniformIV(u32 location, int components, int count, const int* values)
{
    // Same as the float form, for integer uniforms.
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (components) {
    case 1: glUniform1iv((GLint)location, count, values); break;
    case 2: glUniform2iv((GLint)location, count, values); break;
    case 3: glUniform3iv((GLint)location, count, values); break;
    case 4: glUniform4iv((GLint)location, count, values); break;
    default: break;
    }
    GL_CHECK("glUniformiv");
}

void ShaderProgram_UniformMatrixFV(u32 location, int rows, int count, const float* values)
{
    // Matrices are passed untransposed; rows picks the 2x2, 3x3 or 4x4 call, and other sizes
    // upload nothing.
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (rows) {
    case 2: glUniformMatrix2fv((GLint)location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv((GLint)location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv((GLint)location, count, GL_FALSE, values); break;
    default: break;
    }
    GL_CHECK("glUniformMatrixfv");
}

// ---- The game's shaders ----

namespace {

// Uniform names for the handles cached by Shader_Load, indexed by the SH_ ids.
const char* const kHandleUniforms[SH_Count] = {
    nullptr,  // the base texture's unit comes from the sampler table
    "tw_Matrices",
    "tw_Lights_Direction",
    "tw_Lights_PosRange",
    "tw_Lights_Colour",
    "tw_AmbientColour",
    "tw_LightingEnabled",
};

// Eight lights of four floats each, the size of every light array uploaded in Shader_ApplyCurrent.
constexpr int kLightFloats = 8 * 4;

// Only the attribute name array itself is freed; the name strings and the shader's name point into
// the descriptor.
void FreeShader(Shader* s)
{
    MEM_FREE(s->error);
    MEM_FREE(s->attribNames);
    MEM_FREE(s);
}

// The current shader's program and the uniform of handle, or false.
bool CurrentUniform(int handle, const ShaderProgram** program, const UniformInfo** uniform)
{
    // The handle indexes the current shader's uniform table. Having no shader selected, a missing
    // program, or a handle of -1 or past the table all fail.
    const Shader* s = g_Shaders.current;
    if (s == nullptr) return false;
    const ShaderProgram* p = Shader_GetProgram(s->program);
    if (p == nullptr || handle < 0 || handle >= p->uniformCount) return false;
    *program = p;
    *uniform = &p->uniforms[handle];
    // Uniforms go to the program GL has current: draw what the batch holds
    // (which also makes a pending program current), then make sure.
    Graphics::Flush();
    glUseProgram(p->program);
    return true;
}

// A uniform of 1 to 4 values; n values given (missing ones 0).
bool SetUniformVector(int handle, int n, const double* values, bool integers)
{
    const ShaderProgram* p = nullptr;
    const UniformInfo* u = nullptr;
    if (n < 1 || values == nullptr || !CurrentUniform(handle, &p, &u)) return false;
    // Sends the smallest of n, the component count and 4, so a vec3 given 4 values sends 3.
    // Doubles are cast to int or float.
    int count = n < (int)u->components ? n : (int)u->components;
    if (count > 4) count = 4;
    if (integers) {
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) v[i] = (int)values[i];
        ShaderProgram_UniformIV(u->location, count, 1, v);
    } else {
        float v[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) v[i] = (float)values[i];
        ShaderProgram_UniformFV(u->location, count, 1, v);
    }
    return true;
}

// count values: vectors of the uniform's components, or its matrices
// (integers sent as floats).
template <typename T>
bool SetUniformArray(int handle, int count, const T* values)
{
    const ShaderProgram* p = nullptr;
    const UniformInfo* u = nullptr;
    if (count < 1 || values == nullptr || !CurrentUniform(handle, &p, &u)) return false;
    if (u->rows < 2) {
        // Vector uniforms take count / components vectors, and any remainder is dropped. Fewer
        // values than one vector send nothing yet still report success. For example, 34 floats for
        // a vec4 array send 8 vectors.
        int vectors = count / (int)u->components;
        if (vectors < 1) return true;
        if constexpr (std::is_same_v<T, int>) ShaderProgram_UniformIV(u->location, (int)u->components, vectors, values);
        else ShaderProgram_UniformFV(u->location, (int)u->components, vectors, values);
        return true;
    }
    // Matrix uniforms take whole matrices only, and the values are copied into floats, which
    // converts int input. For example, 40 values for a mat4 send 2 matrices, 32 floats.
    int matrices = count / (int)u->size;
    if (matrices < 1) return true;
    int n = matrices * (int)u->size;
    std::vector<float> floats(values, values + n);
    ShaderProgram_UniformMatrixFV(u->location, (int)u->rows, matrices, floats.data());
    return true;
}

}  // namespace

void Shader_Reset()
{
    // Frees the shader table and clears both selections; the program array and its GL programs are
    // kept.
    ShaderState& g = g_Shaders;
    for (int i = 0; i < g.shaderCount; ++i) FreeShader(g.shaders[i]);
    MEM_FREE(g.shaders);
    g.shaders = nullptr;
    g.shaderCount = 0;
    g.current = g.pending = nullptr;
    g.shaderPending = false;
    g.currentProgram = g.pendingProgram = -1;
    g.programPending = false;
}

void Shader_MakeTable(const ShaderDesc* const* entries, int count)
{
    Shader_Reset();
    ShaderState& g = g_Shaders;
    // The resource finder is registered even when the table ends up empty.
    Resource_SetFinder(RESOURCE_SHADER, Shader_Find);
    if (count < 1) return;
    g.shaders = (Shader**)MEM_ALLOC(count * sizeof(Shader*));
    for (int i = 0; i < count; ++i) {
        const ShaderDesc* d = entries[i];
        // Null entries are skipped, so a shader's index counts only the shaders stored before it
        // and can differ from its entry position.
        if (d == nullptr) continue;
        Shader* s = (Shader*)MEM_ALLOC(sizeof(Shader));
        s->index = g.shaderCount;
        // The name is the descriptor's pointer, not a copy, while the source and block arrays are
        // copied by value. The attribute name array is copied, but its strings stay the
        // descriptor's.
        s->name = d->name;
        s->type = d->type;
        std::memcpy(s->sources, d->sources, sizeof s->sources);
        std::memcpy(s->blocks, d->blocks, sizeof s->blocks);
        std::memcpy(s->extraBlocks, d->extraBlocks, sizeof s->extraBlocks);
        if (d->attribCount > 0 && d->attribNames != nullptr) {
            s->attribCount = d->attribCount;
            s->attribNames = (const char**)MEM_ALLOC(d->attribCount * sizeof(const char*));
            std::memcpy(s->attribNames, d->attribNames, d->attribCount * sizeof(const char*));
        }
        s->program = -1;
        g.shaders[g.shaderCount++] = s;
        // A shader that fails to load stays in the table with program -1, so lookups by name still
        // find it. A failure that left no message, such as a missing source, gets "Invalid
        // shader".
        if (!Shader_Load(s) && s->error == nullptr) {
            WarningConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   s->name != nullptr ? s->name : "");
            s->error = MEM_STRDUP("Invalid shader");
        }
    }
}

bool Shader_Load(Shader* s)
{
    // A shader that fails keeps handles that leave the built-in programs
    // their texture: no uniforms, base texture on unit 0.
    for (int& h : s->handles) h = -1;
    s->handles[SH_BaseTextureUnit] = 0;
    // Both the vertex and fragment sources are needed.
    if (s->sources[0] == nullptr || s->sources[1] == nullptr) return false;
    if (!g_GraphicsDevice.initialised) {
        s->error = MEM_STRDUP("Could not create GL shader object\n");
        return false;
    }
    int stage = 0;
    s->program = Shader_CreateProgram(s->sources[0], s->sources[1], &s->error, &stage, s->attribCount,
                                      s->attribNames);
    s->failedStage = (u8)stage;
    if (s->program == -1) return false;
    // Handles for uniforms the program lacks stay -1, which the uniform setters reject; the base
    // texture unit is -1 if there is no tw_BaseTexture sampler.
    s->handles[SH_BaseTextureUnit] = Shader_GetSamplerUnit(s, "tw_BaseTexture");
    for (int h = SH_Matrices; h < SH_Count; ++h) s->handles[h] = Shader_GetUniformHandle(s, kHandleUniforms[h]);
    return true;
}

int Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Linear search in which the first shader with that name wins; a null name matches nothing.
    for (int i = 0; i < g_Shaders.shaderCount; ++i) {
        const char* n = g_Shaders.shaders[i]->name;
        if (n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

Shader* Shader_Get(int index)
{
    return (index >= 0 && index < g_Shaders.shaderCount) ? g_Shaders.shaders[index] : nullptr;
}

int Shader_Count()
{
    return g_Shaders.shaderCount;
}

void Shader_SetPending(Shader* s)
{
    ShaderState& g = g_Shaders;
    // Same pending pattern as for programs: selecting the current shader again clears a pending
    // change.
    if (s == g.pending) return;
    g.shaderPending = g.current != s;
    g.pending = s;
}

void Shader_ApplyCurrent()
{
    ShaderState& g = g_Shaders;
    // Flushes before switching so queued vertices draw with the previous shader. The new shader's
    // program is only requested here; glUseProgram runs when Shader_ApplyPending applies it.
    Graphics::Flush();
    g.shaderPending = false;
    g.current = g.pending;
    Shader* s = g.current;
    Shader_SetPendingProgram(s != nullptr ? s->program : -1);
    if (s == nullptr) {
        // With no shader, the batch textures through unit 0.
        g_VertexBatch.textureStage = 0;
        return;
    }
    // Uploads the five stored matrices (80 floats) to the tw_Matrices handle, and points the batch
    // at the shader's base texture unit.
    Shader_SetUniformMatrices(s->handles[SH_Matrices], 5, &g_Matrices[0][0]);
    g_VertexBatch.textureStage = s->handles[SH_BaseTextureUnit];
    const GRShaderLights& lights = g_Lights.shader;
    u32 ambient = lights.ambient;
    // Ambient is a colour word with red in the low byte and alpha on top, sent as four values in
    // 0..1.
    const double rgba[4] = {(ambient & 0xFF) / 255.0, ((ambient >> 8) & 0xFF) / 255.0,
                            ((ambient >> 16) & 0xFF) / 255.0, (ambient >> 24) / 255.0};
    Shader_SetUniformF(s->handles[SH_AmbientColour], 4, rgba);
    float colours[kLightFloats];
    // Each light's colour is multiplied by its enabled value, so a light whose value is 0
    // contributes black without changing the array size.
    for (int i = 0; i < kLightFloats; ++i) colours[i] = lights.colour[i / 4][i % 4] * lights.enabled[i / 4];
    Shader_SetUniformFArray(s->handles[SH_LightsDirection], kLightFloats, &lights.direction[0][0]);
    Shader_SetUniformFArray(s->handles[SH_LightsColour], kLightFloats, colours);
    Shader_SetUniformFArray(s->handles[SH_LightsPosRange], kLightFloats, &lights.posRange[0][0]);
    // Lighting follows the wanted table value, which Apply may not have sent to GL yet.
    const double lighting = GR_RenderState_Get(RS_Lighting) != 0 ? 1.0 : 0.0;
    Shader_SetUniformI(s->handles[SH_LightingEnabled], 1, &lighting);
}

Shader* Shader_GetCurrent()
{
    return g_Shaders.current;
}

void Shader_Select(Shader* s)
{
    Shader_SetPending(s);
    // Applies at once only if the selection actually changes.
    if (g_Shaders.shaderPending) Shader_ApplyCurrent();
}

int Shader_GetUniformHandle(const Shader* shader, const char* name)
{
    const ShaderProgram* p = shader != nullptr ? Shader_GetProgram(shader->program) : nullptr;
    if (p == nullptr || name == nullptr) return -1;
    // Turns a name into a handle by matching the GL location against the uniform table; sampler
    // names are not in that table and give -1.
    GLint location = glGetUniformLocation(p->program, name);
    if (location < 0) return -1;
    for (int i = 0; i < p->uniformCount; ++i)
        if (p->uniforms[i].location == (u32)location) return i;
    return -1;
}

int Shader_GetSamplerUnit(const Shader* shader, const char* name)
{
    const ShaderProgram* p = shader != nullptr ? Shader_GetProgram(shader->program) : nullptr;
    if (p == nullptr || name == nullptr) return -1;
    // Returns the unit BuildUniformTables assigned, or -1.
    for (int i = 0; i < p->samplerCount; ++i)
        if (std::strcmp(p->samplers[i].name, name) == 0) return (int)p->samplers[i].unit;
    return -1;
}

bool Shader_SetUniformI(int handle, int n, const double* values)
{
    return SetUniformVector(handle, n, values, true);
}

bool Shader_SetUniformF(int handle, int n, const double* values)
{
    return SetUniformVector(handle, n, values, false);
}

bool Shader_SetUniformIArray(int handle, int count, const int* values)
{
    return SetUniformArray(handle, count, values);
}

bool Shader_SetUniformFArray(int handle, int count, const float* values)
{
    return SetUniformArray(handle, count, values);
}

bool Shader_SetUniformMatrices(int handle, int count, const float* values)
{
    const ShaderProgram* p = nullptr;
    const UniformInfo* u = nullptr;
    if (count < 1 || values == nullptr || !CurrentUniform(handle, &p, &u)) return false;
    // Only uniforms whose UniformShape component count is 4 pass, and count is sent as the number
    // of 4x4 matrices, 16 floats each.
    if (u->components != 4) return false;
    ShaderProgram_UniformMatrixFV(u->location, 4, count, values);
    return true;
}
