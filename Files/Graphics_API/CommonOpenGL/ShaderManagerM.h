// GLSL ES programs: compiling and linking, the attribute and uniform tables of
// each program, and which program is current. The built-in programs and the
// programs of game shaders share one table; an id is a position in it and is
// never reused.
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
