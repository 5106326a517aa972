// The shader built-ins: selecting a game shader, its uniforms and samplers,
// and binding textures to texture stages. Each checks its own arguments and
// reports "<name>: Illegal argument count", "<name>: Illegal argument type",
// "<name>: Illegal shader handle" or "<name>: Illegal array count" (not
// fatal), then calls the shader layer (ShaderManagerM.h).
#include "Function/Function_Shader.h"

#include <cmath>
#include <string>
#include <vector>

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

// Every shader built-in has this one signature; the two instance pointers go unnamed because none
// of these built-ins reads the calling instance.
#define SHADER_BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

namespace {

// A 4x4 matrix as 16 floats, which is the unit the matrix-array setter counts in.
constexpr int kMatrixFloats = 16;

// Joins the built-in's name and the message into one line and passes false, so the report does not
// stop the program.
void Report(const char* name, const char* what)
{
    std::string text = std::string(name) + ": " + what;
    ReportRuntimeError(text.c_str(), false);
}

// Callers return at once on false, so a wrong count never reaches the shader layer.
bool CountIs(const char* name, int argc, int expected)
{
    if (argc == expected) return true;
    Report(name, "Illegal argument count");
    return false;
}

// Only VALUE_REAL passes, so handles and uniform values given as 32- or 64-bit integers are
// refused with "Illegal argument type".
bool IsReal(const VMValue& v)
{
    return v.Kind() == VALUE_REAL;
}

// The shader named by a real argument, or null with the report.
Shader* ShaderArg(const char* name, const VMValue& v)
{
    if (!IsReal(v)) {
        Report(name, "Illegal argument type");
        return nullptr;
    }
    // lrint rounds to the nearest integer under the default rounding mode, with halves going to
    // even: 2.6 gives handle 3 and 2.5 gives handle 2.
    Shader* s = Shader_Get((int)std::lrint(v.real));
    if (s == nullptr) Report(name, "Illegal shader handle");
    return s;
}

// Draws what the batch holds and applies a pending shader change, as every
// uniform setter does first.
void ApplyPendingShader()
{
    // Draws the queued vertices with the old program before any uniform changes, then makes a
    // pending shader current so the uniform lands on the selected program.
    Graphics::Flush();
    if (g_Shaders.shaderPending) Shader_ApplyCurrent();
}

// The first row of an array argument as numbers (other kinds read 0).
std::vector<double> FirstRow(const VMValue& v)
{
    std::vector<double> out;
    const VMArray* a = v.arr;
    // A null array, no rows or a missing row table gives an empty vector, which ArrayArgs reports
    // as "Illegal array count".
    if (a == nullptr || a->rowCount < 1 || a->rows == nullptr) return out;
    const VMArrayRow& row = a->rows[0];
    for (int i = 0; i < row.length; ++i) {
        const VMValue& item = row.items[i];
        switch (item.Kind()) {
        case VALUE_REAL: out.push_back(item.real); break;
        case VALUE_INT32: out.push_back((double)item.v32); break;
        case VALUE_INT64: out.push_back((double)item.v64); break;
        // Any other kind, such as a string, reads as 0 instead of failing the call.
        default: out.push_back(0.0); break;
        }
    }
    return out;
}

// A texture argument's GL texture object. -1 and values that name nothing
// give none (*found false only for a known entry whose texture is gone).
GLTexture* TextureArg(const VMValue& v, bool* found)
{
    // A real is truncated toward zero; every kind other than REAL and INT32 is read from v64,
    // including VALUE_PTR.
    s64 value = v.Kind() == VALUE_REAL ? Math_TruncToInt64(v.real) : v.Kind() == VALUE_INT32 ? v.v32 : v.v64;
    *found = true;
    // found stays true unless a resolved entry's texture has no GL object.
    TextureRef ref = GR_TextureValue_Resolve(value);
    if (ref.entry != nullptr) {
        GLTexture* t = GR_Texture_GetHandle(ref.entry->texture);
        *found = t != nullptr;
        return t;
    }
    // With no entry, a non-negative id is looked up directly, and a negative one gives null with
    // found still true.
    return ref.id >= 0 ? GR_Texture_GetHandle(ref.id) : nullptr;
}

bool IsTextureValue(const VMValue& v)
{
    u32 k = v.Kind();
    // Pointers count as texture values alongside the three numeric kinds.
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}

// ---- Selection ----

SHADER_BUILTIN(F_ShaderSet)
{
    if (!CountIs("shader_set", argc, 1)) return;
    if (!IsReal(args[0])) {
        Report("shader_set", "Illegal argument type");
        return;
    }
    // -1 selects no shader, which clears the pending choice.
    int index = (int)std::lrint(args[0].real);
    if (index == -1) {
        Shader_SetPending(nullptr);
    } else {
        Shader* s = Shader_Get(index);
        if (s == nullptr) {
            Report("shader_set", "Illegal shader handle");
            return;
        }
        Shader_SetPending(s);
    }
    // The shader is made current here only when the shader layer has marked a change as pending.
    if (g_Shaders.shaderPending) Shader_ApplyCurrent();
    (void)result;
}

SHADER_BUILTIN(F_ShaderReset)
{
    (void)result;
    (void)args;
    if (!CountIs("shader_reset", argc, 0)) return;
    // Draws the batch before the shader goes away, so geometry already queued keeps the shader it
    // was submitted under.
    Graphics::Flush();
    Shader_SetPending(nullptr);
    if (g_Shaders.shaderPending) Shader_ApplyCurrent();
}

// ---- Look-ups ----

template <bool Sampler>
void GetHandle(const char* name, VMValue* result, int argc, VMValue* args)
{
    // -1 is the result for every failed check.
    Value_SetReal(result, -1.0);
    if (!CountIs(name, argc, 2)) return;
    // Both kinds are checked before ShaderArg, so a bad first argument is reported only once.
    if (!IsReal(args[0]) || args[1].Kind() != VALUE_STRING) {
        Report(name, "Illegal argument type");
        return;
    }
    Shader* s = ShaderArg(name, args[0]);
    if (s == nullptr) return;
    // Whatever the shader layer returns, including any value it uses for "not found", is passed
    // back to the script as a real.
    int handle = Sampler ? Shader_GetSamplerUnit(s, args[1].str) : Shader_GetUniformHandle(s, args[1].str);
    Value_SetReal(result, handle);
}

SHADER_BUILTIN(F_ShaderGetUniform)
{
    GetHandle<false>("shader_get_uniform", result, argc, args);
}

SHADER_BUILTIN(F_ShaderGetSamplerIndex)
{
    GetHandle<true>("shader_get_sampler_index", result, argc, args);
}

SHADER_BUILTIN(F_ShaderIsCompiled)
{
    Value_SetReal(result, 0.0);
    if (!CountIs("shader_is_compiled", argc, 1)) return;
    Shader* s = ShaderArg("shader_is_compiled", args[0]);
    // A shader counts as compiled when no error is recorded on it; a bad handle leaves 0 and a
    // report.
    if (s != nullptr) Value_SetReal(result, s->error == nullptr ? 1.0 : 0.0);
}

SHADER_BUILTIN(F_ShadersAreSupported)
{
    (void)args;
    if (!CountIs("shaders_are_supported", argc, 0)) return;
    Value_SetReal(result, GR_ShadersSupported() ? 1.0 : 0.0);
}

// ---- Uniforms ----

template <bool Integers>
void SetUniform(const char* name, VMValue* result, int argc, VMValue* args)
{
    Value_SetReal(result, -1.0);
    // The handle plus one to four components. For example, shader_set_uniform_f(h, 1, 2) gives
    // values {1, 2, 0, 0} and a count of 2.
    if (argc < 2 || argc > 5) {
        Report(name, "Illegal argument count");
        return;
    }
    // The handle is checked too, so every argument must be a real.
    for (int i = 0; i < argc; ++i) {
        if (!IsReal(args[i])) {
            Report(name, "Illegal argument type");
            return;
        }
    }
    // The batch is flushed only after all checks pass, so a rejected call draws nothing early.
    ApplyPendingShader();
    double values[4] = {0, 0, 0, 0};
    for (int i = 1; i < argc; ++i) values[i - 1] = args[i].real;
    int handle = (int)std::lrint(args[0].real);
    // The integer setter also receives doubles, and the shader layer converts them.
    if (Integers) Shader_SetUniformI(handle, argc - 1, values);
    else Shader_SetUniformF(handle, argc - 1, values);
}

SHADER_BUILTIN(F_ShaderSetUniformI)
{
    SetUniform<true>("shader_set_uniform_i", result, argc, args);
}

SHADER_BUILTIN(F_ShaderSetUniformF)
{
    SetUniform<false>("shader_set_uniform_f", result, argc, args);
}

// The handle and the array's first row of an _array built-in; false after a
// report.
bool ArrayArgs(const char* name, int argc, VMValue* args, int* handle, std::vector<double>* values)
{
    if (!CountIs(name, argc, 2)) return false;
    if (!IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) {
        Report(name, "Illegal argument type");
        return false;
    }
    *values = FirstRow(args[1]);
    if (values->empty()) {
        Report(name, "Illegal array count");
        return false;
    }
    *handle = (int)std::lrint(args[0].real);
    // The batch is flushed only once the arguments are known to be good, as in SetUniform.
    ApplyPendingShader();
    return true;
}

SHADER_BUILTIN(F_ShaderSetUniformIArray)
{
    Value_SetReal(result, -1.0);
    int handle = -1;
    std::vector<double> row;
    if (!ArrayArgs("shader_set_uniform_i_array", argc, args, &handle, &row)) return;
    std::vector<int> values(row.size());
    // The cast truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
    for (size_t i = 0; i < row.size(); ++i) values[i] = (int)row[i];
    Shader_SetUniformIArray(handle, (int)values.size(), values.data());
}

SHADER_BUILTIN(F_ShaderSetUniformFArray)
{
    Value_SetReal(result, -1.0);
    int handle = -1;
    std::vector<double> row;
    if (!ArrayArgs("shader_set_uniform_f_array", argc, args, &handle, &row)) return;
    // Each double is narrowed to float.
    std::vector<float> values(row.begin(), row.end());
    Shader_SetUniformFArray(handle, (int)values.size(), values.data());
}

SHADER_BUILTIN(F_ShaderSetUniformMatrix)
{
    Value_SetReal(result, -1.0);
    if (!CountIs("shader_set_uniform_matrix", argc, 1)) return;
    if (!IsReal(args[0])) {
        Report("shader_set_uniform_matrix", "Illegal argument type");
        return;
    }
    ApplyPendingShader();
    // Uploads the current world matrix, not a script value; the only argument is the uniform
    // handle.
    Shader_SetUniformMatrices((int)std::lrint(args[0].real), 1, g_Matrices[MK_World]);
}

SHADER_BUILTIN(F_ShaderSetUniformMatrixArray)
{
    Value_SetReal(result, -1.0);
    const char* name = "shader_set_uniform_matrix_array";
    if (!CountIs(name, argc, 2)) return;
    if (!IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) {
        Report(name, "Illegal argument type");
        return;
    }
    std::vector<double> row = FirstRow(args[1]);
    // At least one whole matrix is required.
    if (row.size() < (size_t)kMatrixFloats) {
        Report(name, "Illegal array count");
        return;
    }
    ApplyPendingShader();
    // A partial trailing matrix is dropped. For example, 35 values give 2 matrices, so 32 floats
    // are sent and the last 3 are ignored.
    int matrices = (int)(row.size() / kMatrixFloats);
    std::vector<float> values(row.begin(), row.begin() + matrices * kMatrixFloats);
    Shader_SetUniformMatrices((int)std::lrint(args[0].real), matrices, values.data());
}

// ---- Texture stages ----

SHADER_BUILTIN(F_TextureSetStage)
{
    (void)result;
    if (!CountIs("texture_set_stage", argc, 2)) return;
    if (!IsReal(args[0]) || !IsTextureValue(args[1])) {
        Report("texture_set_stage", "Illegal argument type");
        return;
    }
    int stage = (int)std::lrint(args[0].real);
    // A stage outside [0, kTextureStages) is ignored without a report.
    if (stage < 0 || stage >= kTextureStages) return;
    bool found = true;
    GLTexture* texture = TextureArg(args[1], &found);
    // Only an entry whose texture has gone aborts the call; an unresolved value still binds a null
    // texture and so clears the stage.
    if (!found) return;
    // Flushes before rebinding so queued geometry draws with the stage's old texture.
    Graphics::Flush();
    SetTextureStage(stage, texture);
}

template <bool Height>
void TexelSize(VMValue* result, int argc, VMValue* args)
{
    // 1.0 is returned, without any report, for a wrong count, a wrong kind or no texture.
    Value_SetReal(result, 1.0);
    if (argc != 1 || !IsTextureValue(args[0])) return;
    bool found = true;
    GLTexture* t = TextureArg(args[0], &found);
    if (t == nullptr) return;
    // The size of one texel in UV units; for example, a 256-wide texture gives 1/256 = 0.00390625.
    Value_SetReal(result, 1.0 / (Height ? t->Height() : t->Width()));
}

SHADER_BUILTIN(F_TextureGetTexelWidth)
{
    TexelSize<false>(result, argc, args);
}

SHADER_BUILTIN(F_TextureGetTexelHeight)
{
    TexelSize<true>(result, argc, args);
}

}  // namespace

void InitShaderFunctions()
{
    // The third column gives each built-in's own count, and -1 marks the two uniform setters that
    // accept two to five arguments.
    static const BuiltinRegistration kRows[] = {
        {"shader_set", F_ShaderSet, 1},
        {"shader_reset", F_ShaderReset, 0},
        {"shader_get_uniform", F_ShaderGetUniform, 2},
        {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
        {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
        {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
        {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
        {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
        {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
        {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
        {"shader_is_compiled", F_ShaderIsCompiled, 1},
        {"shaders_are_supported", F_ShadersAreSupported, 0},
        {"texture_set_stage", F_TextureSetStage, 2},
        {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
        {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
    };
    Builtin_RegisterAll(kRows);
}
