// Byte buffers as the value stream: the value buffer format and the
// variable-list save format written to and read from real buffers.
#include <string>
#include <vector>

#include "BufferTestHelpers.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "support/TempFolder.h"
#include "support/TestValues.h"

namespace {

using std::string;

void Store(VMValue* array, int row, int column, VMValue value)
{
    Array_SetElement(array, &value, row * ARRAY_ROW_STRIDE + column);
    Value_Free(&value);
}

string TextOf(const VMValue* v)
{
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    Value_ToText(&cursor, &buffer, &capacity, v);
    string s = buffer != nullptr ? buffer : "";
    MEM_FREE(buffer);
    return s;
}

// Rows (1.5, "x") and (null text, (0, 4)).
void MakeArray(VMValue* a)
{
    Val nested;
    Store(nested.p(), 0, 1, RealValue(4));
    Store(a, 0, 0, RealValue(1.5));
    Store(a, 0, 1, TextValue("x"));
    Store(a, 1, 0, OfKind(VALUE_STRING, 0));
    Array_SetElement(a, nested.p(), ARRAY_ROW_STRIDE + 1);
}

TEST(BufferValueStream, ValuesRoundTripThroughEveryKindOfBuffer)
{
    struct Setup {
        int kind, size, alignment;
    };
    const Setup setups[] = {
        {eBufferKind_Grow, 1, 1}, {eBufferKind_Grow, 0, 8}, {eBufferKind_Fixed, 4096, 4},
        {eBufferKind_Wrap, 4096, 1}, {eBufferKind_VBuffer, 4096, 16},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE("kind " + std::to_string(s.kind) + " alignment " + std::to_string(s.alignment));
        Val array, real, text, nullText, i64, i32, undefined, ptr;
        MakeArray(array.p());
        real.v = RealValue(2.5);
        text.v = TextValue("h\xC3\xA9llo");
        nullText.v = OfKind(VALUE_STRING, 0);
        i64.v = OfKind(VALUE_INT64, 123456789012345);
        i32.v = OfKind(VALUE_INT32, 77);
        undefined.v = OfKind(VALUE_UNDEFINED, 0);
        ptr.v = OfKind(VALUE_PTR, 0xDEAD);
        VMValue* values[] = {array.p(), real.p(), text.p(), nullText.p(), i64.p(), i32.p(), undefined.p(), ptr.p()};

        BufferPtr b = MakeBuffer(s.size, s.kind, s.alignment);
        for (VMValue* v : values) ASSERT_TRUE(Value_WriteToBuffer(v, b.get()));
        int end = b->Position();
        b->Seek(0, 0);

        Val back;
        ASSERT_TRUE(Value_ReadFromBuffer(back.p(), b.get()));
        EXPECT_EQ(TextOf(back.p()), "{ { 1.50,x }, { ,{ { 0,4 },  } },  }");
        EXPECT_EQ(back->arr->rows[1].items[0].Kind(), (u32)VALUE_STRING);
        EXPECT_EQ(back->arr->rows[1].items[0].str, nullptr);
        ASSERT_TRUE(Value_ReadFromBuffer(back.p(), b.get()));
        EXPECT_EQ(back->real, 2.5);
        ASSERT_TRUE(Value_ReadFromBuffer(back.p(), b.get()));
        EXPECT_STREQ(back->str, "h\xC3\xA9llo");
        ASSERT_TRUE(Value_ReadFromBuffer(back.p(), b.get()));
        EXPECT_EQ(back->Kind(), (u32)VALUE_STRING);
        EXPECT_EQ(back->str, nullptr);
        // Kinds 3 to 6 keep their kind; their payload is not stored.
        for (u32 kind : {VALUE_INT64, VALUE_INT32, VALUE_UNDEFINED, VALUE_PTR}) {
            ASSERT_TRUE(Value_ReadFromBuffer(back.p(), b.get()));
            EXPECT_EQ(back->kind, kind);
            EXPECT_EQ(back->v64, 0);
        }
        EXPECT_EQ(b->Position(), end);
        if (s.kind == eBufferKind_Grow) {
            EXPECT_EQ(b->Remaining(), 0);
        }
    }
}

TEST(BufferValueStream, TheBytesOfTheFormat)
{
    BufferPtr b(new Buffer_Standard());
    VMValue r = RealValue(2.0), i32 = OfKind(VALUE_INT32, 77), x = Str("x"), none = OfKind(VALUE_STRING, 0);
    for (VMValue* v : {&r, &i32, &x, &none}) ASSERT_TRUE(Value_WriteToBuffer(v, b.get()));
    EXPECT_EQ(b->UsedSize(), 28);
    EXPECT_EQ(Bytes(b.get()).substr(0, 28), string("\0\0\0\0" "\0\0\0\0\0\0\0\x40"  // real 2
                                                   "\x04\0\0\0"                    // int32: the kind only
                                                   "\x01\0\0\0" "x\0"
                                                   "\x01\0\0\0" "\x04\0",  // null text: the placeholder
                                                   28));
}

TEST(BufferValueStream, ShortAndFullBuffersFail)
{
    // A value cut short: the reads run out at the used size, not at -3.
    Val a;
    MakeArray(a.p());
    BufferPtr b(new Buffer_Standard());
    ASSERT_TRUE(Value_WriteToBuffer(a.p(), b.get()));
    int whole = b->UsedSize();
    for (int cut : {0, 3, 4, 11, whole - 1}) {
        BufferPtr part(new Buffer_Standard());
        part->CreateFromMemory(b->Data(), cut, eBufferKind_Fixed, 1, false);
        Val back;
        EXPECT_FALSE(Value_ReadFromBuffer(back.p(), part.get())) << cut;
        EXPECT_EQ(back->kind, (u32)VALUE_UNDEFINED) << cut;
    }
    // A stored -3 is a number like any other.
    BufferPtr minus(new Buffer_Standard());
    VMValue m3 = RealValue(-3);
    ASSERT_TRUE(Value_WriteToBuffer(&m3, minus.get()));
    minus->Seek(0, 0);
    Val back;
    ASSERT_TRUE(Value_ReadFromBuffer(back.p(), minus.get()));
    EXPECT_EQ(back->real, -3.0);

    // A text without its terminator inside the used size.
    BufferPtr open(new Buffer_Standard());
    open->WriteBytes("\x01\0\0\0ab", 1, 6);
    open->Seek(0, 0);
    EXPECT_FALSE(Value_ReadFromBuffer(back.p(), open.get()));

    // A full fixed buffer refuses the write.
    BufferPtr small = MakeBuffer(10, eBufferKind_Fixed, 1);
    EXPECT_FALSE(Value_WriteToBuffer(a.p(), small.get()));

    // A fast buffer carries single bytes only.
    BufferPtr fast = MakeBuffer(64, eBufferKind_Fast, 1);
    EXPECT_FALSE(Value_WriteToBuffer(&m3, fast.get()));
    EXPECT_FALSE(Value_ReadFromBuffer(back.p(), fast.get()));
    EXPECT_EQ(fast->Remaining(), 0);
}

using BufferVariableFiles = FileAreas;

TEST_F(BufferVariableFiles, VariableListsSaveToAFileAndLoadBack)
{
    int score = Variable_AddName("buffer_score");
    int grid = Variable_AddName("buffer_grid");
    int title = Variable_AddName("buffer_title");
    CVariableList list;
    VMValue v = RealValue(12.5);
    list.Set(score, ARRAY_WHOLE, &v);
    v = RealValue(3);
    list.Set(grid, ARRAY_ROW_STRIDE + 1, &v);
    VMValue t = TextValue("Tarn");
    list.Set(title, ARRAY_WHOLE, &t);
    Value_Free(&t);

    // As a saved game does: a grow buffer of alignment 1, saved whole.
    BufferPtr out = MakeBuffer(16, eBufferKind_Grow, 1);
    ASSERT_TRUE(list.Serialise(out.get()));
    ASSERT_TRUE(out->Save("saves/vars.dat", 0, out->Position()));

    BufferPtr in(new Buffer_Standard());
    ASSERT_TRUE(in->LoadFromFile("saves/vars.dat", 0, -1, 0));
    CVariableList loaded;
    ASSERT_TRUE(loaded.Deserialise(in.get()));
    EXPECT_EQ(in->Remaining(), 0);
    EXPECT_EQ(loaded.count, 3);
    VMValue got{};
    ASSERT_TRUE(loaded.Get(score, ARRAY_WHOLE, &got));
    EXPECT_EQ(got.real, 12.5);
    ASSERT_TRUE(loaded.Get(grid, ARRAY_ROW_STRIDE + 1, &got));
    EXPECT_EQ(got.real, 3.0);
    ASSERT_TRUE(loaded.Get(title, ARRAY_WHOLE, &got));
    EXPECT_STREQ(got.str, "Tarn");
    Value_Free(&got);

    // The same file cut short fails to load.
    in->Resize(in->Size() - 2);
    in->Seek(0, 0);
    EXPECT_FALSE(loaded.Deserialise(in.get()));

    // A count the bytes cannot hold is refused at once, also in a wrap
    // buffer, whose reads would go round for ever.
    for (s32 count : {-1, 1 << 30}) {
        BufferPtr wrap = MakeBuffer(16, eBufferKind_Wrap, 1);
        VMValue n = RealValue(count);
        ASSERT_EQ(wrap->Write(eBufferType_S32, &n), kBufferOk);
        wrap->Seek(0, 0);
        EXPECT_FALSE(loaded.Deserialise(wrap.get())) << count;
    }
}

}  // namespace
