// The built-in GLSL ES programs: 28 variants chosen per draw from the vertex
// layout, lighting, the number of lights, fog and alpha test. Each is
// compiled and linked when a draw first needs it.
//
// Entries: 0..3 textured (format 24), 4..7 full unlit (usage mask 0xF),
// 8..11 untextured (format 16), 12..27 lit (mask 0xF with lighting on). Within
// a set the entry is start + (fog | alpha test << 1), and for the lit set
// also | light index << 2.
#pragma once

#include "Base/Types.h"

struct ShaderProgram;

constexpr int kBuiltInProgramCount = 28;
// An entry not built yet; one that failed to build is -1.
constexpr int kBuiltInNotBuilt = -2;
extern int g_BuiltInPrograms[kBuiltInProgramCount];

// The program id of a built-in entry 0..27, compiled and linked on its first
// call; -1 when it failed (it is not tried again) or for another entry.
int Shader_BuiltInProgram(int entry);
// prefix, the variant's defines, header and body as a new managed text.
char* Shader_AssembleSource(int variant, const char* prefix, const char* header, const char* body, bool lights);
// The assembled vertex or fragment text of a built-in entry 0..27 (managed
// text, the caller frees it); null for another entry.
char* Shader_BuiltInSource(int entry, bool fragment);

// Light index for n enabled lights of one kind: 0, 0, 1, 2, 2, 3, 3, 3, 3.
int Shader_LightIndex(int n);

// Makes the program for the vertex format current, sets its uniforms and
// enables its attribute arrays; null when there is none (nothing is drawn).
ShaderProgram* Shader_BindForFormat(u32 format);
// Disables the attribute arrays the last Shader_BindForFormat enabled.
void Shader_DisableAttribArrays();
void Shader_SetFogUniforms(const ShaderProgram* program);
void Shader_SetLightUniforms(const ShaderProgram* program, int lightsPerKind);
