// The shader built-ins (Function_Shader.cpp).
#pragma once

// Registers the fifteen shader built-ins (shader_*, shaders_are_supported,
// texture_set_stage and texture_get_texel_*) in their fixed order.
void InitShaderFunctions();
