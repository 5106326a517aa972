// The byte buffer's block services: save and load, Base64, digests, copies
// between buffers, fills and the surface exchange.
#include <string>

#include "BufferTestHelpers.h"
#include "support/TempFolder.h"

namespace {

using std::string;

using BufferFiles = FileAreas;

string Text(VMValue& v)
{
    Got g = Take(v);
    return g.isText ? g.text : "<real " + std::to_string(g.real) + ">";
}

BufferPtr Holding(const string& bytes, int kind = eBufferKind_Fixed, int alignment = 1)
{
    BufferPtr b = MakeBuffer((int)bytes.size(), kind, alignment);
    SetBytes(b.get(), bytes);
    return b;
}

TEST_F(BufferFiles, SaveWritesTheClampedRange)
{
    BufferPtr b = Holding("0123456789");
    b->Seek(0, 4);
    const struct {
        int offset, size;
        const char* file;
    } cases[] = {
        {0, -1, "0123456789"}, {2, 5, "23456"}, {-3, 2, "01"}, {20, -1, "9"}, {7, 100, "789"}, {3, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(b->Save("dir/out.bin", c.offset, c.size));
        EXPECT_EQ(ReadRaw(save + "dir/out.bin"), c.file) << c.offset << " " << c.size;
    }
    EXPECT_EQ(b->Position(), 4);

    BufferPtr empty(new Buffer_Standard());
    EXPECT_TRUE(empty->Save("empty.bin", 0, -1));
    EXPECT_EQ(ReadRaw(save + "empty.bin"), "");
    EXPECT_FALSE(b->Save(nullptr, 0, -1));
}

TEST_F(BufferFiles, LoadCopiesIntoEveryKind)
{
    string hundred;
    for (int i = 0; i < 100; ++i) hundred += (char)('A' + i % 26);
    WriteRaw(save + "h.bin", hundred);

    // An empty buffer takes the file's size.
    BufferPtr empty(new Buffer_Standard());
    EXPECT_TRUE(empty->LoadFromFile("h.bin", 0, -1, 0));
    EXPECT_EQ(Bytes(empty.get()), hundred);
    EXPECT_EQ(empty->UsedSize(), 100);
    EXPECT_EQ(empty->Position(), 0);

    // A fixed buffer takes what fits.
    BufferPtr fixed = MakeBuffer(40, eBufferKind_Fixed, 1);
    EXPECT_TRUE(fixed->LoadFromFile("h.bin", 0, -1, 30));
    EXPECT_EQ(Bytes(fixed.get()), string(30, '\0') + hundred.substr(0, 10));
    // An offset past its end copies nothing and still succeeds.
    EXPECT_TRUE(fixed->LoadFromFile("h.bin", 0, -1, 40));

    // Part of the file, into a grow buffer that grows to exactly the end.
    BufferPtr grow = MakeBuffer(4, eBufferKind_Grow, 1);
    EXPECT_TRUE(grow->LoadFromFile("h.bin", 10, 5, 2));
    EXPECT_EQ(Bytes(grow.get()), string(2, '\0') + "KLMNO");

    // A wrap buffer continues at 0.
    BufferPtr wrap = MakeBuffer(4, eBufferKind_Wrap, 1);
    EXPECT_TRUE(wrap->LoadFromFile("h.bin", 0, 6, 2));
    EXPECT_EQ(Bytes(wrap.get()), "CDEF");  // "AB" at 2 and 3, then "CDEF" over all

    // An empty file reads but copies nothing.
    WriteRaw(save + "none.bin", "");
    EXPECT_TRUE(fixed->LoadFromFile("none.bin", 0, -1, 0));
    EXPECT_EQ(fixed->Size(), 40);
}

TEST_F(BufferFiles, LoadLooksInTheSaveAreaFirstAndRefusesUrls)
{
    WriteRaw(bundle + "both.bin", "bundle");
    WriteRaw(save + "both.bin", "saved");
    WriteRaw(bundle + "only.bin", "bundled");
    BufferPtr b(new Buffer_Standard());
    EXPECT_TRUE(b->LoadFromFile("both.bin", 0, -1, 0));
    EXPECT_EQ(Bytes(b.get()), "saved");
    b->Init();
    EXPECT_TRUE(b->LoadFromFile("only.bin", 0, -1, 0));
    EXPECT_EQ(Bytes(b.get()), "bundled");

    EXPECT_FALSE(b->LoadFromFile("missing.bin", 0, -1, 0));
    EXPECT_FALSE(b->LoadFromFile(nullptr, 0, -1, 0));
    // A file named like a URL exists but is never looked at.
    mkdir((save + "https:").c_str(), 0775);
    mkdir((save + "https://").c_str(), 0775);
    WriteRaw(save + "https://x", "web");
    EXPECT_FALSE(b->LoadFromFile("https://x", 0, -1, 0));
    EXPECT_FALSE(b->LoadFromFile("http://host/file", 0, -1, 0));
    EXPECT_EQ(Bytes(b.get()), "bundled");
}

TEST_F(BufferFiles, SavedBuffersLoadBackUnchanged)
{
    string all;
    for (int i = 0; i < 256; ++i) all += (char)i;
    BufferPtr b = Holding(all, eBufferKind_Grow, 8);
    ASSERT_TRUE(b->Save("round/trip.bin", 0, -1));
    BufferPtr back(new Buffer_Standard());
    ASSERT_TRUE(back->LoadFromFile("round/trip.bin", 0, -1, 0));
    EXPECT_EQ(Bytes(back.get()), all);
}

TEST(BufferBase64, EncodesTheClampedRange)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        BufferPtr b = Holding(plain);
        VMValue out = RealValue(-1);
        b->Base64Encode(&out, 0, -1);
        EXPECT_EQ(Text(out), coded);
    }
    BufferPtr b = Holding("xxfoobar", eBufferKind_Wrap);
    VMValue out = RealValue(-1);
    b->Base64Encode(&out, 2, 100);  // cut at the end, not wrapped
    EXPECT_EQ(Text(out), "Zm9vYmFy");
    BufferPtr empty(new Buffer_Standard());
    empty->Base64Encode(&out, 0, -1);
    EXPECT_EQ(Text(out), "");
}

TEST(BufferBase64, DecodeBringsTheBlocksTrailingZeros)
{
    // 8 characters for 5 bytes: a block of 8 * 3 / 4 + 4 = 10 bytes comes
    // whole into an empty buffer.
    BufferPtr b(new Buffer_Standard());
    EXPECT_TRUE(b->Base64Decode("Zm9vYmE=", 0, -1));
    EXPECT_EQ(Bytes(b.get()), string("fooba\0\0\0\0\0", 10));

    // With a size only that much; into a fixed buffer only what fits.
    BufferPtr fixed = Holding("........");
    EXPECT_TRUE(fixed->Base64Decode("Zm9vYmFy", 2, 3));
    EXPECT_EQ(Bytes(fixed.get()), "..foo...");
    EXPECT_TRUE(fixed->Base64Decode("Zm9vYmFy", 5, -1));
    EXPECT_EQ(Bytes(fixed.get()), "..foofoo");
    EXPECT_FALSE(fixed->Base64Decode(nullptr, 0, -1));

    // Every byte value survives encoding and decoding.
    string all;
    for (int i = 0; i < 256; ++i) all += (char)i;
    BufferPtr src = Holding(all);
    VMValue text = RealValue(0);
    src->Base64Encode(&text, 0, -1);
    BufferPtr back(new Buffer_Standard());
    EXPECT_TRUE(back->Base64Decode(text.str, 0, 256));
    MEM_FREE(text.str);
    EXPECT_EQ(Bytes(back.get()), all);
}

TEST(BufferDigest, KnownVectorsOverRanges)
{
    BufferPtr b = Holding("__abc__");
    VMValue out = RealValue(0);
    b->MD5(&out, 2, 3);
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    b->SHA1(&out, 2, 3);
    EXPECT_EQ(Text(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b->SHA1(&out, -5, -1);  // the whole buffer
    BufferPtr whole = Holding("__abc__");
    VMValue again = RealValue(0);
    whole->SHA1(&again, 0, 7);
    EXPECT_EQ(Text(out), Text(again));

    BufferPtr md = Holding("message digest", eBufferKind_Grow);
    md->MD5(&out, 0, -1);
    EXPECT_EQ(Text(out), "f96b697d7cb7938d525a2f31aaf161d0");

    // A wrap buffer feeds the range around its end, as often as asked.
    BufferPtr w = Holding("cxab", eBufferKind_Wrap);
    w->MD5(&out, 2, 3);  // "abc"
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    w->SHA1(&out, -2, 3);  // folded to 2
    EXPECT_EQ(Text(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    BufferPtr four = Holding("abcd", eBufferKind_Wrap);
    BufferPtr twice = Holding("abcdabcd");
    four->MD5(&out, 0, 8);
    twice->MD5(&again, 0, -1);
    EXPECT_EQ(Text(out), Text(again));

    // Empty buffers: SHA-1 of no bytes; MD5 leaves the value alone.
    BufferPtr empty = MakeBuffer(0, eBufferKind_Fixed, 1);
    empty->SHA1(&out, 0, -1);
    EXPECT_EQ(Text(out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    out = RealValue(-1);
    empty->MD5(&out, 0, -1);
    EXPECT_EQ(out.real, -1);
}

TEST(BufferCopy, BetweenBuffers)
{
    BufferPtr src = Holding("0123456789");
    src->Seek(0, 3);

    BufferPtr grow = MakeBuffer(2, eBufferKind_Grow, 4);
    src->Copy(4, 3, grow.get(), 5);
    EXPECT_EQ(Bytes(grow.get()), string("\0\0\0\0\0" "456", 8));
    EXPECT_EQ(grow->Position(), 0);

    BufferPtr wrap = MakeBuffer(4, eBufferKind_Wrap, 1);
    src->Copy(0, 6, wrap.get(), 3);
    EXPECT_EQ(Bytes(wrap.get()), "5234");  // "0" at 3, "1234" at 0, "5" at 0

    BufferPtr fixed = MakeBuffer(4, eBufferKind_Fixed, 1);
    src->Copy(8, 4, fixed.get(), 0);  // the source is cut at its end
    EXPECT_EQ(Bytes(fixed.get()), string("89\0\0", 4));

    // A wrap source continues at its start; an empty destination grows.
    BufferPtr ring = Holding("abcd", eBufferKind_Wrap);
    BufferPtr empty = MakeBuffer(0, eBufferKind_Fixed, 1);
    ring->Copy(2, 6, empty.get(), 0);
    EXPECT_EQ(Bytes(empty.get()), "cdabcd");

    src->Copy(0, 4, nullptr, 0);
    EXPECT_EQ(src->Position(), 3);
}

TEST(BufferFill, ValuesAtAlignedPointsAndGapsCleared)
{
    struct Case {
        const char* name;
        int kind, size, alignment;
        int offset, length, type;
        double value;
        string bytes;  // the buffer held '.' before
    };
    const Case cases[] = {
        {"u32, alignment 1: a short tail is cleared", eBufferKind_Fixed, 10, 1, 0, -1, eBufferType_U32, 0x34333231,
         string("12341234\0\0", 10)},
        {"u8, alignment 4, from 1", eBufferKind_Fixed, 12, 4, 1, -1, eBufferType_U8, 'x',
         string(".\0\0\0x\0\0\0x\0\0\0", 12)},
        {"u16, alignment 4", eBufferKind_Fixed, 12, 4, 0, -1, eBufferType_U16, 0x6261,
         string("ab\0\0ab\0\0ab\0\0", 12)},
        {"region cut at the end", eBufferKind_Fixed, 10, 1, 6, 100, eBufferType_U16, 0x6261, "......abab"},
        {"region inside", eBufferKind_Fixed, 10, 1, 2, 5, eBufferType_U16, 0x6261, string("..abab\0...", 10)},
        {"negative offset", eBufferKind_Fixed, 4, 1, -1, -1, eBufferType_U8, 'x', "...."},
        {"offset at the end", eBufferKind_Fixed, 4, 1, 4, -1, eBufferType_U8, 'x', "...."},
        {"bool", eBufferKind_Fixed, 3, 1, 0, -1, eBufferType_Bool, 0.7, string("\1\1\1", 3)},
        {"f64", eBufferKind_Fixed, 8, 8, 0, -1, eBufferType_F64, 0.0, string(8, '\0')},
        {"wrap continues at 0", eBufferKind_Wrap, 6, 1, 4, 6, eBufferType_U16, 0x6261, "ababab"},
        // Alignment counts on past the end: the value at 0 is cleared again
        // by the gap after the value at 4 (positions 6 and 7).
        {"wrap, alignment 4", eBufferKind_Wrap, 6, 4, 0, 12, eBufferType_U8, 'x', string("\0\0x\0\0\0", 6)},
        {"wrap folds the offset", eBufferKind_Wrap, 4, 1, -1, 2, eBufferType_U8, 'x', "x..x"},
        {"f16", eBufferKind_Fixed, 4, 1, 0, -1, eBufferType_F16, 1, "...."},
        {"u64", eBufferKind_Fixed, 8, 1, 0, -1, eBufferType_U64, 1, "........"},
        {"string", eBufferKind_Fixed, 4, 1, 0, -1, eBufferType_String, 1, "...."},
        {"text", eBufferKind_Fixed, 4, 1, 0, -1, eBufferType_Text, 1, "...."},
        {"unknown type", eBufferKind_Fixed, 4, 1, 0, -1, 14, 1, "...."},
    };
    for (const Case& c : cases) {
        BufferPtr b = MakeBuffer(c.size, c.kind, c.alignment);
        SetBytes(b.get(), string(c.size, '.'));
        b->Seek(0, 1);
        VMValue v = RealValue(c.value);
        b->Fill(c.offset, c.length, c.type, &v);
        EXPECT_EQ(Bytes(b.get()), c.bytes) << c.name;
        EXPECT_EQ(b->Position(), 1) << c.name;
    }

    // A huge region over a wrap buffer leaves what its last lap leaves.
    BufferPtr w = MakeBuffer(6, eBufferKind_Wrap, 4);
    VMValue x = RealValue('x');
    w->Fill(0, 1200000012, eBufferType_U8, &x);
    EXPECT_EQ(Bytes(w.get()), string("\0\0x\0\0\0", 6));

    // The used size rises to the end of what was filled.
    BufferPtr g = MakeBuffer(8, eBufferKind_Grow, 1);
    g->Resize(0);
    g->Resize(8);
    VMValue v = RealValue(1);
    g->Fill(2, 3, eBufferType_U8, &v);
    EXPECT_EQ(g->UsedSize(), 5);
    EXPECT_EQ(g->Size(), 8);
}

TEST(BufferSurface, RowsMustAllFit)
{
    struct Case {
        int size, offset, rowGap, width, height;
        bool fits;
    };
    const Case cases[] = {
        {32, 0, 0, 2, 4, true},
        {32, 0, 4, 2, 4, false},  // a gap pushes the last row out of an exact buffer
        {44, 0, 4, 2, 4, true},
        {32, 1, 0, 2, 4, false},
        {32, -1, 0, 2, 1, false},
        {32, 24, -16, 2, 4, true},  // rows going backwards
        {32, 16, -16, 2, 4, false},
        {32, 0, 0, 0, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Buffer_CopyRows(nullptr, c.size, c.offset, c.rowGap, nullptr, c.width, c.height), c.fits)
            << c.size << " " << c.offset << " " << c.rowGap;

    // Rows land at their places; the gaps stay as they were.
    string data(20, '.');
    const string pixels = "AAAABBBBCCCCDDDD";  // 2 x 2 pixels
    EXPECT_TRUE(Buffer_CopyRows((u8*)data.data(), 20, 1, 3, (const u8*)pixels.data(), 2, 2));
    EXPECT_EQ(data, ".AAAABBBB...CCCCDDDD");
}

TEST(BufferSurface, NoSurfacesYet)
{
    BufferPtr b = Holding("........");
    b->GetSurface(0, 0, 0, 0);
    b->SetSurface(0, 0);
    EXPECT_EQ(Bytes(b.get()), "........");
}

}  // namespace
