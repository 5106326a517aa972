// GLSL ES programs and the game's shaders.
//
// Programs: compiling and linking, the attribute and uniform tables of each
// program, and which program is current. The built-in programs and the
// programs of game shaders share one table; an id is a position in it and is
// never reused; programs live for the process.
//
// Shaders: the game's shaders (the SHDR chunk, read by the loader into
// ShaderDesc entries), each built into a program when the table is made. A
// shader's index is its handle in game code. Selection works at two levels:
// shader_set makes a shader pending, Shader_ApplyCurrent makes it current at
// once (drawing what the batch holds first) and its program pending; the
// program becomes current at the end of the next flush. Its uniforms are
// reached by handles, positions in its program's uniform table.
//
// All of it is one record, g_Shaders; Shader_Reset empties the game's shaders
// and forgets the selections (the programs stay).
#pragma once

#include "Base/Types.h"

// Uniforms every program is asked for, by slot.
enum ShaderUniformSlot : int {
    SU_Matrices,
    SU_BaseTexture,
    SU_LightingEnabled,
    SU_VSFogEnabled,
    SU_FogStart,
    SU_RcpFogRange,
    SU_PSFogEnabled,
    SU_FogColour,
    SU_AlphaTestEnabled,
    SU_AlphaRefValue,
    SU_LightAmbient,
    SU_DirLightsDir,
    SU_DirLightsColour,
    SU_PointLightsPosRange,
    SU_PointLightsColour,
    SU_Count
};

struct ShaderSampler {
    char* name;
    u32 location;
    u32 unit;
};

struct UniformInfo {
    char* name;
    u32 location;
    u32 type;
    u32 components;
    u32 rows;
    u32 size;        // components * rows
    u32 arraySize;
};

struct ShaderProgram {
    u32 vertexShader;
    u32 fragmentShader;
    u32 program;             // 0xFFFFFFFF: to be built again
    char* vertexSource;
    char* fragmentSource;
    ShaderSampler* samplers;
    int samplerCount;
    int position, normal, texCoord, colour;   // attribute locations, -1 absent
    // The attribute list given at build (null tables when none).
    int attribCount;
    char** attribNames;
    int* attribLocations;
    int* attribUsage;        // 1 position, 2 colour, 3 normal, 4 texture coordinate
    int* attribUsageIndex;
    int uniformLocations[SU_Count];           // -1 absent
    UniformInfo* uniforms;
    int uniformCount;
};

// Compiles one shader; 0 on failure with *error a managed copy of the log.
u32 LoadShader(u32 kind, const char* source, char** error);
// Builds a program from sources; the id in the program table, or -1 with
// *error (managed text) and *failedStage (0 vertex or program, 1 fragment).
int Shader_CreateProgram(const char* vertexSource, const char* fragmentSource, char** error, int* failedStage,
                         int attribCount, const char* const* attribNames);
ShaderProgram* Shader_GetProgram(int id);
int Shader_ProgramCount();

// Selection: a pending program becomes current at the end of the next flush.
void Shader_SetPendingProgram(int id);
void Shader_ApplyPending();
int Shader_CurrentProgram();
bool Shader_ProgramChangePending();
// Builds again every program whose GL program is gone, and makes the current
// program current again (or forgets it).
void Shader_RestorePrograms();

// Uniform uploads; nothing for location 0xFFFFFFFF or null values. They flush
// the batch first, which also makes a pending program current.
void ShaderProgram_UniformFV(u32 location, int components, int count, const float* values);
void ShaderProgram_UniformIV(u32 location, int components, int count, const int* values);
void ShaderProgram_UniformMatrixFV(u32 location, int rows, int count, const float* values);

// ---- The game's shaders ----

constexpr int kShaderSources = 8;    // the first two: GLSL ES vertex and fragment
constexpr int kShaderBlocks = 4;

// Handles a shader keeps: the base texture's unit, then uniform handles.
enum ShaderHandle : int {
    SH_BaseTextureUnit,   // unit of the sampler "tw_BaseTexture"
    SH_Matrices,          // "tw_Matrices"
    SH_LightsDirection,   // "tw_Lights_Direction"
    SH_LightsPosRange,    // "tw_Lights_PosRange"
    SH_LightsColour,      // "tw_Lights_Colour"
    SH_AmbientColour,     // "tw_AmbientColour"
    SH_LightingEnabled,   // "tw_LightingEnabled"
    SH_Count
};

struct ShaderBlock {
    const u8* data;      // null: none
    u32 size;
};

// One SHDR entry as the loader read it; texts and blocks stay in the game
// data.
struct ShaderDesc {
    const char* name;
    int type;                              // bit 31 cleared
    const char* sources[kShaderSources];   // null: none
    ShaderBlock blocks[kShaderBlocks];     // extended entries; held, not used
    const u8* extraBlocks[2];
    int attribCount;
    const char* const* attribNames;        // attribCount texts (null: none)
};

struct Shader {
    int index;
    const char* name;
    int type;
    const char* sources[kShaderSources];
    ShaderBlock blocks[kShaderBlocks];
    const u8* extraBlocks[2];
    char* error;              // managed; null while the shader is usable
    u8 failedStage;           // 0 vertex (or program), 1 fragment
    int attribCount;
    const char** attribNames; // managed array of texts in the game data
    int program;              // -1 when the build failed
    int handles[SH_Count];
};

struct ShaderState {
    // Programs.
    ShaderProgram** programs;
    int programCount;
    int currentProgram;       // -1: none (the built-in programs)
    int pendingProgram;
    bool programPending;
    // The game's shaders.
    Shader** shaders;
    int shaderCount;
    Shader* current;
    Shader* pending;
    bool shaderPending;
};
extern ShaderState g_Shaders;

// Frees the game's shaders and forgets both levels' selections.
void Shader_Reset();

// SHDR reader (Shader_Chunk.cpp): reads the entries (every offset, count
// and text checked against the file) and makes the table; false for a
// malformed payload.
bool Shader_LoadChunk(u8* payload, u32 length);
// Replaces the game's shaders with the entries given (null entries are
// skipped), building each; installs Shader_Find as the shader name lookup.
void Shader_MakeTable(const ShaderDesc* const* entries, int count);
// Builds a shader's program and finds its handles; false when it cannot be
// built. A shader without both GLSL ES sources is "Invalid shader".
bool Shader_Load(Shader* shader);
// Index of the first shader named name, -1 when none.
int Shader_Find(const char* name);
// The shader of an index, or null.
Shader* Shader_Get(int index);
int Shader_Count();

// Selection. Shader_SetPending: when s differs from the pending shader, it
// becomes pending (a change when it differs from the current one).
void Shader_SetPending(Shader* s);
// Flushes, makes the pending shader current and its program pending, and
// sends its uniforms: the matrices, the lights, the base texture's unit (the
// batch's texture stage). Without a shader the batch stage is 0 again.
void Shader_ApplyCurrent();
Shader* Shader_GetCurrent();
// Selects s (null: none) as shader_set does: pending, then current at once
// when that is a change.
void Shader_Select(Shader* s);

// The handle of a uniform of shader's program (the uniform at the location
// GL gives for name, so "a" and "a[0]" name an array), or -1.
int Shader_GetUniformHandle(const Shader* shader, const char* name);
// The texture unit of the sampler named exactly name, or -1.
int Shader_GetSamplerUnit(const Shader* shader, const char* name);
// Uniform values of the current shader; false (nothing sent) without one or
// for a handle outside its table. n values (1..4), at most the uniform's
// components are sent.
bool Shader_SetUniformI(int handle, int n, const double* values);
bool Shader_SetUniformF(int handle, int n, const double* values);
// count values: count / components vectors, or matrices of a matrix uniform.
bool Shader_SetUniformIArray(int handle, int count, const int* values);
bool Shader_SetUniformFArray(int handle, int count, const float* values);
// count mat4s (16 floats each) into a uniform of 4 components.
bool Shader_SetUniformMatrices(int handle, int count, const float* values);
