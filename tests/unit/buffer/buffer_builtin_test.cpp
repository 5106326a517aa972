// The buffer_* built-ins, called through the registry: argument checks and
// their messages, typed access over kinds and types, block services, and
// save/load round trips; then a few through compiled source text.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BufferTestHelpers.h"
#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Function/Function_Buffer.h"
#include "support/BuiltinCall.h"
#include "support/FakeWorld.h"
#include "support/VMHarness.h"
#include "support/TempFolder.h"

namespace {

using std::string;
using Args = std::vector<VMValue>;

// Builds an int32-kind value, which the built-ins reject wherever a real is expected; the argument
// checks below use it as one of the wrong kinds.
VMValue I32(int i)
{
    VMValue v{};
    v.v32 = i;
    v.kind = VALUE_INT32;
    return v;
}

// "real -1", "string 'abc'", "ptr null", "ptr".
string Show(VMValue& v)
{
    // Reals use %.17g so that every double shows exactly: 0.1 shows as "0.10000000000000001", as
    // the read table expects.
    string s;
    char number[64];
    switch (v.Kind()) {
    case VALUE_REAL:
        std::snprintf(number, sizeof number, "real %.17g", v.real);
        s = number;
        break;
    case VALUE_STRING:
        s = string("string '") + (v.str != nullptr ? v.str : "<null>") + "'";
        break;
    // A pointer is shown only as null or not, because its address differs from run to run.
    case VALUE_PTR:
        s = v.ptr == nullptr ? "ptr null" : "ptr";
        break;
    default:
        s = "kind " + std::to_string(v.Kind());
    }
    // The value is freed after it is shown, so a string result must not be read again after Show;
    // every result passes through here exactly once.
    Value_Free(&v);
    return s;
}

// Each test starts with the buffer functions registered, an empty buffer table, its own FakeWorld
// and error reporting that records messages without stopping; TearDown undoes this in reverse
// order.
class BufferBuiltins : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        MemoryManager::Init();
        // The static flag runs registration only in the first test's SetUp; later tests reuse what
        // the registry already holds.
        static bool registered = false;
        if (!registered) {
            InitBufferFunctions();
            VMHarness::RegisterPrint();
            registered = true;
        }
        World_Set(&world);
        Error_Reset();
        // Errors are shown and do not abort, so each report lands in Error_LastMessage and the
        // caller goes on; the compiled-code test depends on this.
        g_Code.silentErrors = false;
        g_Code.showErrors = true;
        g_Code.headless = true;
        g_Code.errorsAbort = false;
        // Clearing the table here means handles start again at 0 in every test, which is why
        // several tests expect their second buffer to be handle 1.
        Buffer_Reset();
    }

    void TearDown() override
    {
        // Buffers are released while the world is still set, and the file areas are torn down
        // last.
        Buffer_Reset();
        Error_Reset();
        g_Code.headless = false;
        World_Set(nullptr);
        FileAreas::TearDown();
    }

    // Calls a built-in as the interpreter does; the message it reported is
    // in message ("" for none).
    VMValue Call(const char* name, Args args)
    {
        // The error state is reset first so that message holds only what this one call reported.
        Error_Reset();
        // args is taken by value, so the vector's storage stays alive for the whole call.
        VMValue result = Builtin_CallRaw(name, (int)args.size(), args.data());
        message = Error_LastMessage();
        return result;
    }

    // The call's result shown, with ": message" when one was reported.
    string Outcome(const char* name, Args args)
    {
        VMValue v = Call(name, std::move(args));
        string s = Show(v);
        // For example a bad handle to buffer_get_size gives "real -1: Illegal Buffer Index"; a
        // clean call gives just "real -1".
        return message.empty() ? s : s + ": " + message;
    }

    // A call expected to succeed quietly: the result must be a real and no message may be
    // reported. The checks are EXPECTs, so the real is still returned when one fails.
    double Number(const char* name, Args args)
    {
        VMValue v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        EXPECT_EQ(message, "") << name;
        return v.real;
    }

    int Create(int size, int kind, int alignment = 1)
    {
        // Size, kind and alignment all go in as reals, as the interpreter passes them; a failed
        // create returns -1.
        return (int)Number("buffer_create", {RealValue(size), RealValue(kind), RealValue(alignment)});
    }

    // Writes bytes as u8 values through buffer_write.
    void Put(int h, const string& bytes)
    {
        // Each byte is a u8 write (type 1) at the current position, so the position moves one byte
        // per character. The ASSERT returns only from Put, not from the calling test.
        for (unsigned char c : bytes) ASSERT_EQ(Number("buffer_write", {RealValue(h), RealValue(1), RealValue(c)}), 0);
    }

    static string Content(int h)
    {
        IBuffer* b = Buffer_Get(h);
        return b != nullptr ? Bytes(b) : "<none>";
    }

    FakeWorld world;
    string message;
};

// ---- Argument checks ----------------------------------------------------------

// One row per built-in: its arguments ('r' real, 's' string, 'v' a value the
// type decides), its preset result, the prefix of its messages and what a
// bad handle reports (null: silent or no handle).
struct Row {
    const char* name;
    // One letter per argument, in order; its length is the argument count the registry must
    // report.
    const char* shape;
    // What the built-in returns when it refuses its arguments, in the form Show gives.
    const char* preset;
    const char* prefix;
    // Null for the built-ins whose first argument is not a handle, and for buffer_delete, which
    // ignores bad handles without a message.
    const char* badHandle;
};

// Two rows differ in where bad handles point: buffer_copy reports its source, and the address and
// surface built-ins put their prefix before the message.
const Row kRows[] = {
    {"buffer_create", "rrr", "real -1", "buffer_create: ", nullptr},
    {"buffer_delete", "r", "real 0", "", nullptr},
    {"buffer_write", "rrv", "real -1", "", "Illegal Buffer Index"},
    {"buffer_read", "rr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_poke", "rrrr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_peek", "rrr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_seek", "rrr", "real -1", "", "Illegal Buffer Index"},
    {"buffer_save", "rs", "real 0", "", "Illegal Buffer Index"},
    {"buffer_save_ext", "rsrr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_load", "s", "real -1", "", nullptr},
    {"buffer_load_ext", "rsr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_load_partial", "rsrrr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_copy", "rrrrr", "real 0", "", "Illegal Source Buffer Index"},
    {"buffer_fill", "rrrrr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_get_size", "r", "real -1", "", "Illegal Buffer Index"},
    {"buffer_tell", "r", "real -1", "", "Illegal Buffer Index"},
    {"buffer_resize", "rr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_md5", "rrr", "real -1", "", "Illegal Buffer Index"},
    {"buffer_sha1", "rrr", "real -1", "", "Illegal Buffer Index"},
    {"buffer_base64_encode", "rrr", "real -1", "", "Illegal Buffer Index"},
    {"buffer_base64_decode", "s", "real -1", "", nullptr},
    {"buffer_base64_decode_ext", "rsr", "real 0", "", "Illegal Buffer Index"},
    {"buffer_sizeof", "r", "real -1", "", nullptr},
    {"buffer_get_address", "r", "ptr null", "buffer_get_address: ", "buffer_get_address: Illegal Buffer Index"},
    {"buffer_get_surface", "rrrrr", "real -1", "Error in buffer_get_surface(): ",
     "Error in buffer_get_surface(): Illegal Buffer Index"},
    {"buffer_set_surface", "rrrrr", "real -1", "Error in buffer_set_surface(): ",
     "Error in buffer_set_surface(): Illegal Buffer Index"},
};

// Arguments of the right kinds: handle 99 (no such buffer), 1 for other
// numbers, "x" for texts.
Args Valid(const char* shape)
{
    Args args;
    // With the table empty after SetUp, handle 99 names no buffer. A 'v' position gets 1, which u8
    // (type 1) accepts.
    for (int i = 0; shape[i] != 0; ++i) args.push_back(shape[i] == 's' ? Str("x") : RealValue(i == 0 ? 99 : 1));
    return args;
}

// For every built-in: one argument too many, one too few, each real or string position given a
// wrong kind, and finally the bad handle, each with its preset result and exact message.
TEST_F(BufferBuiltins, ChecksReportTheirExactMessagesAndKeepThePreset)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        int id;
        ASSERT_TRUE(Builtin_Find(row.name, &id));
        int n = (int)std::strlen(row.shape);
        EXPECT_EQ(Builtin_GetArgCount(id), n);
        // For buffer_create this is "real -1: buffer_create: Illegal argument count".
        const string count = string(row.preset) + ": " + row.prefix + "Illegal argument count";
        const string type = string(row.preset) + ": " + row.prefix + "Illegal argument type";

        Args more = Valid(row.shape);
        more.push_back(RealValue(1));
        EXPECT_EQ(Outcome(row.name, more), count);
        // Every row has at least one argument; the guard keeps pop_back off an empty vector.
        if (n > 0) {
            Args fewer = Valid(row.shape);
            fewer.pop_back();
            EXPECT_EQ(Outcome(row.name, fewer), count);
        }
        // Numbers are reals only; texts strings only.
        for (int i = 0; i < n; ++i) {
            // The value's allowed kind depends on the type argument, so it is checked in
            // WriteChecksTheValueAgainstTheType instead.
            if (row.shape[i] == 'v') continue;
            // A real position must refuse both an int32 and a string; a string position must
            // refuse a real.
            std::vector<VMValue> wrong = row.shape[i] == 'r' ? Args{I32(1), Str("1")} : Args{RealValue(1)};
            for (const VMValue& w : wrong) {
                Args args = Valid(row.shape);
                args[i] = w;
                EXPECT_EQ(Outcome(row.name, args), type) << "argument " << i + 1;
            }
        }
        if (row.badHandle != nullptr) {
            EXPECT_EQ(Outcome(row.name, Valid(row.shape)), string(row.preset) + ": " + row.badHandle);
        }
    }
    // No call here created a buffer: count and kind errors stop buffer_create and buffer_load
    // before they do anything, and neither was called with valid arguments alone.
    EXPECT_EQ(Buffer_SlotCount(), 0);  // nothing was made on the way
}

// Handles go through truncation toward zero: 1.9 is handle 1 and -0.9 is handle 0. NaN, 1e12, -1
// and 32 all fail.
TEST_F(BufferBuiltins, HandlesAreTruncatedAndFreedSlotsAreBad)
{
    int a = Create(4, eBufferKind_Fixed);
    int b = Create(6, eBufferKind_Fixed);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Number("buffer_get_size", {RealValue(1.9)}), 6);
    EXPECT_EQ(Number("buffer_get_size", {RealValue(-0.9)}), 4);  // truncates to 0
    EXPECT_EQ(Outcome("buffer_get_size", {RealValue(-1)}), "real -1: Illegal Buffer Index");
    EXPECT_EQ(Outcome("buffer_get_size", {RealValue(NAN)}), "real -1: Illegal Buffer Index");
    EXPECT_EQ(Outcome("buffer_get_size", {RealValue(1e12)}), "real -1: Illegal Buffer Index");
    EXPECT_EQ(Outcome("buffer_get_size", {RealValue(32)}), "real -1: Illegal Buffer Index");
    EXPECT_EQ(Number("buffer_delete", {RealValue(a)}), 0);
    EXPECT_EQ(Outcome("buffer_get_size", {RealValue(a)}), "real -1: Illegal Buffer Index");
    EXPECT_EQ(Outcome("buffer_tell", {RealValue(a)}), "real -1: Illegal Buffer Index");
    // After a delete the freed slot is the one handed out next, so the new buffer gets a's handle
    // again.
    EXPECT_EQ(Create(2, eBufferKind_Grow), a);  // the slot is reused
}

TEST_F(BufferBuiltins, CreateChecksSizeAndAlignment)
{
    const struct {
        double size, kind, alignment;
        const char* outcome;
    } cases[] = {
        {0, 1, 1, "real -1: buffer_create: Illegal size"},
        {-4, 1, 1, "real -1: buffer_create: Illegal size"},
        {0.9, 1, 1, "real -1: buffer_create: Illegal size"},
        {3e9, 1, 1, "real -1: buffer_create: Illegal size"},  // past what a block holds
        {8, 1, 0, "real -1: buffer_create: Illegal alignment size"},
        {8, 1, 2048, "real -1: buffer_create: Illegal alignment size"},
        {0, 1, 2048, "real -1: buffer_create: Illegal size"},  // size first
        {8.7, 2, 1024.5, "real 0"},
        {1, 3, 1, "real 1"},
    };
    // The two successful creates take handles 0 and 1; handle 0 is the one inspected below.
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome("buffer_create", {RealValue(c.size), RealValue(c.kind), RealValue(c.alignment)}), c.outcome)
            << c.size << " " << c.kind << " " << c.alignment;
    }
    IBuffer* b = Buffer_Get(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Size(), 8);
    // Kind 2 was passed, so kind 2 is the wrap kind.
    EXPECT_EQ(b->Kind(), eBufferKind_Wrap);
    EXPECT_EQ(b->Alignment(), 1024);
}

// Deletion is refused while a use is held, and the buffer stays intact; once the use is released
// the same call deletes it and empties the slot.
TEST_F(BufferBuiltins, DeleteIgnoresBadHandlesAndRefusesBuffersInUse)
{
    EXPECT_EQ(Outcome("buffer_delete", {RealValue(-5)}), "real 0");
    EXPECT_EQ(Outcome("buffer_delete", {RealValue(3)}), "real 0");
    int h = Create(8, eBufferKind_Grow);
    IBuffer* b = Buffer_Get(h);
    b->AddUse();
    EXPECT_EQ(Outcome("buffer_delete", {RealValue(h)}), "real 0: Cannot delete buffer, it's in use");
    EXPECT_EQ(Number("buffer_get_size", {RealValue(h)}), 8);
    b->ReleaseUse();
    EXPECT_EQ(Outcome("buffer_delete", {RealValue(h)}), "real 0");
    EXPECT_EQ(Buffer_Get(h), nullptr);
}

// ---- Typed access ---------------------------------------------------------------

TEST_F(BufferBuiltins, WriteChecksTheValueAgainstTheType)
{
    // The cases run in order on one 4-byte buffer. The refusals leave the position at 0, so the
    // u32 (type 5) fills all four bytes, and the u8 after it finds the buffer full and returns -2
    // without a message.
    int h = Create(4, eBufferKind_Fixed);
    const struct {
        double type;
        VMValue value;
        const char* outcome;
    } cases[] = {
        {11, RealValue(5), "real -1: Wrong twl type for buffer type"},
        {13, RealValue(5), "real -1: Wrong twl type for buffer type"},
        {1, Str("a"), "real -1: Wrong twl type for buffer type"},
        {9, I32(2), "real -1: Wrong twl type for buffer type"},
        {0, Str("a"), "real -1: Wrong twl type for buffer type"},
        {0, RealValue(1), "real -1"},   // no such type
        {14, RealValue(1), "real -1"},  // no such type
        {7, RealValue(1), "real -1"},   // f16
        {5, RealValue(1), "real 0"},
        {1, RealValue(1), "real -2"},  // full: no message
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome("buffer_write", {RealValue(h), RealValue(c.type), c.value}), c.outcome) << c.type;
    }
    // A bad handle is reported after the value's kind.
    EXPECT_EQ(Outcome("buffer_write", {RealValue(9), RealValue(11), RealValue(1)}), "real -1: Wrong twl type for buffer type");
}

// Every kind and every type: what buffer_write returns, where buffer_tell
// ends, and what buffer_read gives back after seeking to the start.
TEST_F(BufferBuiltins, WriteTellSeekReadOverKindsAndTypes)
{
    // Five kinds times thirteen types make 65 buffers, each written once, told, rewound and read
    // back.
    const struct {
        int type;
        VMValue value;
        int bytes;  // -1: the write fails with kBufferBadType
        const char* read;
    } types[] = {
        {1, RealValue(200.7), 1, "real 200"},
        {2, RealValue(-100), 1, "real -100"},
        {3, RealValue(60000), 2, "real 60000"},
        {4, RealValue(-30000), 2, "real -30000"},
        {5, RealValue(4e9), 4, "real 4000000000"},
        {6, RealValue(-2e9), 4, "real -2000000000"},
        {7, RealValue(1), -1, "real 0"},
        {8, RealValue(1.5), 4, "real 1.5"},
        {9, RealValue(0.1), 8, "real 0.10000000000000001"},
        {10, RealValue(0.7), 1, "real 1"},
        {11, Str("hi"), 3, "string 'hi'"},
        {12, RealValue(2.5), 8, "real 2.5"},
        {13, Str("hey"), 3, "string 'hey'"},
    };
    for (int kind = 0; kind <= 4; ++kind) {
        for (const auto& t : types) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " type " + std::to_string(t.type));
            int h = Create(32, kind);
            // The fast kind accepts only u8, so every other type gets its own error code and
            // leaves the position at 0.
            bool fastRefuses = kind == eBufferKind_Fast && t.type != eBufferType_U8;
            double expectWrite = fastRefuses ? kBufferFastOnlyU8 : (t.bytes < 0 ? kBufferBadType : kBufferOk);
            EXPECT_EQ(Number("buffer_write", {RealValue(h), RealValue(t.type), t.value}), expectWrite);
            EXPECT_EQ(Number("buffer_tell", {RealValue(h)}), expectWrite == kBufferOk ? t.bytes : 0);
            EXPECT_EQ(Number("buffer_seek", {RealValue(h), RealValue(0), RealValue(0)}), 0);
            VMValue v = Call("buffer_read", {RealValue(h), RealValue(t.type)});
            EXPECT_EQ(message, "");
            EXPECT_EQ(Show(v), fastRefuses ? "real 0" : t.read);
            // Each buffer is deleted after use, so the 65 buffers never pile up in the table.
            EXPECT_EQ(Number("buffer_delete", {RealValue(h)}), 0);
        }
    }
}

// With alignment 4, a u8 at 0 moves the position to 1, and the s32 (type 6) after it is placed at
// 4 and ends at 8.
TEST_F(BufferBuiltins, AlignedWritesAndTheEndsOfEachKind)
{
    // Alignment 4: a byte, then an s32 at 4.
    int a = Create(16, eBufferKind_Fixed, 4);
    Number("buffer_write", {RealValue(a), RealValue(1), RealValue(7)});
    Number("buffer_write", {RealValue(a), RealValue(6), RealValue(-2)});
    EXPECT_EQ(Number("buffer_tell", {RealValue(a)}), 8);
    EXPECT_EQ(Number("buffer_peek", {RealValue(a), RealValue(4), RealValue(6)}), -2);

    // Fixed: -2 when full, -3 read at the end.
    int f = Create(2, eBufferKind_Fixed);
    // 513 fills the 2-byte buffer low byte first, as 1 then 2. Another write returns -2 and a read
    // at the end returns -3.
    EXPECT_EQ(Number("buffer_write", {RealValue(f), RealValue(3), RealValue(513)}), 0);
    EXPECT_EQ(Number("buffer_write", {RealValue(f), RealValue(1), RealValue(1)}), -2);
    EXPECT_EQ(Number("buffer_read", {RealValue(f), RealValue(1)}), -3);
    // Base 2 counts from the end: 2 - 1 lands at 1, the byte holding 2.
    EXPECT_EQ(Number("buffer_seek", {RealValue(f), RealValue(2), RealValue(1)}), 1);  // from the end
    EXPECT_EQ(Number("buffer_read", {RealValue(f), RealValue(1)}), 2);

    // Grow: doubles past the end.
    int g = Create(1, eBufferKind_Grow);
    // Five u32 writes need 20 bytes. The 1-byte buffer doubles 1, 2, 4, 8, 16, 32, and the fifth
    // write at 16 forces the last step.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Number("buffer_write", {RealValue(g), RealValue(5), RealValue(i * 1000)}), 0);
    EXPECT_EQ(Number("buffer_get_size", {RealValue(g)}), 32);
    EXPECT_EQ(Number("buffer_peek", {RealValue(g), RealValue(16), RealValue(5)}), 4000);

    // Wrap: continues at 0; relative seeks fold.
    int w = Create(4, eBufferKind_Wrap);
    // Six bytes into four: 5 and 6 overwrite positions 0 and 1, and the position ends at 6 mod 4 =
    // 2.
    Put(w, "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(Content(w), string("\x05\x06\x03\x04", 4));
    // Base 1 is relative: 2 + 5 = 7 folds to 3, whose byte is 4.
    EXPECT_EQ(Number("buffer_seek", {RealValue(w), RealValue(1), RealValue(5)}), 3);
    EXPECT_EQ(Number("buffer_read", {RealValue(w), RealValue(1)}), 4);

    // Fast: u8 only, -2 at the end.
    int fast = Create(1, eBufferKind_Fast);
    EXPECT_EQ(Number("buffer_write", {RealValue(fast), RealValue(1), RealValue(9)}), 0);
    EXPECT_EQ(Number("buffer_write", {RealValue(fast), RealValue(1), RealValue(9)}), -2);
}

TEST_F(BufferBuiltins, PeekAndPoke)
{
    int h = Create(8, eBufferKind_Fixed);
    // Poke takes buffer, offset, type and value, and never moves the position.
    EXPECT_EQ(Outcome("buffer_poke", {RealValue(h), RealValue(2), RealValue(4), RealValue(-2)}), "real 0");
    EXPECT_EQ(Number("buffer_peek", {RealValue(h), RealValue(2), RealValue(4)}), -2);
    // The same two bytes read as unsigned 16-bit give 65536 - 2 = 65534.
    EXPECT_EQ(Number("buffer_peek", {RealValue(h), RealValue(2), RealValue(3)}), 65534);
    EXPECT_EQ(Number("buffer_tell", {RealValue(h)}), 0);  // random access leaves the position
    // Out of range: nothing written, 0 read.
    Number("buffer_poke", {RealValue(h), RealValue(7), RealValue(6), RealValue(1)});
    EXPECT_EQ(Number("buffer_peek", {RealValue(h), RealValue(7), RealValue(6)}), 0);
    // The text types never get a text here: nothing is written.
    string before = Content(h);
    EXPECT_EQ(Outcome("buffer_poke", {RealValue(h), RealValue(0), RealValue(11), RealValue(65)}), "real 0");
    EXPECT_EQ(Outcome("buffer_poke", {RealValue(h), RealValue(0), RealValue(13), RealValue(65)}), "real 0");
    EXPECT_EQ(Content(h), before);
    // A string value is refused before the buffer is touched.
    EXPECT_EQ(Outcome("buffer_poke", {RealValue(h), RealValue(0), RealValue(11), Str("A")}), "real 0: Illegal argument type");
}

// ---- Block services ------------------------------------------------------------

TEST_F(BufferBuiltins, CopyFillAndResize)
{
    // Copy takes the source, offset, size, destination and destination offset; "bcd" from a lands
    // at 1 in b.
    int a = Create(6, eBufferKind_Fixed);
    int b = Create(4, eBufferKind_Fixed);
    Put(a, "abcdef");
    EXPECT_EQ(Outcome("buffer_copy", {RealValue(a), RealValue(1), RealValue(3), RealValue(b), RealValue(1)}), "real 0");
    EXPECT_EQ(Content(b), string("\0bcd", 4));
    EXPECT_EQ(Outcome("buffer_copy", {RealValue(a), RealValue(0), RealValue(10), RealValue(a), RealValue(5)}),
              "real 0: Source and Destination buffers can't be the same");
    // A bad destination is reported with the same source message as a bad source.
    EXPECT_EQ(Outcome("buffer_copy", {RealValue(a), RealValue(0), RealValue(1), RealValue(7), RealValue(0)}),
              "real 0: Illegal Source Buffer Index");
    EXPECT_EQ(Outcome("buffer_copy", {RealValue(7), RealValue(0), RealValue(1), RealValue(b), RealValue(0)}),
              "real 0: Illegal Source Buffer Index");

    int g = Create(1, eBufferKind_Grow);
    // Size -1 copies all six bytes to offset 2, and the grow buffer reaches exactly 8 bytes.
    Number("buffer_copy", {RealValue(a), RealValue(0), RealValue(-1), RealValue(g), RealValue(2)});
    EXPECT_EQ(Content(g), string("\0\0abcdef", 8));

    // Fill takes buffer, offset, type, value and size. Alignment 2 places u16 values at 2 and 4
    // within bytes 1 to 6; a value at 6 would need byte 7 and is left out. 258 is stored as 2, 1,
    // low byte first.
    int f = Create(8, eBufferKind_Fixed, 2);
    // At the aligned offsets inside bytes 1..6 where a whole u16 fits.
    EXPECT_EQ(Outcome("buffer_fill", {RealValue(f), RealValue(1), RealValue(3), RealValue(258), RealValue(6)}), "real 0");
    EXPECT_EQ(Content(f), string("\0\0\x02\x01\x02\x01\0\0", 8));

    // Shrinking keeps the leading bytes; a refused size leaves the size at 3.
    EXPECT_EQ(Outcome("buffer_resize", {RealValue(a), RealValue(3)}), "real 0");
    EXPECT_EQ(Number("buffer_get_size", {RealValue(a)}), 3);
    EXPECT_EQ(Content(a), "abc");
    EXPECT_EQ(Outcome("buffer_resize", {RealValue(a), RealValue(-1)}), "real 0: buffer_resize: Illegal size -1");
    EXPECT_EQ(Number("buffer_get_size", {RealValue(a)}), 3);
}

// A buffer that cannot be made or resized (a size no block takes, or no
// memory for it) is reported where it happens, and nothing changes: the
// buffer keeps its size and bytes, and its digest is still the real one.
TEST_F(BufferBuiltins, ResizeAndCreateReportWhatTheyCannotDo)
{
    // Every case runs on the same grow buffer holding "abc"; each refused resize is checked to
    // leave its size and bytes untouched.
    int h = Create(3, eBufferKind_Grow);
    Put(h, "abc");
    const struct {
        const char* name;
        double size;
        const char* outcome;
    } cases[] = {
        {"buffer_resize", 4 << 20, "real 0: buffer_resize: no memory for a buffer of 4194304 bytes"},
        {"buffer_resize", -1, "real 0: buffer_resize: Illegal size -1"},
        // Past int32: the size as given, not the int32 it is held at.
        {"buffer_resize", 3e9, "real 0: buffer_resize: Illegal size 3000000000"},
        {"buffer_resize", 4294967296.0 + 8, "real 0: buffer_resize: Illegal size 4294967304"},
        {"buffer_resize", 1e10, "real 0: buffer_resize: Illegal size 10000000000"},
        {"buffer_resize", -1e10, "real 0: buffer_resize: Illegal size -10000000000"},
        {"buffer_resize", 2147483648.0, "real 0: buffer_resize: Illegal size 2147483648"},
        {"buffer_resize", 2147483647.5, "real 0: buffer_resize: Illegal size 2147483647"},  // its int32
        {"buffer_resize", -1.5, "real 0: buffer_resize: Illegal size -1"},
        {"buffer_create", 4 << 20, "real -1: buffer_create: no memory for a buffer of 4194304 bytes"},
        // No size at all (NaN once read as 0, emptying the buffer).
        {"buffer_resize", std::nan(""), "real 0: buffer_resize: Illegal size NaN"},
        {"buffer_resize", HUGE_VAL, "real 0: buffer_resize: Illegal size inf"},
        {"buffer_resize", -HUGE_VAL, "real 0: buffer_resize: Illegal size -inf"},
        {"buffer_resize", 1 << 10, "real 0"},  // within the limit
    };
    // The limit is lifted before the follow-up size and content checks so that those calls run
    // without it.
    for (const auto& c : cases) {
        Args args = {RealValue(h), RealValue(c.size)};
        if (string(c.name) == "buffer_create") args = {RealValue(c.size), RealValue(eBufferKind_Grow), RealValue(1)};
        // The manager gives blocks of up to 1 MB.
        MemoryManager::SetBlockLimit(1 << 20);
        string outcome = Outcome(c.name, args);
        MemoryManager::SetBlockLimit(0);
        EXPECT_EQ(outcome, c.outcome) << c.name << " " << c.size;
        if (string(c.name) == "buffer_resize" && outcome != "real 0") {
            EXPECT_EQ(Number("buffer_get_size", {RealValue(h)}), 3) << c.size;
            EXPECT_EQ(Content(h), "abc") << c.size;
        }
    }
    // Once any buffer exists the table reports 32 slots (it was 0 before any), yet slot 1 stays
    // empty after the failed create.
    EXPECT_EQ(Buffer_SlotCount(), 32);
    EXPECT_EQ(Buffer_Get(1), nullptr);  // the failed create made nothing
    EXPECT_EQ(Number("buffer_get_size", {RealValue(h)}), 1 << 10);
    // The last case grew the buffer to 1024 bytes, keeping "abc" and filling zeros behind it.
    EXPECT_EQ(Content(h).substr(0, 4), string("abc\0", 4));
    Number("buffer_resize", {RealValue(h), RealValue(3)});
    // Shrinking back to 3 leaves exactly "abc", so its known MD5 digest is expected.
    EXPECT_EQ(Outcome("buffer_md5", {RealValue(h), RealValue(0), RealValue(-1)}), "string '900150983cd24fb0d6963f7d28e17f72'");
}

TEST_F(BufferBuiltins, DigestsAndBase64)
{
    int h = Create(3, eBufferKind_Fixed);
    Put(h, "abc");
    EXPECT_EQ(Outcome("buffer_md5", {RealValue(h), RealValue(0), RealValue(-1)}), "string '900150983cd24fb0d6963f7d28e17f72'");
    EXPECT_EQ(Outcome("buffer_sha1", {RealValue(h), RealValue(0), RealValue(3)}),
              "string 'a9993e364706816aba3e25717850c26c9cd0d89d'");
    EXPECT_EQ(Outcome("buffer_base64_encode", {RealValue(h), RealValue(0), RealValue(-1)}), "string 'YWJj'");
    // Offset 1 and size 2 encode "bc", whose final group needs one padding '='.
    EXPECT_EQ(Outcome("buffer_base64_encode", {RealValue(h), RealValue(1), RealValue(2)}), "string 'YmM='");

    // An empty buffer: MD5 leaves -1; SHA-1 digests no bytes.
    Number("buffer_resize", {RealValue(h), RealValue(0)});
    // An empty buffer's MD5 is the preset -1, while SHA-1 still gives the digest of no input.
    EXPECT_EQ(Outcome("buffer_md5", {RealValue(h), RealValue(0), RealValue(-1)}), "real -1");
    EXPECT_EQ(Outcome("buffer_sha1", {RealValue(h), RealValue(0), RealValue(-1)}),
              "string 'da39a3ee5e6b4b0d3255bfef95601890afd80709'");

    // Decoding makes a grow buffer of length * 3 / 4 + 4 bytes.
    int d = (int)Number("buffer_base64_decode", {Str("aGVsbG8=")});
    EXPECT_EQ(d, 1);
    EXPECT_EQ(Buffer_Get(d)->Kind(), eBufferKind_Grow);
    EXPECT_EQ(Content(d), string("hello\0\0\0\0\0", 10));
    EXPECT_EQ(Outcome("buffer_base64_encode", {RealValue(d), RealValue(0), RealValue(5)}), "string 'aGVsbG8='");

    int x = Create(6, eBufferKind_Fixed);
    // "hi" lands at offsets 2 and 3 of the fixed buffer, which keeps its 6 bytes.
    EXPECT_EQ(Outcome("buffer_base64_decode_ext", {RealValue(x), Str("aGk="), RealValue(2)}), "real 0");
    EXPECT_EQ(Content(x), string("\0\0hi\0\0", 6));
}

TEST_F(BufferBuiltins, AddressAndSurfaces)
{
    int h = Create(4, eBufferKind_Fixed);
    VMValue p = Call("buffer_get_address", {RealValue(h)});
    EXPECT_EQ(p.Kind(), VALUE_PTR);
    // The pointer returned is the buffer's own data, not a copy.
    EXPECT_EQ(p.ptr, Buffer_Get(h)->Data());
    // Type 6 is 4 bytes; type 13 and the unknown 99 both give 0.
    EXPECT_EQ(Outcome("buffer_sizeof", {RealValue(6)}), "real 4");
    EXPECT_EQ(Outcome("buffer_sizeof", {RealValue(13)}), "real 0");
    EXPECT_EQ(Outcome("buffer_sizeof", {RealValue(99)}), "real 0");

    // No surface exists yet.
    EXPECT_EQ(Outcome("buffer_get_surface", {RealValue(h), RealValue(0), RealValue(0), RealValue(0), RealValue(0)}),
              "real -1: Error in buffer_get_surface(): surface does not exist");
    EXPECT_EQ(Outcome("buffer_set_surface", {RealValue(h), RealValue(0), RealValue(0), RealValue(0), RealValue(0)}),
              "real -1: Error in buffer_set_surface(): surface does not exist");
}

// ---- Files ----------------------------------------------------------------------

TEST_F(BufferBuiltins, SaveAndLoadRoundTrips)
{
    // The position is moved to 3, yet buffer_save still writes all eight bytes.
    int h = Create(8, eBufferKind_Fixed);
    Put(h, "01234567");
    Number("buffer_seek", {RealValue(h), RealValue(0), RealValue(3)});
    EXPECT_EQ(Outcome("buffer_save", {RealValue(h), Str("saves/whole.bin")}), "real 0");
    EXPECT_EQ(ReadRaw(save + "saves/whole.bin"), "01234567");
    // Offset 2 and size 3 save "234".
    EXPECT_EQ(Outcome("buffer_save_ext", {RealValue(h), Str("part.bin"), RealValue(2), RealValue(3)}), "real 0");
    EXPECT_EQ(ReadRaw(save + "part.bin"), "234");

    // buffer_load: a new grow buffer holding the whole file.
    int loaded = (int)Number("buffer_load", {Str("saves/whole.bin")});
    EXPECT_EQ(loaded, 1);
    IBuffer* b = Buffer_Get(loaded);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Kind(), eBufferKind_Grow);
    EXPECT_EQ(b->Alignment(), 1);
    EXPECT_EQ(Content(loaded), "01234567");
    EXPECT_EQ(Number("buffer_tell", {RealValue(loaded)}), 0);
    EXPECT_EQ(Outcome("buffer_md5", {RealValue(loaded), RealValue(0), RealValue(-1)}),
              Outcome("buffer_md5", {RealValue(h), RealValue(0), RealValue(-1)}));

    // Into existing buffers: at an offset, and a part of the file.
    int f = Create(6, eBufferKind_Fixed);
    // "234" is written at offset 2; the last byte stays zero.
    EXPECT_EQ(Outcome("buffer_load_ext", {RealValue(f), Str("part.bin"), RealValue(2)}), "real 0");
    EXPECT_EQ(Content(f), string("\0\0" "234\0", 6));
    // Load_partial takes the file offset, size and buffer offset: two bytes from file offset 5,
    // "56", go to buffer offset 0.
    EXPECT_EQ(Outcome("buffer_load_partial", {RealValue(f), Str("saves/whole.bin"), RealValue(5), RealValue(2), RealValue(0)}),
              "real 0");
    EXPECT_EQ(Content(f), string("56" "234\0", 6));

    // A file from the bundle loads when the save area lacks it.
    WriteRaw(bundle + "level.dat", "LV");
    // The save area has no level.dat, so the bundle's copy is read.
    int lv = (int)Number("buffer_load", {Str("level.dat")});
    EXPECT_EQ(Content(lv), "LV");

    // A missing file leaves the table as it was.
    int slots = Buffer_SlotCount();
    EXPECT_EQ(Outcome("buffer_load", {Str("missing.bin")}), "real -1: Cannot load buffer file");
    EXPECT_EQ(Buffer_SlotCount(), slots);
    EXPECT_EQ(Buffer_Get(lv + 1), nullptr);
    EXPECT_EQ(Create(1, eBufferKind_Grow), lv + 1);
}

TEST_F(BufferBuiltins, SavedValuesComeBackThroughAFile)
{
    // Mixed types with alignment 4: saved whole, loaded into a new buffer of
    // alignment 1 and read back at the same offsets by peek.
    int h = Create(1, eBufferKind_Grow, 4);
    Number("buffer_write", {RealValue(h), RealValue(11), Str("name")});
    Number("buffer_write", {RealValue(h), RealValue(9), RealValue(-12.25)});
    Number("buffer_write", {RealValue(h), RealValue(3), RealValue(65535)});
    int used = (int)Number("buffer_tell", {RealValue(h)});
    EXPECT_EQ(used, 18);
    // Only the 18 written bytes are saved; the grow buffer has already doubled past them, and
    // buffer_save would write its whole size.
    Number("buffer_save_ext", {RealValue(h), Str("v.bin"), RealValue(0), RealValue(used)});
    int l = (int)Number("buffer_load", {Str("v.bin")});
    EXPECT_EQ(Number("buffer_get_size", {RealValue(l)}), used);
    // A read starts at position 0, so the first read of the new buffer gets the text saved there.
    EXPECT_EQ(Outcome("buffer_read", {RealValue(l), RealValue(11)}), "string 'name'");
    // The loaded buffer has alignment 1, so the peeks use the byte offsets the file already holds.
    EXPECT_EQ(Number("buffer_peek", {RealValue(l), RealValue(8), RealValue(9)}), -12.25);
    EXPECT_EQ(Number("buffer_peek", {RealValue(l), RealValue(16), RealValue(3)}), 65535);
}

// ---- Source text ---------------------------------------------------------------

TEST_F(BufferBuiltins, CalledFromCompiledCode)
{
    // After the delete, buffer_get_size on the stale handle returns -1 and reports a bad handle;
    // writing the real 5 as text type 11 then reports the kind error, which becomes the last
    // message.
    static const char* const kProgram =
        "var b, s, n;\n"
        "b = buffer_create(16, 1, 1);\n"
        "buffer_write(b, 11, \"hi\");\n"
        "buffer_write(b, 6, -5);\n"
        "buffer_seek(b, 0, 0);\n"
        "s = buffer_read(b, 11);\n"
        "n = buffer_read(b, 6);\n"
        "buffer_delete(b);\n"
        "if (n != -5 || buffer_get_size(b) != -1) return \"wrong\";\n"
        "buffer_write(b, 11, 5);\n"
        "return s;\n";
    // CCode_FromSource is handed a new CCode, and the unique_ptr owns the pointer it returns.
    std::unique_ptr<CCode> code(CCode_FromSource(new CCode, kProgram, false));
    ASSERT_TRUE(CCode_Compile(code.get(), "scr_buffers")) << g_Code.lastCompileError;
    // The result is zeroed before the run so that Show never reads an unset value.
    VMValue result{};
    VMHarness::Run(code.get(), &result);
    // "hi" came back from the final return, so the run went on past both reports.
    EXPECT_EQ(Show(result), "string 'hi'");
    // The reports are not fatal: the code went on after each.
    EXPECT_EQ(Error_LastMessage(), "Wrong twl type for buffer type");
    ASSERT_NE(g_Code.errorLast, nullptr);
    // The last error text includes the name given at compile time.
    EXPECT_NE(std::strstr(g_Code.errorLast, "scr_buffers"), nullptr) << g_Code.errorLast;
}

}  // namespace
