// The byte buffer: typed reads and writes over kinds, types and alignments,
// seeking, growing and wrapping, random access, untyped and block copies, the
// fast kind and the in-use count.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BufferTestHelpers.h"

namespace {

using std::string;

const int kAlignments[] = {1, 2, 4, 8, 64, 1024};

struct TypedCase {
    int type;
    VMValue in;
    double real;      // expected read for numbers
    const char* text;  // expected read for texts
    int length;        // bytes written
};

// One value of every data type, with the conversions that matter: truncation
// toward zero, saturation, the low bits of small integers, single precision,
// the bool threshold, the u64 payload. The text comes last because it reads
// up to the used size.
std::vector<TypedCase> TypedCases()
{
    return {
        {eBufferType_U8, RealValue(300), 44, nullptr, 1},
        {eBufferType_U8, RealValue(-1), 255, nullptr, 1},
        {eBufferType_U8, RealValue(1e10), 255, nullptr, 1},  // saturates to INT32_MAX first
        {eBufferType_S8, RealValue(200), -56, nullptr, 1},
        {eBufferType_S8, RealValue(-1.9), -1, nullptr, 1},
        {eBufferType_U16, RealValue(70000), 4464, nullptr, 2},
        {eBufferType_S16, RealValue(40000), -25536, nullptr, 2},
        {eBufferType_U32, RealValue(-1), 0, nullptr, 4},
        {eBufferType_U32, RealValue(5e9), 4294967295.0, nullptr, 4},
        {eBufferType_U32, RealValue(3.9), 3, nullptr, 4},
        {eBufferType_S32, RealValue(-3e9), -2147483648.0, nullptr, 4},
        {eBufferType_S32, RealValue(NAN), 0, nullptr, 4},
        {eBufferType_F32, RealValue(0.1), (double)0.1f, nullptr, 4},
        {eBufferType_F64, RealValue(0.1), 0.1, nullptr, 8},
        {eBufferType_Bool, RealValue(0.6), 1, nullptr, 1},
        {eBufferType_Bool, RealValue(0.5), 0, nullptr, 1},
        {eBufferType_U64, RealValue(5), 5, nullptr, 8},
        {eBufferType_String, Str("h\xC3\xA9llo"), 0, "h\xC3\xA9llo", 7},
        {eBufferType_String, Str(""), 0, "", 1},
        {eBufferType_Text, Str("abc"), 0, "abc", 3},
    };
}

s64 AlignUp(s64 p, int a)
{
    return (p + a - 1) / a * a;
}

TEST(Buffer, TypedRoundTripsOverKindsAndAlignments)
{
    const std::vector<TypedCase> cases = TypedCases();
    for (int kind : {eBufferKind_Fixed, eBufferKind_Grow, eBufferKind_Wrap, eBufferKind_VBuffer}) {
        for (int align : kAlignments) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " alignment " + std::to_string(align));
            // Grow buffers start at one byte so every write doubles them.
            BufferPtr b = MakeBuffer(kind == eBufferKind_Grow ? 1 : 32768, kind, align);
            ASSERT_EQ((std::uintptr_t)b->Data() % align, 0u);
            EXPECT_EQ(b->Alignment(), align);

            std::vector<s64> offsets;
            s64 pos = 0;
            for (const TypedCase& c : cases) {
                s64 at = AlignUp(pos, align);
                ASSERT_EQ(b->Write(c.type, &c.in), kBufferOk) << c.type;
                pos = at + c.length;
                ASSERT_EQ(b->Position(), pos) << c.type;
                offsets.push_back(at);
            }
            EXPECT_EQ(b->UsedSize(), kind == eBufferKind_Grow ? pos : 32768);
            if (kind == eBufferKind_Grow) {
                s64 size = 1;
                while (size < pos) size *= 2;
                EXPECT_EQ(b->Size(), size);
            }

            b->Seek(0, 0);
            for (size_t i = 0; i < cases.size(); ++i) {
                const TypedCase& c = cases[i];
                VMValue v = RealValue(99);
                ASSERT_EQ(b->Read(c.type, &v), kBufferOk) << c.type;
                Got got = Take(v);
                if (c.text != nullptr) {
                    EXPECT_TRUE(got.isText);
                    EXPECT_EQ(got.text, c.text);
                } else {
                    EXPECT_EQ(got.real, c.real) << "case " << i;
                }
                if (c.type != eBufferType_Text) {
                    EXPECT_EQ(b->Position(), offsets[i] + c.length) << "case " << i;
                }
            }
        }
    }
}

TEST(Buffer, NumbersAreLittleEndianAndU64KeepsThePayload)
{
    BufferPtr b = MakeBuffer(32, eBufferKind_Fixed, 1);
    VMValue v = RealValue(0x01020304);
    b->Write(eBufferType_U32, &v);
    v = RealValue(-2);
    b->Write(eBufferType_S16, &v);
    VMValue raw{};
    raw.v64 = 0x1122334455667788;
    raw.kind = VALUE_INT64;  // engine callers put integers in the payload
    b->Write(eBufferType_U64, &raw);
    EXPECT_EQ(Bytes(b.get()).substr(0, 14), string("\x04\x03\x02\x01\xFE\xFF\x88\x77\x66\x55\x44\x33\x22\x11", 14));
    b->Seek(0, 6);
    VMValue out = RealValue(0);
    b->Read(eBufferType_U64, &out);
    EXPECT_EQ(out.Kind(), (u32)VALUE_REAL);
    EXPECT_EQ(out.v64, 0x1122334455667788);

    // A real written as u64 is its bit pattern: it reads back as f64 too.
    v = RealValue(5);
    b->Seek(0, 16);
    b->Write(eBufferType_U64, &v);
    b->Seek(0, 16);
    b->Read(eBufferType_F64, &out);
    EXPECT_EQ(out.real, 5.0);
}

TEST(Buffer, EndsAndUnsupportedTypes)
{
    VMValue v = RealValue(1);
    VMValue out = RealValue(7);

    // Fixed: a u16 after a u8 aligns to 4 and finds no room; the aligned
    // position stays.
    BufferPtr fixed = MakeBuffer(4, eBufferKind_Fixed, 4);
    EXPECT_EQ(fixed->Write(eBufferType_U8, &v), kBufferOk);
    EXPECT_EQ(fixed->Write(eBufferType_U16, &v), kBufferNoRoom);
    EXPECT_EQ(fixed->Position(), 4);
    // Reading at the end gives -3 and leaves the position.
    EXPECT_EQ(fixed->Read(eBufferType_U8, &out), kBufferOk);
    EXPECT_EQ(out.real, kBufferReadEnd);
    EXPECT_EQ(fixed->Position(), 4);

    // A value that runs past the end: -3, position unchanged.
    BufferPtr b = MakeBuffer(8, eBufferKind_Fixed, 1);
    b->Seek(0, 5);
    EXPECT_EQ(b->Read(eBufferType_F64, &out), kBufferOk);
    EXPECT_EQ(out.real, kBufferReadEnd);
    EXPECT_EQ(b->Position(), 5);
    EXPECT_EQ(b->Write(eBufferType_U32, &v), kBufferNoRoom);
    EXPECT_EQ(b->Position(), 5);

    // f16 and unknown types.
    b->Seek(0, 0);
    EXPECT_EQ(b->Write(eBufferType_F16, &v), kBufferBadType);
    EXPECT_EQ(b->Position(), 0);
    EXPECT_EQ(b->Write(0, &v), kBufferBadType);
    EXPECT_EQ(b->Write(14, &v), kBufferBadType);
    EXPECT_EQ(b->Read(eBufferType_F16, &out), kBufferBadType);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(b->Position(), 2);  // moved past the two bytes
    EXPECT_EQ(b->Read(99, &out), kBufferBadType);
    EXPECT_EQ(b->Position(), 2);

    // Texts need a string value with a text: a number is never taken for one.
    VMValue nullText = Str(nullptr);
    EXPECT_EQ(b->Write(eBufferType_String, &nullText), kBufferBadType);
    EXPECT_EQ(b->Write(eBufferType_Text, &v), kBufferBadType);
    EXPECT_EQ(b->Write(eBufferType_String, nullptr), kBufferBadType);
    EXPECT_EQ(b->Position(), 2);
}

TEST(Buffer, StringsStopAtTheUsedSize)
{
    // A grow buffer that doubled holds zeros past its used size.
    BufferPtr b = MakeBuffer(4, eBufferKind_Grow, 1);
    VMValue t = Str("abcdef");
    b->Write(eBufferType_Text, &t);
    EXPECT_EQ(b->Size(), 8);
    EXPECT_EQ(b->UsedSize(), 6);
    b->Seek(0, 2);
    VMValue out = RealValue(0);
    b->Read(eBufferType_String, &out);
    EXPECT_EQ(Take(out).text, "cdef");
    EXPECT_EQ(b->Position(), 7);  // one past the used size
    b->Read(eBufferType_Text, &out);
    EXPECT_EQ(Take(out).text, "");  // at the used size, before the end
    EXPECT_EQ(b->Position(), 8);

    // WriteString and ReadString: null round-trips through the placeholder.
    BufferPtr s = MakeBuffer(1, eBufferKind_Grow, 1);
    EXPECT_EQ(s->WriteString(nullptr), kBufferOk);
    EXPECT_EQ(s->WriteString(""), kBufferOk);
    EXPECT_EQ(s->WriteString("xyz"), kBufferOk);
    EXPECT_EQ(Bytes(s.get()).substr(0, 7), string("\x04\0\0xyz\0", 7));
    s->Seek(0, 0);
    EXPECT_EQ(s->ReadString(), nullptr);
    char* text = s->ReadString();
    EXPECT_STREQ(text, "");
    MEM_FREE(text);
    text = s->ReadString();
    EXPECT_STREQ(text, "xyz");
    MEM_FREE(text);
    s->Seek(2, 0);
    EXPECT_EQ(s->ReadString(), nullptr);  // the end: the number -3, not a text
}

TEST(Buffer, GrowBuffersDoubleOrGrowExactlyFromZero)
{
    VMValue v = RealValue(7);

    BufferPtr b = MakeBuffer(16, eBufferKind_Grow, 1);
    b->Seek(0, 16);
    b->Write(eBufferType_U32, &v);
    EXPECT_EQ(b->Size(), 32);
    EXPECT_EQ(b->UsedSize(), 20);

    // Far past the end: doubled as often as needed.
    BufferPtr far = MakeBuffer(10, eBufferKind_Grow, 1);
    far->Seek(0, 25);
    far->Write(eBufferType_U8, &v);
    EXPECT_EQ(far->Size(), 40);
    EXPECT_EQ(far->Data()[25], 7);
    EXPECT_EQ(far->UsedSize(), 26);

    // Resize(0), then a write grows to exactly the end.
    b->Resize(0);
    EXPECT_EQ(b->Size(), 0);
    EXPECT_EQ(b->Position(), 0);
    EXPECT_EQ(b->UsedSize(), 0);
    b->Write(eBufferType_U16, &v);
    EXPECT_EQ(b->Size(), 2);

    // An empty buffer (as loading starts with) grows the same way.
    BufferPtr empty(new Buffer_Standard());
    EXPECT_EQ(empty->Kind(), eBufferKind_Grow);
    EXPECT_EQ(empty->Data(), nullptr);
    empty->Write(eBufferType_F64, &v);
    EXPECT_EQ(empty->Size(), 8);

    // A size no block can hold fails without changing anything.
    BufferPtr big = MakeBuffer(8, eBufferKind_Grow, 1);
    big->Seek(0, INT_MAX - 2);
    EXPECT_EQ(big->Write(eBufferType_U32, &v), kBufferNoRoom);
    EXPECT_EQ(big->Size(), 8);
}

TEST(Buffer, WrapBuffersLapWithTheirPhase)
{
    // Size 6, alignment 4: u16 writes land at 0, 4 and then 2, because the
    // second lap starts 6 bytes into the stream.
    BufferPtr b = MakeBuffer(6, eBufferKind_Wrap, 4);
    for (double x : {0x1111, 0x2222, 0x3333}) {
        VMValue v = RealValue(x);
        EXPECT_EQ(b->Write(eBufferType_U16, &v), kBufferOk);
    }
    EXPECT_EQ(Bytes(b.get()), string("\x11\x11\x33\x33\x22\x22", 6));
    EXPECT_EQ(b->WrapPhase(), 2);
    EXPECT_EQ(b->Position(), 4);

    // A value across the end continues at 0 and reads back the same way.
    BufferPtr w = MakeBuffer(6, eBufferKind_Wrap, 1);
    w->Seek(0, 4);
    VMValue v = RealValue(0x0A0B0C0D);
    w->Write(eBufferType_U32, &v);
    EXPECT_EQ(Bytes(w.get()), string("\x0B\x0A\0\0\x0D\x0C", 6));
    EXPECT_EQ(w->Position(), 2);
    w->Seek(0, 4);
    VMValue out = RealValue(0);
    w->Read(eBufferType_U32, &out);
    EXPECT_EQ(out.real, 0x0A0B0C0D);

    // A text longer than the buffer laps as often as it needs.
    VMValue t = Str("abcdefgh");
    w->Seek(0, 0);
    w->Write(eBufferType_String, &t);
    EXPECT_EQ(Bytes(w.get()), string("gh\0def", 6));
    EXPECT_EQ(w->Position(), 3);

    // A position far past the end folds in one step.
    BufferPtr tiny = MakeBuffer(3, eBufferKind_Wrap, 1);
    tiny->Seek(0, INT_MAX);
    v = RealValue(9);
    EXPECT_EQ(tiny->Write(eBufferType_U8, &v), kBufferOk);
    EXPECT_EQ(tiny->Data()[INT_MAX % 3], 9);
}

TEST(Buffer, SizeZeroWrapBuffersEnd)
{
    BufferPtr b = MakeBuffer(4, eBufferKind_Wrap, 4);
    b->Resize(0);
    VMValue v = RealValue(1);
    VMValue out = RealValue(5);
    EXPECT_EQ(b->Write(eBufferType_U8, &v), kBufferNoRoom);
    EXPECT_EQ(b->Read(eBufferType_U32, &out), kBufferOk);
    EXPECT_EQ(out.real, kBufferReadEnd);
    b->Peek(0, eBufferType_U8, &out);
    EXPECT_EQ(out.real, 0);
    b->Poke(3, eBufferType_U8, &v);
    EXPECT_EQ(b->Seek(1, -7), 0);
    EXPECT_EQ(b->Seek(1, 9), 9);
    u8 bytes[4] = {};
    EXPECT_EQ(b->WriteBytes(bytes, 1, 4), 0);
    EXPECT_EQ(b->ReadBytes(bytes, 1, 4), 0);
    b->Fill(0, 16, eBufferType_U8, &v);
    b->SHA1(&out, 0, 100);
    EXPECT_EQ(Take(out).text, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    out = RealValue(-1);
    b->MD5(&out, 0, 100);
    EXPECT_EQ(out.real, -1);
    EXPECT_EQ(b->Size(), 0);
}

TEST(Buffer, Seeking)
{
    struct Case {
        int kind, size, alignment, start, startPhase;
        int base, offset;
        int position, phase;
    };
    const Case cases[] = {
        {eBufferKind_Fixed, 10, 1, 5, 0, 0, -4, 0, 0},
        {eBufferKind_Fixed, 10, 1, 5, 0, 0, 25, 25, 0},  // not clamped above
        {eBufferKind_Fixed, 10, 1, 5, 0, 1, -9, 0, 0},
        {eBufferKind_Fixed, 10, 1, 5, 0, 1, 3, 8, 0},
        {eBufferKind_Fixed, 10, 1, 5, 0, 2, 3, 7, 0},    // counted back from the end
        {eBufferKind_Fixed, 10, 1, 5, 0, 2, 20, 0, 0},
        {eBufferKind_Fixed, 10, 1, 5, 0, 2, -3, 10, 0},
        {eBufferKind_Fixed, 10, 1, 5, 0, 7, 3, 5, 0},    // unknown base
        {eBufferKind_Grow, 10, 1, 5, 0, 1, INT_MAX, INT_MAX, 0},
        // Wrap: relative seeks fold; forward laps add the size to the phase,
        // backward laps alignment - size mod alignment.
        {eBufferKind_Wrap, 6, 4, 0, 0, 1, -1, 5, 2},
        {eBufferKind_Wrap, 6, 4, 0, 0, 1, -13, 5, 2},   // three laps back
        {eBufferKind_Wrap, 6, 4, 2, 0, 1, 4, 0, 2},
        {eBufferKind_Wrap, 6, 4, 2, 0, 1, 10, 0, 0},    // two laps
        {eBufferKind_Wrap, 8, 4, 2, 0, 1, 17, 3, 0},    // size a multiple of the alignment
        {eBufferKind_Wrap, 6, 4, 2, 2, 0, 3, 3, 0},     // absolute seeks reset the phase
        {eBufferKind_Wrap, 6, 4, 2, 2, 2, 1, 5, 0},
    };
    for (const Case& c : cases) {
        BufferPtr b = MakeBuffer(c.size, c.kind, c.alignment);
        if (c.startPhase != 0) {
            // Give the buffer a phase: lap once from the position.
            b->Seek(0, c.start);
            b->Seek(1, c.size);
            ASSERT_EQ(b->WrapPhase(), c.startPhase);
        } else {
            b->Seek(0, c.start);
        }
        EXPECT_EQ(b->Seek(c.base, c.offset), c.position) << c.kind << " " << c.base << " " << c.offset;
        EXPECT_EQ(b->Position(), c.position);
        EXPECT_EQ(b->WrapPhase(), c.phase) << c.kind << " " << c.base << " " << c.offset;
    }
}

TEST(Buffer, PeekAndPoke)
{
    // Fixed: the whole value must lie inside the size (not the used size).
    BufferPtr b = MakeBuffer(8, eBufferKind_Fixed, 4);
    b->Seek(0, 3);
    VMValue v = RealValue(0x01020304);
    b->Poke(4, eBufferType_U32, &v);
    b->Poke(5, eBufferType_U32, &v);   // past the end: nothing
    b->Poke(-1, eBufferType_U8, &v);   // negative: nothing
    b->Poke(0, eBufferType_U64, &v);   // not supported
    b->Poke(0, eBufferType_F16, &v);
    EXPECT_EQ(Bytes(b.get()), string("\0\0\0\0\x04\x03\x02\x01", 8));
    EXPECT_EQ(b->Position(), 3);  // neither aligned nor moved

    VMValue out = RealValue(9);
    b->Peek(5, eBufferType_U16, &out);  // unaligned is fine
    EXPECT_EQ(out.real, 0x0203);
    for (int type : {(int)eBufferType_F16, (int)eBufferType_String, (int)eBufferType_U64, (int)eBufferType_Text, 0, 14}) {
        out = RealValue(9);
        b->Peek(4, type, &out);
        EXPECT_EQ(out.Kind(), (u32)VALUE_REAL);
        EXPECT_EQ(out.real, 0) << type;
    }
    out = RealValue(9);
    b->Peek(7, eBufferType_U16, &out);
    EXPECT_EQ(out.real, 0);
    b->Peek(-2, eBufferType_U8, &out);
    EXPECT_EQ(out.real, 0);

    // Texts: string with its terminator, text without; the used size rises.
    BufferPtr g = MakeBuffer(8, eBufferKind_Grow, 1);
    g->Resize(0);
    g->Resize(8);
    EXPECT_EQ(g->UsedSize(), 0);
    VMValue s = Str("ab");
    g->Poke(1, eBufferType_String, &s);
    EXPECT_EQ(g->UsedSize(), 4);
    g->Poke(5, eBufferType_Text, &s);
    EXPECT_EQ(g->UsedSize(), 7);
    g->Poke(7, eBufferType_Text, &s);  // does not fit: nothing
    g->Poke(0, eBufferType_String, &v);  // a number is not a text
    EXPECT_EQ(Bytes(g.get()), string("\0ab\0\0ab\0", 8));
    EXPECT_EQ(g->Size(), 8);  // random access never grows

    // Wrap: the offset is taken modulo the size and values continue at 0.
    BufferPtr w = MakeBuffer(6, eBufferKind_Wrap, 1);
    w->Poke(10, eBufferType_U32, &v);
    EXPECT_EQ(Bytes(w.get()), string("\x02\x01\0\0\x04\x03", 6));
    w->Peek(4, eBufferType_U32, &out);
    EXPECT_EQ(out.real, 0x01020304);
}

TEST(Buffer, UntypedBytes)
{
    // Grow: exactly to the end, without aligning; a gap reads as zeros.
    BufferPtr g(new Buffer_Standard());
    EXPECT_EQ(g->WriteBytes("abc", 1, 3), 3);
    g->Seek(0, 5);
    EXPECT_EQ(g->WriteBytes("xy", 2, 1), 2);
    EXPECT_EQ(g->Size(), 7);
    EXPECT_EQ(g->UsedSize(), 7);
    EXPECT_EQ(Bytes(g.get()), string("abc\0\0xy", 7));
    EXPECT_EQ(g->WriteBytes(nullptr, 1, 3), 0);
    EXPECT_EQ(g->WriteBytes("a", 0, 3), 0);

    // Many small appends keep the size exact.
    BufferPtr many(new Buffer_Standard());
    for (int i = 0; i < 5000; ++i) {
        u8 c = (u8)i;
        ASSERT_EQ(many->WriteBytes(&c, 1, 1), 1);
    }
    EXPECT_EQ(many->Size(), 5000);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(many->Data()[i], (u8)i);

    // Fixed: cut at the end, nothing at or past it.
    BufferPtr f = MakeBuffer(4, eBufferKind_Fixed, 8);
    f->Seek(0, 1);
    EXPECT_EQ(f->WriteBytes("abcdef", 1, 6), 3);
    EXPECT_EQ(f->Position(), 4);
    EXPECT_EQ(f->WriteBytes("a", 1, 1), 0);
    char out[8] = {};
    f->Seek(0, 2);
    EXPECT_EQ(f->ReadBytes(out, 2, 4), 2);
    EXPECT_EQ(string(out, 2), "bc");
    EXPECT_EQ(f->ReadBytes(out, 1, 1), 0);

    // Wrap: pieces continue at 0; the position ends folded.
    BufferPtr w = MakeBuffer(4, eBufferKind_Wrap, 1);
    w->Seek(0, 6);  // folds to 2
    EXPECT_EQ(w->WriteBytes("abcdef", 1, 6), 6);
    EXPECT_EQ(Bytes(w.get()), "cdef");  // "ab" at 2 and 3, then "cdef" over all
    EXPECT_EQ(w->Position(), 0);
    EXPECT_EQ(w->UsedSize(), 4);
    w->Seek(0, 3);
    EXPECT_EQ(w->ReadBytes(out, 1, 6), 6);
    EXPECT_EQ(string(out, 6), "fcdefc");
    EXPECT_EQ(w->Position(), 1);
}

TEST(Buffer, ResizeAndBorrowedMemory)
{
    BufferPtr b = MakeBuffer(8, eBufferKind_Fixed, 16);
    b->WriteBytes("abcdefgh", 1, 8);
    b->Seek(0, 6);
    EXPECT_TRUE(b->Resize(4));
    EXPECT_EQ(Bytes(b.get()), "abcd");
    EXPECT_EQ(b->Position(), 0);  // past the new size
    EXPECT_EQ(b->UsedSize(), 4);
    EXPECT_TRUE(b->Resize(6));
    EXPECT_EQ(Bytes(b.get()), string("abcd\0\0", 6));
    EXPECT_EQ(b->UsedSize(), 4);  // growing keeps it
    EXPECT_EQ((std::uintptr_t)b->Data() % 16, 0u);
    EXPECT_FALSE(b->Resize(-1));
    EXPECT_FALSE(b->Resize(INT_MAX));
    EXPECT_EQ(b->Size(), 6);

    // Borrowed memory is used in place and never freed by the buffer; a
    // resize moves the bytes to a block the buffer owns.
    char memory[6] = {'q', 'r', 's', 't', 'u', 'v'};
    BufferPtr m(new Buffer_Standard());
    m->CreateFromMemory(memory, 6, eBufferKind_Fixed, 3, false);
    EXPECT_EQ(m->Data(), (u8*)memory);
    EXPECT_EQ(m->Alignment(), 4);
    EXPECT_EQ(m->UsedSize(), 6);
    VMValue out = RealValue(0);
    m->Read(eBufferType_U8, &out);
    EXPECT_EQ(out.real, 'q');
    EXPECT_FALSE(m->OwnsMemory());
    m->Resize(8);
    EXPECT_TRUE(m->OwnsMemory());
    EXPECT_NE(m->Data(), (u8*)memory);
    EXPECT_EQ(Bytes(m.get()), string("qrstuv\0\0", 8));

    // Owned caller memory is freed with the buffer (the leak checker watches).
    BufferPtr o(new Buffer_Standard());
    o->CreateFromMemory(MEM_ALLOC(10), 10, eBufferKind_Grow, 1, true);
    EXPECT_EQ(o->Size(), 10);
}

TEST(Buffer, AlignmentIsRoundedUpToAPowerOfTwo)
{
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 4}, {600, 1024}, {1024, 1024}, {5000, 1024}};
    for (const auto& [asked, got] : cases) {
        BufferPtr b = MakeBuffer(3, eBufferKind_Fixed, asked);
        EXPECT_EQ(b->Alignment(), got) << asked;
        EXPECT_EQ((std::uintptr_t)b->Data() % got, 0u) << asked;
    }
}

TEST(Buffer, CopyMemory)
{
    const string src = "0123456789";
    struct Case {
        const char* name;
        int kind, size;
        int sourceOffset, count, destinationOffset;
        bool sourceWraps;
        int result;
        string bytes;  // the destination afterwards
        int used;
    };
    const Case cases[] = {
        {"fixed", eBufferKind_Fixed, 6, 2, 3, 1, false, 4, string("\0" "234\0\0", 6), 4},
        {"whole source cut at the end", eBufferKind_Fixed, 6, 0, -1, 0, false, 6, "012345", 6},
        {"negative destination", eBufferKind_Fixed, 6, 0, 2, -3, false, 2, string("01\0\0\0\0", 6), 2},
        {"destination at the end", eBufferKind_Fixed, 6, 0, 2, 6, false, -1, string(6, '\0'), 0},
        {"source offset clamped", eBufferKind_Fixed, 6, 12, 5, 0, false, 1, string("9\0\0\0\0\0", 6), 1},
        {"negative source offset", eBufferKind_Fixed, 6, -4, 2, 0, false, 2, string("01\0\0\0\0", 6), 2},
        {"source wraps", eBufferKind_Fixed, 6, 8, 4, 0, true, 4, string("8901\0\0", 6), 4},
        {"source wraps backwards", eBufferKind_Fixed, 6, -1, 3, 0, true, 3, string("901\0\0\0", 6), 3},
        {"destination wraps", eBufferKind_Wrap, 6, 0, 4, 4, false, 2, string("23\0\0" "01", 6), 6},
        {"destination folds", eBufferKind_Wrap, 6, 0, 2, -1, false, 1, string("1\0\0\0\0" "0", 6), 6},
        {"grow to exactly the end", eBufferKind_Grow, 4, 1, 3, 8, false, 11, string("\0\0\0\0\0\0\0\0" "123", 11), 11},
    };
    for (const Case& c : cases) {
        BufferPtr b = MakeBuffer(c.size, c.kind, 1);
        b->Resize(0);
        b->Resize(c.size);  // used size 0
        b->Seek(0, 1);
        int result = b->CopyMemory((const u8*)src.data(), (int)src.size(), c.sourceOffset, c.count,
                                   c.destinationOffset, c.kind == eBufferKind_Grow, c.kind == eBufferKind_Wrap,
                                   c.sourceWraps);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Bytes(b.get()), c.bytes) << c.name;
        EXPECT_EQ(b->UsedSize(), c.used) << c.name;
        EXPECT_EQ(b->Position(), 1) << c.name;

        // The plain-block form agrees where it does not grow.
        if (c.kind == eBufferKind_Grow) continue;
        string plain(c.size, '\0');
        EXPECT_EQ(Buffer_CopyRegion((u8*)plain.data(), c.size, (const u8*)src.data(), (int)src.size(),
                                    c.sourceOffset, c.count, c.destinationOffset, c.kind == eBufferKind_Wrap,
                                    c.sourceWraps),
                  c.result)
            << c.name;
        EXPECT_EQ(plain, c.bytes) << c.name;
    }

    BufferPtr b = MakeBuffer(4, eBufferKind_Fixed, 1);
    EXPECT_EQ(b->CopyMemory(nullptr, 10, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(b->CopyMemory((const u8*)"x", 0, 0, 1, 0, false, false, false), -1);
    BufferPtr empty = MakeBuffer(0, eBufferKind_Fixed, 1);
    EXPECT_EQ(empty->CopyMemory((const u8*)"x", 1, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyRegion(nullptr, 4, (const u8*)"x", 1, 0, 1, 0, false, false), -1);

    // Far more bytes than a wrap destination holds: the last ones stay.
    BufferPtr ring = MakeBuffer(3, eBufferKind_Wrap, 1);
    EXPECT_EQ(ring->CopyMemory((const u8*)"abcd", 4, 0, 1200000001, 0, false, true, true), 1);
    EXPECT_EQ(Bytes(ring.get()), "acd");
    EXPECT_EQ(ring->UsedSize(), 3);

    // A grow buffer copying from its own bytes survives the move of its block.
    BufferPtr self = MakeBuffer(4, eBufferKind_Grow, 1);
    self->WriteBytes("abcd", 1, 4);
    EXPECT_EQ(self->CopyMemory(self->Data(), 4, 0, 4, 6, true, false, false), 10);
    EXPECT_EQ(Bytes(self.get()), string("abcd\0\0abcd", 10));
}

TEST(Buffer, FastBuffersTakeSingleBytes)
{
    BufferPtr f = MakeBuffer(2, eBufferKind_Fast, 8);
    VMValue v = RealValue(-1);
    VMValue out = RealValue(5);
    EXPECT_EQ(f->Write(eBufferType_S8, &v), kBufferFastOnlyU8);
    EXPECT_EQ(f->Write(eBufferType_U8, &v), kBufferOk);
    EXPECT_EQ(f->Position(), 1);  // no alignment
    v = RealValue(300);
    EXPECT_EQ(f->Write(eBufferType_U8, &v), kBufferOk);
    EXPECT_EQ(f->Write(eBufferType_U8, &v), kBufferNoRoom);
    f->Seek(0, 0);
    EXPECT_EQ(f->Read(eBufferType_U16, &out), kBufferFastOnlyU8);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(f->Read(eBufferType_U8, &out), kBufferOk);
    EXPECT_EQ(out.real, 255);
    EXPECT_EQ(f->Read(eBufferType_U8, &out), kBufferOk);
    EXPECT_EQ(out.real, 44);
    out = RealValue(5);
    EXPECT_EQ(f->Read(eBufferType_U8, &out), kBufferNoRoom);
    EXPECT_EQ(out.real, 0);

    v = RealValue(7);
    f->Poke(1, eBufferType_U8, &v);
    f->Poke(2, eBufferType_U8, &v);   // outside: nothing
    f->Poke(0, eBufferType_U16, &v);  // u8 only
    f->Peek(1, eBufferType_U8, &out);
    EXPECT_EQ(out.real, 7);
    f->Peek(0, eBufferType_S8, &out);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(Bytes(f.get()), string("\xFF\x07", 2));
}

TEST(Buffer, InUseBuffersCannotBeDestroyed)
{
    IBuffer* b = new Buffer_Standard(4, eBufferKind_Fixed, 1);
    b->AddUse();
    b->AddUse();
    EXPECT_FALSE(IBuffer::Destroy(b));
    b->ReleaseUse();
    EXPECT_FALSE(IBuffer::Destroy(b));
    EXPECT_EQ(b->InUseCount(), 1);
    b->ReleaseUse();
    b->ReleaseUse();  // never below 0
    EXPECT_EQ(b->InUseCount(), 0);
    EXPECT_TRUE(IBuffer::Destroy(b));
    EXPECT_TRUE(IBuffer::Destroy(nullptr));
}

}  // namespace
