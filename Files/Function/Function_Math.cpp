// The maths group: value-kind tests, whole-array access, random numbers,
// arithmetic and trigonometry, aggregates, conversions and vector helpers.
// Number arguments are read as reals; other kinds go through the Number
// reader. Results marked "float" below are computed in single precision.
#include "Function/Function_Math.h"

#include <cmath>
#include <cstdio>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Function/Function_MathArgs.h"
#include "Platform/Timing.h"

namespace {

// Gives each built-in the interpreter's five-parameter signature; the macro is undefined again
// before the registration table.
#define BUILTIN(name) void name(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)

// Reads argument i as a double through MathArg_Real; ArgF narrows that same double to float for
// the single-precision results.
inline double Arg(const VMValue* args, int i)
{
    return MathArg_Real(args, i);
}

inline float ArgF(const VMValue* args, int i)
{
    return (float)MathArg_Real(args, i);
}

// ---- Value-kind tests: the whole kind word, flag bits included -------------

template <u32 Kind>
BUILTIN(F_IsKind)
{
    // With no argument this stores 0 rather than leaving the result alone; is_vec3 and is_vec4
    // both test VALUE_VEC, so each gives 1 for either kind.
    MathResult_Real(result, argc >= 1 && args[0].kind == Kind ? 1.0 : 0.0);
}

// ---- Arrays ----------------------------------------------------------------

inline bool HoldsArray(const VMValue* v)
{
    // An array-kind value with a null array counts as no array, so every array built-in below can
    // read arr once this check passes.
    return v->Kind() == VALUE_ARRAY && v->arr != nullptr;
}

// An index argument in 64 bits: Arg_GetInt32's kinds and report, without
// its narrowing.
s64 IndexArg(const VMValue* args, int i)
{
    const VMValue& v = args[i];
    // Reals and int64s keep their full width here, so a real of 2^40 reaches the range tests as
    // 2^40 instead of being narrowed first.
    if (v.Kind() == VALUE_REAL) return Math_TruncToInt64(v.real);
    if (v.Kind() == VALUE_INT64) return v.v64;
    return Arg_GetInt32(args, i);
}

// The element number of the row and column at arguments 1 and 2; false,
// reported, when they make none (a row past the row limit): nothing is read
// or stored then.
bool Index2D(const VMValue* args, int* index)
{
    s64 row = IndexArg(args, 1), column = IndexArg(args, 2);
    // Rows sit ARRAY_ROW_STRIDE elements apart in one flat numbering: row 2, column 5 becomes 2 *
    // ARRAY_ROW_STRIDE + 5.
    if (Array_ElementFits(row, column)) {
        *index = (int)(row * ARRAY_ROW_STRIDE + column);
        return true;
    }
    char text[kRowLimitReportSize];
    // The report is built in the stack buffer and names the calling built-in with the row and
    // column that failed.
    ReportRuntimeError(Array_RowLimitReport(text, RuntimeError_BuiltinName(), row, column, args[0].arr, 0, nullptr, 0),
                       false);
    return false;
}

// The element number at argument 1; false when it makes none (past int32,
// or -2^31, the whole value's index): out of range, as a negative one is,
// nothing is read or stored.
bool Index1D(const VMValue* args, int* index)
{
    s64 i = IndexArg(args, 1);
    // Both ends of the 32-bit range are cut, so 2^31 and -2^31 fail while -1 still passes as index
    // -1.
    if (i <= INT32_MIN || i > INT32_MAX) return false;
    *index = (int)i;
    return true;
}

BUILTIN(F_ArrayLength1D)
{
    // Gives the length of row 0 only; with no array or no row, the result keeps whatever it held.
    if (argc < 1 || !HoldsArray(&args[0]) || args[0].arr->rowCount < 1) return;
    MathResult_Real(result, args[0].arr->rows[0].length);
}

BUILTIN(F_ArrayLength2D)
{
    // The row number must be a plain real: an int64 or text row, or a wrong argument count, leaves
    // the result untouched.
    if (argc != 2 || !HoldsArray(&args[0]) || args[1].kind != VALUE_REAL) return;
    double n = args[1].real;
    const VMArray* a = args[0].arr;
    // The negated test also turns NaN away; 1.7 with two rows passes and reads row 1, since the
    // cast truncates.
    if (!(n >= 0 && n < a->rowCount)) return;
    MathResult_Real(result, a->rows[(int)n].length);
}

BUILTIN(F_ArrayHeight2D)
{
    if (argc != 1 || !HoldsArray(&args[0])) return;
    // Gives the number of rows, whatever each row's length.
    MathResult_Real(result, args[0].arr->rowCount);
}

// The element stores write into the array the argument refers to, in place:
// every value sharing it sees the change.
void Store(VMValue* args, int index, const VMValue* value)
{
    // Array_StoreElement takes the value before the index, the reverse of this helper's order.
    Array_StoreElement(&args[0], value, index);
}

BUILTIN(F_ArrayGet)
{
    int index;
    if (argc != 2 || !HoldsArray(&args[0]) || !Index1D(args, &index)) return;
    // A failed check returns before this read, leaving the result as the caller set it.
    Array_GetElement(result, &args[0], index);
}

BUILTIN(F_ArraySet)
{
    int index;
    // array_set gives no value; its result keeps what the caller set.
    if (argc != 3 || !HoldsArray(&args[0]) || !Index1D(args, &index)) return;
    Store(args, index, &args[2]);
}

BUILTIN(F_ArraySetPre)
{
    int index;
    if (argc != 3 || !HoldsArray(&args[0])) return;
    // A bad index skips only the store here, and the value is still returned; array_set_2D_pre
    // returns nothing on a bad row.
    if (Index1D(args, &index)) Store(args, index, &args[2]);
    Value_Free(result);
    // The old result is released before it takes the assigned value, so the pre form yields the
    // new value.
    Value_ShareCopy(result, &args[2]);
}

BUILTIN(F_ArraySetPost)
{
    int index;
    if (argc != 3 || !HoldsArray(&args[0]) || !Index1D(args, &index)) return;
    // The element is read before the store, so the post form yields the value being replaced.
    Array_GetElement(result, &args[0], index);
    Store(args, index, &args[2]);
}

BUILTIN(F_ArrayGet2D)
{
    int index;
    if (argc != 3 || !HoldsArray(&args[0]) || !Index2D(args, &index)) return;
    Array_GetElement(result, &args[0], index);
}

BUILTIN(F_ArraySet2D)
{
    int index;
    // Needs exactly four arguments: the array, row, column and value. Index2D reports a bad row,
    // while the 1D forms report nothing.
    if (argc != 4 || !HoldsArray(&args[0]) || !Index2D(args, &index)) return;
    Store(args, index, &args[3]);
}

BUILTIN(F_ArraySet2DPre)
{
    int index;
    if (argc != 4 || !HoldsArray(&args[0]) || !Index2D(args, &index)) return;
    Store(args, index, &args[3]);
    Value_Free(result);
    Value_ShareCopy(result, &args[3]);
}

BUILTIN(F_ArraySet2DPost)
{
    int index;
    if (argc != 4 || !HoldsArray(&args[0]) || !Index2D(args, &index)) return;
    // Follows the same order as array_set_post: the old value comes out first, then the store
    // happens.
    Array_GetElement(result, &args[0], index);
    Store(args, index, &args[3]);
}

// ---- Random numbers ----------------------------------------------------------

BUILTIN(F_Random)
{
    double x = Arg(args, 0);
    // Scales one draw from Random_Real(1.0) by x, so the sign of x decides on which side of 0 the
    // result falls.
    MathResult_Real(result, Random_Real(1.0) * x);
}

BUILTIN(F_RandomRange)
{
    double a = Arg(args, 0);
    double b = Arg(args, 1);
    // Starts at the smaller bound and adds a share of the gap, so the bounds can come in either
    // order: (5, 2) gives 2 + 3 * draw.
    MathResult_Real(result, (a < b ? a : b) + std::fabs(b - a) * Random_Real(1.0));
}

BUILTIN(F_IRandom)
{
    MathResult_Real(result, (double)Math_IRandom(Arg(args, 0)));
}

BUILTIN(F_IRandomRange)
{
    double a = Arg(args, 0);
    double b = Arg(args, 1);
    MathResult_Real(result, (double)Math_IRandomRange(a, b));
}

BUILTIN(F_RandomSetSeed)
{
    double s = Arg(args, 0);
    // Zero, negative and NaN seeds become 0; any other seed is truncated and keeps its low 32
    // bits, so 2^32 + 7 seeds 7.
    Random_SetSeed(s > 0 ? (u32)(u64)Math_TruncToInt64(s) : 0u);
}

BUILTIN(F_RandomGetSeed)
{
    MathResult_Real(result, Random_GetSeed());
}

BUILTIN(F_Randomize)
{
    // The clock seed is also returned, read as signed 32 bits: a seed of 2^32 - 1 comes back as
    // -1.
    u32 seed = Math_ClockSeed(Timing_Time() + Timing_StartValue());
    Random_SetSeed(seed);
    MathResult_Real(result, (s32)seed);
}

// ---- Arithmetic and trigonometry -----------------------------------------

// The built-ins of one real that give a real, as the interpreter may call
// them directly (BuiltinRealFunction).
bool R_Abs(double x, double* r)
{
    *r = std::fabs((float)x);
    // Never fails; the argument passes through float first, so 16777217 gives 16777216.
    return true;
}

bool R_Round(double x, double* r)
{
    *r = std::nearbyint(x);
    // nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
    // even: 2.5 gives 2, 3.5 gives 4.
    return true;
}

bool R_Floor(double x, double* r)
{
    *r = std::floor(x);
    return true;
}

bool R_Ceil(double x, double* r)
{
    *r = std::ceil(x);
    return true;
}

bool R_Sign(double x, double* r)
{
    *r = x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0;
    // Negative zero compares equal to 0, so -0.0 gives 0.
    return true;
}

bool R_Frac(double x, double* r)
{
    double whole;
    *r = std::modf(x, &whole);
    // modf keeps the sign of the argument: -2.75 gives -0.75, not 0.25.
    return true;
}

// False for a negative number (and NaN): the built-in reports it.
bool R_Sqrt(double x, double* r)
{
    if (!(x >= 0)) return false;
    *r = std::sqrt(x);
    return true;
}

bool R_Sqr(double x, double* r)
{
    *r = x * x;
    return true;
}

bool R_Exp(double x, double* r)
{
    *r = std::exp(x);
    return true;
}

bool R_Ln(double x, double* r)
{
    *r = std::log(x);
    return true;
}

bool R_Log10(double x, double* r)
{
    *r = std::log10(x);
    return true;
}

bool R_Log2(double x, double* r)
{
    *r = std::log(x) / 0.6931471805599453;
    return true;
}

template <BuiltinRealFunction F>
BUILTIN(F_OfReal)
{
    double r;
    // When F returns false, nothing is stored and nothing is reported. That is why sqrt is
    // registered with its own reporting wrapper while R_Sqrt still serves direct calls.
    if (F(Arg(args, 0), &r)) MathResult_Real(result, r);
}

BUILTIN(F_Sqrt)
{
    double r;
    // A negative or NaN argument is reported, and the result is left as it was.
    if (!R_Sqrt(Arg(args, 0), &r)) return ReportRuntimeError("Cannot apply sqrt to negative number.", false);
    MathResult_Real(result, r);
}

BUILTIN(F_LogN)
{
    double n = Arg(args, 0);
    double x = Arg(args, 1);
    // The base comes first: logn(2, 8) is ln 8 / ln 2, which is 3.
    MathResult_Real(result, std::log(x) / std::log(n));
}

BUILTIN(F_Power)
{
    double x = Arg(args, 0);
    double y = Arg(args, 1);
    // Raises x to the power y in double precision: power(2, 10) gives 1024.
    MathResult_Real(result, std::pow(x, y));
}

bool R_Sin(double x, double* r)
{
    *r = Math_Snap(std::sin((float)x));
    // The trig family works in float: the argument is narrowed, the float overload computes, and
    // the result passes through Math_Snap before it widens back.
    return true;
}

bool R_Cos(double x, double* r)
{
    *r = Math_Snap(std::cos((float)x));
    return true;
}

bool R_Tan(double x, double* r)
{
    *r = Math_Snap(std::tan((float)x));
    return true;
}

bool R_DSin(double x, double* r)
{
    *r = Math_Snap(std::sin(Math_DegToRadF((float)x)));
    // The degree forms convert to radians in float before the same float call and snap.
    return true;
}

bool R_DCos(double x, double* r)
{
    *r = Math_Snap(std::cos(Math_DegToRadF((float)x)));
    return true;
}

bool R_DTan(double x, double* r)
{
    *r = Math_Snap(std::tan(Math_DegToRadF((float)x)));
    return true;
}

// The arc sine or cosine in radians, snapped; false outside -1..1 (or NaN),
// reported with message.
bool Arc(const VMValue* args, bool sine, const char* message, float* out)
{
    // The range test runs on the float, so 1.00000001 rounds to 1.0f and passes.
    float x = ArgF(args, 0);
    if (!(x >= -1.0f && x <= 1.0f)) {
        ReportRuntimeError(message, false);
        return false;
    }
    *out = (float)Math_Snap(sine ? std::asin(x) : std::acos(x));
    return true;
}

BUILTIN(F_ArcSin)
{
    float r;
    if (Arc(args, true, "Error in function arcsin().", &r)) MathResult_Real(result, r);
}

BUILTIN(F_ArcCos)
{
    float r;
    if (Arc(args, false, "Error in function arccos().", &r)) MathResult_Real(result, r);
}

BUILTIN(F_DArcSin)
{
    float r;
    // Degrees come from the snapped radian value, so darcsin(1) converts the snapped pi/2.
    if (Arc(args, true, "Error in function arcsin().", &r)) MathResult_Real(result, Math_RadToDegF(r));
}

BUILTIN(F_DArcCos)
{
    float r;
    if (Arc(args, false, "Error in function arccos().", &r)) MathResult_Real(result, Math_RadToDegF(r));
}

BUILTIN(F_ArcTan)
{
    // arctan accepts any real, so unlike arcsin and arccos it has no report path.
    MathResult_Real(result, Math_Snap(std::atan(ArgF(args, 0))));
}

BUILTIN(F_DArcTan)
{
    MathResult_Real(result, Math_RadToDegF((float)Math_Snap(std::atan(ArgF(args, 0)))));
}

BUILTIN(F_ArcTan2)
{
    float y = ArgF(args, 0);
    float x = ArgF(args, 1);
    // y comes first, as in atan2, so arctan2(1, 0) gives pi/2 after snapping.
    MathResult_Real(result, Math_Snap(std::atan2(y, x)));
}

BUILTIN(F_DArcTan2)
{
    float y = ArgF(args, 0);
    float x = ArgF(args, 1);
    MathResult_Real(result, Math_RadToDegF((float)Math_Snap(std::atan2(y, x))));
}

BUILTIN(F_DegToRad)
{
    // Stays in double precision throughout, unlike the trig built-ins: 180 gives MATH_PI_AS_REAL.
    MathResult_Real(result, Arg(args, 0) * MATH_PI_AS_REAL / 180.0);
}

BUILTIN(F_RadToDeg)
{
    MathResult_Real(result, Arg(args, 0) * 180.0 / MATH_PI_AS_REAL);
}

// ---- Aggregates ----------------------------------------------------------

// The smallest (largest) of numbers only (an int64 as its real); the first
// of equal ones wins.
void MinMax(VMValue* result, int argc, const VMValue* args, bool largest, const char* message)
{
    // With no argument, the result is left as it was.
    if (argc < 1) return;
    double best = 0;
    for (int i = 0; i < argc; ++i) {
        double x;
        // Any argument MathArg_Number rejects reports the message and stops, leaving the result
        // untouched even when earlier numbers were read.
        if (!MathArg_Number(&args[i], &x)) return ReportRuntimeError(message, false);
        // best starts at 0 only as a placeholder; the first argument always replaces it, so min(5,
        // 7) gives 5, not 0.
        if (i == 0 || (largest ? x > best : x < best)) best = x;
    }
    MathResult_Real(result, best);
}

BUILTIN(F_Min)
{
    MinMax(result, argc, args, false, "Error min(): illegal argument; strings not permitted");
}

BUILTIN(F_Max)
{
    MinMax(result, argc, args, true, "Error max(): illegal argument; strings not permitted");
}

BUILTIN(F_Mean)
{
    if (argc < 1) return;
    double sum = 0;
    // Every argument is read as a real with no kind check: mean(2, 4, 9) gives 15 / 3 = 5.
    for (int i = 0; i < argc; ++i) sum += Arg(args, i);
    MathResult_Real(result, sum / argc);
}

BUILTIN(F_Median)
{
    if (argc < 1) return;
    double local[32];
    // Up to 32 values use the stack buffer; more come from MEM_ALLOC_RAW, and a failed allocation
    // leaves the result untouched.
    double* values = argc <= 32 ? local : (double*)MEM_ALLOC_RAW((s64)argc * sizeof(double));
    if (values == nullptr) return;
    for (int i = 0; i < argc; ++i) values[i] = Arg(args, i);
    MathResult_Real(result, Math_Median(values, argc));
    // Only a heap buffer is freed, and only after Math_Median has produced the result.
    if (values != local) MEM_FREE(values);
}

BUILTIN(F_Choose)
{
    if (argc < 1) return;
    u32 i = Random_Int(argc);
    // The draw is clamped to the last index, so args is never read past argc - 1, whatever
    // Random_Int returns.
    if (i >= (u32)argc) i = (u32)argc - 1;
    Value_Free(result);
    // The chosen argument is returned with its own kind, not converted to a real.
    Value_ShareCopy(result, &args[i]);
}

BUILTIN(F_Clamp)
{
    if (argc < 3) return;
    double x = Arg(args, 0);
    double lo = Arg(args, 1);
    double hi = Arg(args, 2);
    // The low bound is applied first, so when lo exceeds hi the high bound wins: clamp(5, 10, 0)
    // gives 0.
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    MathResult_Real(result, x);
}

BUILTIN(F_Lerp)
{
    if (argc != 3) return;
    double a = Arg(args, 0);
    double b = Arg(args, 1);
    double t = Arg(args, 2);
    // t is not limited to 0..1, so lerp(10, 20, 1.5) extrapolates to 25.
    MathResult_Real(result, a + (b - a) * t);
}

// ---- Conversions ----------------------------------------------------------

BUILTIN(F_Real)
{
    if (argc < 1) return;
    // Any kind goes through Value_ToReal, not the Number reader used for maths arguments.
    MathResult_Real(result, Value_ToReal(&args[0]));
}

BUILTIN(F_String)
{
    if (argc < 1) return;
    // The string built by Value_ToNewString becomes the result through MathResult_Text.
    MathResult_Text(result, Value_ToNewString(&args[0]));
}

BUILTIN(F_Int64)
{
    if (argc < 1) return;
    // The conversion runs before the old result is released; then the 64-bit slot and the kind are
    // set.
    s64 v = Value_ToInt64(&args[0]);
    Value_Free(result);
    result->v64 = v;
    result->kind = VALUE_INT64;
}

BUILTIN(F_Ptr)
{
    if (argc < 1) return;
    s64 v = Value_ToPointer(&args[0]);
    Value_Free(result);
    result->v64 = v;
    result->kind = VALUE_PTR;
}

// ---- Vectors ---------------------------------------------------------------

BUILTIN(F_PointDistance)
{
    // Differences and squares are taken in float: the distance from (0, 0) to (3, 4) is 5.
    float dx = ArgF(args, 2) - ArgF(args, 0);
    float dy = ArgF(args, 3) - ArgF(args, 1);
    MathResult_Real(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_PointDistance3D)
{
    float dx = ArgF(args, 3) - ArgF(args, 0);
    float dy = ArgF(args, 4) - ArgF(args, 1);
    float dz = ArgF(args, 5) - ArgF(args, 2);
    MathResult_Real(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

BUILTIN(F_DotProduct)
{
    // Stays in double precision, unlike the distances: (1, 2) with (3, 4) gives 3 + 8 = 11.
    MathResult_Real(result, Arg(args, 0) * Arg(args, 2) + Arg(args, 1) * Arg(args, 3));
}

BUILTIN(F_DotProduct3D)
{
    MathResult_Real(result, Arg(args, 0) * Arg(args, 3) + Arg(args, 1) * Arg(args, 4) + Arg(args, 2) * Arg(args, 5));
}

BUILTIN(F_DotProductNormalised)
{
    float x1 = ArgF(args, 0), y1 = ArgF(args, 1);
    float x2 = ArgF(args, 2), y2 = ArgF(args, 3);
    float length1 = std::sqrt(x1 * x1 + y1 * y1);
    float length2 = std::sqrt(x2 * x2 + y2 * y2);
    // Divides the raw dot product by the product of the lengths: (1, 0) with (3, 0) gives 3 / 3 =
    // 1, and (1, 0) with (0, 2) gives 0.
    MathResult_Real(result, (x1 * x2 + y1 * y2) / (length1 * length2));
}

BUILTIN(F_DotProduct3DNormalised)
{
    float x1 = ArgF(args, 0), y1 = ArgF(args, 1), z1 = ArgF(args, 2);
    float x2 = ArgF(args, 3), y2 = ArgF(args, 4), z2 = ArgF(args, 5);
    float length1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    float length2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    MathResult_Real(result, (x1 * x2 + y1 * y2 + z1 * z2) / (length1 * length2));
}

BUILTIN(F_PointDirection)
{
    MathResult_Real(result, Math_PointDirection(Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3)));
}

BUILTIN(F_LengthDirX)
{
    MathResult_Real(result, Math_LengthDirX(Arg(args, 0), Arg(args, 1)));
}

BUILTIN(F_LengthDirY)
{
    MathResult_Real(result, Math_LengthDirY(Arg(args, 0), Arg(args, 1)));
}

BUILTIN(F_AngleDifference)
{
    double a, b;
    // Needs exactly two number arguments; anything else raises the angle_difference error instead
    // of returning silently.
    if (argc != 2 || !MathArg_Number(&args[0], &a) || !MathArg_Number(&args[1], &b))
        return RuntimeError("angle_difference: illegal argument or argument count");
    MathResult_Real(result, Math_AngleDifference(a, b));
}

BUILTIN(F_MathSetEpsilon)
{
    double e;
    // A wrong count or a non-number returns silently, before the range check.
    if (argc != 1 || !MathArg_Number(&args[0], &e)) return;
    // 0 is accepted and 1 is rejected; the negated test also rejects NaN.
    if (!(e >= 0 && e < 1))
        return RuntimeError("math_set_epsilon :: value should be greater than or equal to 0 and less than 1");
    Code_SetEpsilon(e);
}

BUILTIN(F_MathGetEpsilon)
{
    // Reads the epsilon straight from the shared code state, which math_set_epsilon writes through
    // Code_SetEpsilon.
    MathResult_Real(result, g_Code.epsilon);
}

#undef BUILTIN

// One table row: the name, the handler, the argument count (-1 for any number), and an optional
// real function the interpreter can call directly.
struct Registration {
    const char* name;
    BuiltinFunction fn;
    int argc;
    BuiltinRealFunction real = nullptr;
};

// The order here is the registration order; min3 and max3 reuse the min and max handlers with a
// fixed count of 3.
const Registration kMathFunctions[] = {
    {"is_real", F_IsKind<VALUE_REAL>, 1},
    {"is_string", F_IsKind<VALUE_STRING>, 1},
    {"is_array", F_IsKind<VALUE_ARRAY>, 1},
    {"is_int64", F_IsKind<VALUE_INT64>, 1},
    {"is_int32", F_IsKind<VALUE_INT32>, 1},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
    {"is_ptr", F_IsKind<VALUE_PTR>, 1},
    {"is_vec3", F_IsKind<VALUE_VEC>, 1},
    {"is_vec4", F_IsKind<VALUE_VEC>, 1},
    {"is_matrix", F_IsKind<VALUE_MATRIX>, 1},

    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D, 4},
    {"array_set_2D_pre", F_ArraySet2DPre, 4},
    {"array_set_2D_post", F_ArraySet2DPost, 4},

    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},

    {"abs", F_OfReal<R_Abs>, 1, R_Abs},
    {"round", F_OfReal<R_Round>, 1, R_Round},
    {"floor", F_OfReal<R_Floor>, 1, R_Floor},
    {"ceil", F_OfReal<R_Ceil>, 1, R_Ceil},
    {"sign", F_OfReal<R_Sign>, 1, R_Sign},
    {"frac", F_OfReal<R_Frac>, 1, R_Frac},
    {"sqrt", F_Sqrt, 1, R_Sqrt},
    {"sqr", F_OfReal<R_Sqr>, 1, R_Sqr},
    {"exp", F_OfReal<R_Exp>, 1, R_Exp},
    {"ln", F_OfReal<R_Ln>, 1, R_Ln},
    {"log10", F_OfReal<R_Log10>, 1, R_Log10},
    {"log2", F_OfReal<R_Log2>, 1, R_Log2},
    {"logn", F_LogN, 2},
    {"power", F_Power, 2},
    {"sin", F_OfReal<R_Sin>, 1, R_Sin},
    {"cos", F_OfReal<R_Cos>, 1, R_Cos},
    {"tan", F_OfReal<R_Tan>, 1, R_Tan},
    {"dsin", F_OfReal<R_DSin>, 1, R_DSin},
    {"dcos", F_OfReal<R_DCos>, 1, R_DCos},
    {"dtan", F_OfReal<R_DTan>, 1, R_DTan},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"darctan", F_DArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},

    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min, 3},
    {"max3", F_Max, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},

    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},

    {"point_distance", F_PointDistance, 4},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"angle_difference", F_AngleDifference, 2},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
};

}  // namespace

void InitMathFunctions()
{
    // Every table entry is registered with the flag false and with its real function, if it has
    // one.
    for (const Registration& r : kMathFunctions) Builtin_Register(r.name, r.fn, r.argc, false, r.real);
    // The conversions read their argument only.
    Builtin_MarkReadsOnly("real", F_Real);
    Builtin_MarkReadsOnly("string", F_String);
    // clamp and lerp carry the registration flag.
    Builtin_Register("clamp", F_Clamp, 3, true);
    Builtin_Register("lerp", F_Lerp, 3, true);
    // The string built-ins are registered from here as well, after everything above.
    InitStringFunctions();
}
