#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"

#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

ShaderProgram** s_programs = nullptr;
int s_programCount = 0;

int s_currentProgram = -1;
int s_pendingProgram = -1;
bool s_programPending = false;

constexpr u32 kNoProgram = 0xFFFFFFFFu;
constexpr int kMaxUniformName = 128;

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
    DebugConsole->Output("Copying error %s\n", text);
    return MEM_STRDUP(text);
}

// Usage of an attribute name: in_Position 1; in_Colour, in_Colour0..16,
// in_Color, in_Color0..16 2; in_Normal 3; anything else 4.
int AttributeUsage(const char* name)
{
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
    glUseProgram(p->program);
    GLint active = 0;
    glGetProgramiv(p->program, GL_ACTIVE_UNIFORMS, &active);
    GL_CHECK("glGetProgramiv");
    if (active > 0) {
        p->samplers = (ShaderSampler*)MEM_ALLOC(active * sizeof(ShaderSampler));
        p->uniforms = (UniformInfo*)MEM_ALLOC(active * sizeof(UniformInfo));
    }
    char name[kMaxUniformName];
    bool hasBase = false;
    for (GLint i = 0; i < active; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p->program, (GLuint)i, kMaxUniformName, nullptr, &size, &type, name);
        if (type == GL_SAMPLER_2D && std::strcmp(name, "tw_BaseTexture") == 0) hasBase = true;
    }
    u32 nextUnit = hasBase ? 1 : 0;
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
            u.size = u.components * u.rows;
            u.arraySize = (u32)size;
        }
    }
    GL_CHECK("BuildUniformTables");
    glUseProgram(0);
}

void BindAttributeList(ShaderProgram* p)
{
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
    if (p->program != 0 && p->program != kNoProgram) glDeleteProgram(p->program);
    if (p->vertexShader != 0) glDeleteShader(p->vertexShader);
    if (p->fragmentShader != 0) glDeleteShader(p->fragmentShader);
    p->program = 0;
    p->vertexShader = 0;
    p->fragmentShader = 0;
}

bool Shader_Build(ShaderProgram* p, char** error, int* failedStage)
{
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
        if (length < 2) length = 1024;
        char* log = (char*)MEM_ALLOC(length + 1);
        glGetProgramInfoLog(p->program, length, nullptr, log);
        DebugConsole->Output("Error linking program:\n%s\n", log);
        if (error != nullptr) *error = CopyError(log);
        MEM_FREE(log);
        *failedStage = 0;
        return false;
    }
    p->position = glGetAttribLocation(p->program, "in_Position");
    p->normal = glGetAttribLocation(p->program, "in_Normal");
    p->texCoord = glGetAttribLocation(p->program, "in_TextureCoord");
    p->colour = glGetAttribLocation(p->program, "in_Colour");
    for (int i = 0; i < SU_Count; ++i) p->uniformLocations[i] = glGetUniformLocation(p->program, kUniformNames[i]);
    GL_CHECK("glGetUniformLocation");
    BuildUniformTables(p);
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
    DebugConsole->Output("Error compiling shader:\n%s\n", log);
    DebugConsole->Output("\n%s\n", source);
    if (error != nullptr) *error = CopyError(log);
    MEM_FREE(log);
    glDeleteShader(shader);
    return 0;
}

int Shader_CreateProgram(const char* vertexSource, const char* fragmentSource, char** error, int* failedStage,
                         int attribCount, const char* const* attribNames)
{
    ShaderProgram* p = ShaderProgram_Create(vertexSource, fragmentSource, error, failedStage, attribCount, attribNames);
    if (p == nullptr) return -1;
    s_programs = (ShaderProgram**)MEM_REALLOC(s_programs, (s_programCount + 1) * sizeof(ShaderProgram*));
    s_programs[s_programCount] = p;
    return s_programCount++;
}

ShaderProgram* Shader_GetProgram(int id)
{
    return (id >= 0 && id < s_programCount) ? s_programs[id] : nullptr;
}

int Shader_ProgramCount()
{
    return s_programCount;
}

void Shader_SetPendingProgram(int id)
{
    if (id == s_pendingProgram) return;
    s_programPending = s_currentProgram != id;
    s_pendingProgram = id;
}

void Shader_ApplyPending()
{
    if (!s_programPending) return;
    ShaderProgram* p = Shader_GetProgram(s_pendingProgram);
    if (p != nullptr) {
        s_currentProgram = s_pendingProgram;
        glUseProgram(p->program);
    } else {
        s_currentProgram = -1;
    }
    s_programPending = false;
}

int Shader_CurrentProgram()
{
    return s_currentProgram;
}

bool Shader_ProgramChangePending()
{
    return s_programPending;
}

void Shader_RestorePrograms()
{
    for (int i = 0; i < s_programCount; ++i) {
        ShaderProgram* p = s_programs[i];
        if (p->program != kNoProgram) continue;
        char* error = nullptr;
        int stage = 0;
        p->vertexShader = p->fragmentShader = 0;
        if (!Shader_Build(p, &error, &stage)) DeleteGLObjects(p);
        MEM_FREE(error);
    }
    ShaderProgram* current = Shader_GetProgram(s_currentProgram);
    if (current != nullptr) glUseProgram(current->program);
    else s_currentProgram = -1;
    s_pendingProgram = s_currentProgram;
    s_programPending = false;
}

void ShaderProgram_UniformFV(u32 location, int components, int count, const float* values)
{
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (components) {
    case 1: glUniform1fv((GLint)location, count, values); break;
    case 2: glUniform2fv((GLint)location, count, values); break;
    case 3: glUniform3fv((GLint)location, count, values); break;
    case 4: glUniform4fv((GLint)location, count, values); break;
    default: break;
    }
}

void ShaderProgram_UniformIV(u32 location, int components, int count, const int* values)
{
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (components) {
    case 1: glUniform1iv((GLint)location, count, values); break;
    case 2: glUniform2iv((GLint)location, count, values); break;
    case 3: glUniform3iv((GLint)location, count, values); break;
    case 4: glUniform4iv((GLint)location, count, values); break;
    default: break;
    }
}

void ShaderProgram_UniformMatrixFV(u32 location, int rows, int count, const float* values)
{
    if (location == kNoProgram || values == nullptr) return;
    Graphics::Flush();
    switch (rows) {
    case 2: glUniformMatrix2fv((GLint)location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv((GLint)location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv((GLint)location, count, GL_FALSE, values); break;
    default: break;
    }
}
