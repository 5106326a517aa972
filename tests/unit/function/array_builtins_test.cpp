// The whole-array built-ins on 2D arrays, called through the registry with
// argument values as the interpreter passes them (shares of the arrays).
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "support/VMHarness.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

VMValue RealValue(double d)
{
    VMValue v{};
    v.real = d;
    return v;
}

VMValue TextValue(const char* s)
{
    VMValue v{};
    v.kind = VALUE_STRING;
    v.str = MEM_STRDUP(s);
    return v;
}

class ArrayBuiltins : public FunctionTest {
protected:
    void TearDown() override
    {
        Value_Free(&a);
        Value_Free(&b);
        FunctionTest::TearDown();
    }

    // Calls the built-in with shares of the given values as its arguments;
    // the arguments are released afterwards.
    std::string Call(const char* name, std::initializer_list<const VMValue*> given)
    {
        std::vector<VMValue> args;
        for (const VMValue* v : given) {
            VMValue share{};
            Value_ShareCopy(&share, v);
            args.push_back(share);
        }
        int id;
        EXPECT_TRUE(Builtin_Find(name, &id)) << name;
        VMValue result = RealValue(0);
        g_CurrentBuiltin = &g_Builtins[id];
        g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), (int)args.size(), args.data());
        g_CurrentBuiltin = nullptr;
        for (VMValue& v : args) Value_Free(&v);
        std::string text = Kinded(result);
        if (result.Kind() == VALUE_ARRAY) text += " " + VMHarness::ValueText(result);
        Value_Free(&result);
        return text;
    }

    void Set(VMValue* target, int row, int column, double d)
    {
        VMValue v = RealValue(d);
        Array_SetElement(target, &v, row * ARRAY_ROW_STRIDE + column);
    }

    VMValue a{};
    VMValue b{};
};

TEST_F(ArrayBuiltins, SizesOfA2DArray)
{
    Set(&a, 1, 2, 5);  // row 0 empty, row 1 of three elements
    VMValue zero = RealValue(0), one = RealValue(1), two = RealValue(2), minus = RealValue(-1);
    VMValue text = TextValue("1");
    EXPECT_EQ(Call("array_height_2d", {&a}), "real 2");
    EXPECT_EQ(Call("array_length_1d", {&a}), "real 0");
    EXPECT_EQ(Call("array_length_2d", {&a, &one}), "real 3");
    EXPECT_EQ(Call("array_length_2d", {&a, &zero}), "real 0");
    EXPECT_EQ(Call("array_length_2d", {&a, &two}), "real 0");
    EXPECT_EQ(Call("array_length_2d", {&a, &minus}), "real 0");
    EXPECT_EQ(Call("array_length_2d", {&a, &text}), "real 0");
    EXPECT_EQ(Call("array_length_1d", {&one}), "real 0");
    EXPECT_EQ(Call("array_height_2d", {&text}), "real 0");
    Value_Free(&text);
}

TEST_F(ArrayBuiltins, GetAndSetIn2D)
{
    Set(&a, 1, 2, 5);
    VMValue zero = RealValue(0), one = RealValue(1), two = RealValue(2), five = RealValue(5);
    VMValue seven = RealValue(7), eight = RealValue(8);
    VMValue x = TextValue("x");
    EXPECT_EQ(Call("array_get_2D", {&a, &one, &two}), "real 5");
    EXPECT_EQ(Call("array_get_2D", {&a, &one, &zero}), "real 0");  // grown elements
    EXPECT_EQ(Call("array_get_2D", {&a, &five, &five}), "real 0");  // outside
    EXPECT_EQ(Call("array_get", {&a, &zero}), "real 0");

    EXPECT_EQ(Call("array_set_2D", {&a, &two, &one, &x}), "real 0");
    EXPECT_EQ(VMHarness::ValueText(a), "{ {  }, { 0,0,5 }, { 0,x },  }");
    EXPECT_EQ(Call("array_set_2D_pre", {&a, &zero, &zero, &seven}), "real 7");
    EXPECT_EQ(Call("array_set_2D_post", {&a, &zero, &zero, &eight}), "real 7");
    EXPECT_EQ(Call("array_set_post", {&a, &one, &x}), "real 0");  // was missing
    EXPECT_EQ(Call("array_set_pre", {&a, &two, &x}), "string x");
    EXPECT_EQ(VMHarness::ValueText(a), "{ { 8,x,x }, { 0,0,5 }, { 0,x },  }");
    EXPECT_EQ(Call("array_get_2D", {&a, &two, &one}), "string x");
    Value_Free(&x);
}

TEST_F(ArrayBuiltins, StoresChangeEveryHolderOfTheArray)
{
    Set(&a, 0, 0, 1);
    Array_SetElement(&b, &a, ARRAY_WHOLE);  // b = a: one shared array
    VMValue zero = RealValue(0), nine = RealValue(9);
    EXPECT_EQ(Call("array_set", {&b, &zero, &nine}), "real 0");
    EXPECT_EQ(VMHarness::ValueText(a), "{ { 9 },  }");
    EXPECT_EQ(a.arr, b.arr);
    // An array read out of an array is shared, not copied.
    VMValue outer{};
    Array_SetElement(&outer, &a, 0);
    EXPECT_EQ(Call("array_get", {&outer, &zero}), "array { { 9 },  }");
    EXPECT_EQ(a.arr->refCount, 3);
    Value_Free(&outer);
}

TEST_F(ArrayBuiltins, WrongCountsAndKindsDoNothing)
{
    Set(&a, 0, 0, 1);
    VMValue zero = RealValue(0), five = RealValue(5);
    VMValue text = TextValue("s");
    VMValue empty{};
    empty.kind = VALUE_ARRAY;  // an array value without an array
    EXPECT_EQ(Call("array_get", {&five, &zero}), "real 0");
    EXPECT_EQ(Call("array_get", {&empty, &zero}), "real 0");
    EXPECT_EQ(Call("array_set", {&text, &zero, &five}), "real 0");
    EXPECT_EQ(Call("array_set", {&a, &zero}), "real 0");
    EXPECT_EQ(Call("array_height_2d", {&a, &zero}), "real 0");
    EXPECT_EQ(Call("array_length_2d", {&a}), "real 0");
    EXPECT_EQ(VMHarness::ValueText(a), "{ { 1 },  }");
    Value_Free(&text);
}

TEST_F(ArrayBuiltins, IndexKindErrorsUseTheReaderMessage)
{
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Set(&a, 0, 0, 1);
            VMValue text = TextValue("0");
            Call("array_get", {&a, &text});
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), Literal("\narray_get argument 2 incorrect type expecting a Number\n"));
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Set(&a, 0, 0, 1);
            VMValue zero = RealValue(0);
            VMValue undef{};
            undef.kind = VALUE_UNDEFINED;
            Call("array_set_2D", {&a, &zero, &undef, &zero});
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), Literal("\narray_set_2D argument 3 incorrect type expecting a Number\n"));
}

}  // namespace
}  // namespace fntest
