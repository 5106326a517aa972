// The 3D group's world transform, transform stack, matrix and frustum
// built-ins. Matrices reach game code as arrays of 16 reals in memory order
// (translation in values 12, 13, 14). The matrix built-ins check their
// arguments and report misuse as fatal runtime errors.
#include "Code/RuntimeError.h"
#include "Function/Function_D3D.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"

namespace {

// The number of entries in a matrix array; they are read from and written to its first row.
constexpr int kMatrixValues = 16;
// Messages for Fatal. Several built-ins give kBadCountOrType for a wrong count alone and check the
// kinds only afterwards.
constexpr const char* kBadCount = "Illegal argument count";
constexpr const char* kBadCountOrType = "Illegal argument count or type";
constexpr const char* kBadType = "Illegal argument type";
constexpr const char* kBadMatrixType = "Illegal matrix type";
constexpr const char* kBadMatrix = "Illegal matrix";

void Fatal(const char* message)
{
    // The message goes through "%s", so any % in it is printed rather than read as a format.
    RuntimeError("%s", message);
}

bool IsReal(const VMValue& v)
{
    // Only VALUE_REAL passes, so an int64 argument fails the matrix built-ins' kind checks.
    return v.Kind() == VALUE_REAL;
}

bool AllReal(const VMValue* args, int argc)
{
    // Checks the first argc values; callers pass a count they have already checked.
    for (int i = 0; i < argc; ++i)
        if (!IsReal(args[i])) return false;
    return true;
}

bool IsArray(const VMValue& v)
{
    return v.Kind() == VALUE_ARRAY;
}

// The 16 values of an array's first row; false when it holds another number
// of entries.
bool MatrixOf(const VMValue& v, float* out)
{
    const VMArray* a = v.arr;
    // A null array or one with no rows also fails. Only row 0 is read, and each entry goes through
    // BuiltinValue_Real before it is narrowed to float.
    if (a == nullptr || a->rowCount < 1 || a->rows[0].length != kMatrixValues) return false;
    for (int i = 0; i < kMatrixValues; ++i) out[i] = (float)BuiltinValue_Real(&a->rows[0].items[i]);
    return true;
}

void SetMatrixResult(VMValue* result, const float* m)
{
    double values[kMatrixValues];
    // The floats are widened to doubles because CreateArrayFromReals takes reals.
    for (int i = 0; i < kMatrixValues; ++i) values[i] = m[i];
    CreateArrayFromReals(result, values, kMatrixValues);
}

// The matrix kind of matrix_get and matrix_set: view, projection or world.
bool MatrixKind(const VMValue& v, int* kind)
{
    *kind = Math_TruncToInt32(v.real);
    // The kind is truncated, so 2.9 gives 2, and it must lie in MK_View..MK_World inclusive.
    return *kind >= MK_View && *kind <= MK_World;
}

void SetFlag(VMValue* result, bool on)
{
    Value_SetReal(result, on ? 1.0 : 0.0);
}

// ---- World transform ----

GRAPHICS_BUILTIN(F_TransformSetIdentity)
{
    // The world-transform built-ins pass GraphicsArgs values straight to the graphics layer.
    // Unlike the matrix built-ins below, they check neither the count nor the kinds.
    GR_Transform_SetIdentity();
}

GRAPHICS_BUILTIN(F_TransformSetTranslation)
{
    GraphicsArgs a{args, argc};
    GR_Transform_SetTranslation(a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_TransformAddTranslation)
{
    GraphicsArgs a{args, argc};
    GR_Transform_AddTranslation(a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_TransformSetScaling)
{
    GraphicsArgs a{args, argc};
    GR_Transform_SetScaling(a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_TransformAddScaling)
{
    GraphicsArgs a{args, argc};
    GR_Transform_AddScaling(a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_TransformSetRotationX)
{
    GR_Transform_SetRotationX(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformAddRotationX)
{
    GR_Transform_AddRotationX(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformSetRotationY)
{
    GR_Transform_SetRotationY(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformAddRotationY)
{
    GR_Transform_AddRotationY(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformSetRotationZ)
{
    GR_Transform_SetRotationZ(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformAddRotationZ)
{
    GR_Transform_AddRotationZ(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_TransformSetRotationAxis)
{
    GraphicsArgs a{args, argc};
    GR_Transform_SetRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_TransformAddRotationAxis)
{
    GraphicsArgs a{args, argc};
    GR_Transform_AddRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3));
}

// ---- The transform stack ----

GRAPHICS_BUILTIN(F_TransformStackClear)
{
    GR_TransformStack_Clear();
}

GRAPHICS_BUILTIN(F_TransformStackEmpty)
{
    // Each stack built-in gives 1 or 0 from the truth the graphics layer returns.
    SetFlag(result, GR_TransformStack_IsEmpty());
}

GRAPHICS_BUILTIN(F_TransformStackPush)
{
    SetFlag(result, GR_TransformStack_Push());
}

GRAPHICS_BUILTIN(F_TransformStackPop)
{
    SetFlag(result, GR_TransformStack_Pop());
}

GRAPHICS_BUILTIN(F_TransformStackTop)
{
    SetFlag(result, GR_TransformStack_Top());
}

GRAPHICS_BUILTIN(F_TransformStackDiscard)
{
    SetFlag(result, GR_TransformStack_Discard());
}

GRAPHICS_BUILTIN(F_TransformVertex)
{
    // The count is checked before the kinds, so two arguments report kBadCountOrType and three
    // with a string among them report kBadType.
    if (argc != 3) return Fatal(kBadCountOrType);
    if (!AllReal(args, 3)) return Fatal(kBadType);
    // The values are narrowed to float and transformed in place. The result is a new array [x, y,
    // z] holding the transformed values.
    float x = (float)args[0].real, y = (float)args[1].real, z = (float)args[2].real;
    GR_Transform_Vertex(&x, &y, &z);
    const double values[3] = {x, y, z};
    CreateArrayFromReals(result, values, 3);
}

// ---- Matrices and the frustum ----

GRAPHICS_BUILTIN(F_MatrixGet)
{
    // The checks run in the order count, kind, range. So matrix_get("a") reports kBadType, and a
    // number outside the kinds reports kBadMatrixType.
    if (argc != 1) return Fatal(kBadCount);
    if (!IsReal(args[0])) return Fatal(kBadType);
    int kind;
    if (!MatrixKind(args[0], &kind)) return Fatal(kBadMatrixType);
    float m[kMatrixValues];
    GR_Matrix_Get(kind, m);
    SetMatrixResult(result, m);
}

GRAPHICS_BUILTIN(F_MatrixSet)
{
    if (argc != 2) return Fatal(kBadCount);
    // Both kinds are checked before the kind's range, and the range before the array's shape; a
    // 15-entry array reports kBadMatrix.
    if (!IsReal(args[0]) || !IsArray(args[1])) return Fatal(kBadType);
    int kind;
    if (!MatrixKind(args[0], &kind)) return Fatal(kBadMatrixType);
    float m[kMatrixValues];
    if (!MatrixOf(args[1], m)) return Fatal(kBadMatrix);
    GR_Matrix_Set(kind, m);
}

GRAPHICS_BUILTIN(F_MatrixBuild)
{
    if (argc != 9) return Fatal(kBadCountOrType);
    if (!AllReal(args, 9)) return Fatal(kBadType);
    float v[9];
    // The nine reals go to Matrix_Build in argument order.
    for (int i = 0; i < 9; ++i) v[i] = (float)args[i].real;
    float m[kMatrixValues];
    Matrix_Build(m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    SetMatrixResult(result, m);
}

GRAPHICS_BUILTIN(F_MatrixMultiply)
{
    if (argc != 2) return Fatal(kBadCount);
    if (!IsArray(args[0]) || !IsArray(args[1])) return Fatal(kBadType);
    float a[kMatrixValues], b[kMatrixValues], m[kMatrixValues];
    if (!MatrixOf(args[0], a) || !MatrixOf(args[1], b)) return Fatal(kBadMatrix);
    // The product goes to m, which is separate from both inputs; the arguments keep their order as
    // a then b.
    Matrix_Multiply(m, a, b);
    SetMatrixResult(result, m);
}

GRAPHICS_BUILTIN(F_FrustumBuild)
{
    // Any argument at all is fatal here.
    if (argc != 0) return Fatal(kBadCountOrType);
    GR_Frustum_Build();
}

GRAPHICS_BUILTIN(F_FrustumTestSphere)
{
    if (argc != 4) return Fatal(kBadCount);
    // Only the first of the four arguments has its kind checked; GraphicsArgs reads the other
    // three whatever their kind.
    if (!IsReal(args[0])) return Fatal(kBadType);
    GraphicsArgs a{args, argc};
    SetFlag(result, GR_Frustum_TestSphere(a.F(0), a.F(1), a.F(2), a.F(3)));
}

}  // namespace

void InitD3DTransformFunctions()
{
    // Where a built-in checks its own count, the count registered here matches it, such as 9 for
    // matrix_build.
    Builtin_Register("d3d_transform_set_identity", F_TransformSetIdentity, 0);
    Builtin_Register("d3d_transform_set_translation", F_TransformSetTranslation, 3);
    Builtin_Register("d3d_transform_add_translation", F_TransformAddTranslation, 3);
    Builtin_Register("d3d_transform_set_scaling", F_TransformSetScaling, 3);
    Builtin_Register("d3d_transform_add_scaling", F_TransformAddScaling, 3);
    Builtin_Register("d3d_transform_set_rotation_x", F_TransformSetRotationX, 1);
    Builtin_Register("d3d_transform_add_rotation_x", F_TransformAddRotationX, 1);
    Builtin_Register("d3d_transform_set_rotation_y", F_TransformSetRotationY, 1);
    Builtin_Register("d3d_transform_add_rotation_y", F_TransformAddRotationY, 1);
    Builtin_Register("d3d_transform_set_rotation_z", F_TransformSetRotationZ, 1);
    Builtin_Register("d3d_transform_add_rotation_z", F_TransformAddRotationZ, 1);
    Builtin_Register("d3d_transform_set_rotation_axis", F_TransformSetRotationAxis, 4);
    Builtin_Register("d3d_transform_add_rotation_axis", F_TransformAddRotationAxis, 4);
    Builtin_Register("d3d_transform_stack_clear", F_TransformStackClear, 0);
    Builtin_Register("d3d_transform_stack_empty", F_TransformStackEmpty, 0);
    Builtin_Register("d3d_transform_stack_push", F_TransformStackPush, 0);
    Builtin_Register("d3d_transform_stack_pop", F_TransformStackPop, 0);
    Builtin_Register("d3d_transform_stack_top", F_TransformStackTop, 0);
    Builtin_Register("d3d_transform_stack_discard", F_TransformStackDiscard, 0);
    Builtin_Register("d3d_transform_vertex", F_TransformVertex, 3);

    Builtin_Register("matrix_get", F_MatrixGet, 1);
    Builtin_Register("matrix_set", F_MatrixSet, 2);
    Builtin_Register("matrix_build", F_MatrixBuild, 9);
    Builtin_Register("matrix_multiply", F_MatrixMultiply, 2);
    Builtin_Register("frustum_build", F_FrustumBuild, 0);
    Builtin_Register("frustum_test_sphere", F_FrustumTestSphere, 4);
}
