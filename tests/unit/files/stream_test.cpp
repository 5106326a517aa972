// The byte stream: typed round trips, hex text, copies, files, inflation and
// unscrambling.
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Support/Support_Stream.h"
#include "support/TempFolder.h"

namespace {

// Hex gives the stream's hex text as a std::string, maps a null result to "<null>" so a test can
// see that no text was made, and frees the buffer with MEM_FREE.
std::string Hex(const CStream& s)
{
    char* text = nullptr;
    s.ToHexString(&text);
    std::string out = text != nullptr ? text : "<null>";
    MEM_FREE(text);
    return out;
}

// Read does the same for ReadString; "<null>" marks a read that gave no buffer, as the empty and
// null texts do below.
std::string Read(CStream& s)
{
    char* text = nullptr;
    s.ReadString(&text);
    std::string out = text != nullptr ? text : "<null>";
    MEM_FREE(text);
    return out;
}

TEST(Stream, RoundTripOfEveryType)
{
    // Zero, both signs and the two s32 extremes check the 4-byte encoding at its limits.
    const s32 ints[] = {0, 1, -1, 123456789, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max()};
    // -0.0 and denorm_min are compared bytewise below, since == would take -0.0 for 0.0.
    const double reals[] = {0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min()};
    // The empty text and the null pointer both read back as null; the last text is multibyte
    // UTF-8.
    const char* texts[] = {"hello", "", nullptr, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"};

    CStream out(0);
    for (s32 v : ints) out.WriteInteger(v);
    for (double v : reals) out.WriteReal(v);
    // NaN is written apart from the others because NaN never equals itself, so it is checked with
    // isnan.
    out.WriteReal(std::nan(""));
    for (const char* t : texts) out.WriteString(t);
    // The embedded NUL shows that WriteBytes copies raw bytes by count, not as a C string, and
    // gives back the count written.
    EXPECT_EQ(out.WriteBytes("\x00\xFF\x7F", 3), 3);

    // Through hex text into a second stream, then read back.
    CStream in(0);
    in.FromHexString(Hex(out).c_str());
    // The hex text covers only the bytes up to the writer's position, so the rebuilt stream's size
    // is that position and not the writer's larger block.
    EXPECT_EQ(in.GetSize(), out.GetPosition());
    for (s32 v : ints) EXPECT_EQ(in.ReadInteger(), v);
    for (double v : reals) {
        double r = in.ReadReal();
        // A bytewise match over all 8 bytes tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(&r, &v, 8), 0) << v;
    }
    EXPECT_TRUE(std::isnan(in.ReadReal()));
    EXPECT_EQ(Read(in), "hello");
    EXPECT_EQ(Read(in), "<null>");  // empty texts store length 0
    EXPECT_EQ(Read(in), "<null>");
    EXPECT_EQ(Read(in), texts[3]);
    u8 bytes[8] = {};
    // Asked for 8 bytes when 3 remain, ReadBytes copies and counts only those 3.
    EXPECT_EQ(in.ReadBytes(bytes, 8), 3);
    EXPECT_EQ(std::memcmp(bytes, "\x00\xFF\x7F", 3), 0);
    EXPECT_EQ(in.ReadBuffer(bytes, 8), 0);
}

TEST(Stream, LayoutGrowthAndHex)
{
    CStream s(0);
    s.WriteInteger(1);
    s.WriteInteger(2);
    s.WriteInteger(3);
    // Three 4-byte integers move the position to 12, while the block has already grown to 16.
    EXPECT_EQ(s.GetPosition(), 12);
    EXPECT_EQ(s.GetSize(), 16);
    // Integers are little-endian: 1 becomes 01 00 00 00, and only the 12 written bytes are shown.
    EXPECT_EQ(Hex(s), "010000000200000003000000");
    // The byte past the written data is 0, so growth zeroes the new space.
    EXPECT_EQ(s.GetData()[12], 0);

    CStream real(0);
    real.WriteReal(1.0);
    // 1.0 is the IEEE double 3FF0000000000000, written low byte first.
    EXPECT_EQ(Hex(real), "000000000000F03F");
    CStream text(0);
    text.WriteString("AB");
    // A string is a 4-byte length (2) followed by its bytes 0x41 0x42, with no terminator.
    EXPECT_EQ(Hex(text), "020000004142");

    CStream h(0);
    EXPECT_EQ(Hex(h), "<null>");
    // FromHexString accepts both lower and upper case digits.
    h.FromHexString("0a0B");
    EXPECT_EQ(h.GetSize(), 2);
    EXPECT_EQ(h.GetData()[0], 0x0A);
    EXPECT_EQ(h.GetData()[1], 0x0B);
    // Empty text leaves the stream as it was, so the size stays 2.
    h.FromHexString("");
    EXPECT_EQ(h.GetSize(), 2);
    // Shrinking keeps the block but clears what lies past the new size.
    CStream big(0);
    big.FromHexString("FFFFFFFFFFFFFFFF");
    big.FromHexString("01");
    EXPECT_EQ(big.GetSize(), 1);
    // After the shrink to 1 byte, bytes 1 and 2 read as 00 and not as the old FF, so the block was
    // cleared past the new size before the write at 3.
    big.SetPosition(3);
    big.WriteBytes("\x09", 1);
    EXPECT_EQ(Hex(big), "01000009");
    big.FromHexString("1");  // an odd digit is ignored
    EXPECT_EQ(big.GetSize(), 0);
}

TEST(Stream, ReadsAtTheEdges)
{
    CStream s(0);
    s.WriteBytes("\x34\x12", 2);
    s.SetPosition(0);
    // Only 2 bytes were written, yet the 4-byte read gives 0x1234, so the two bytes after them are
    // zero.
    EXPECT_EQ(s.ReadInteger(), 0x1234);
    EXPECT_EQ(s.GetPosition(), 4);
    // With nothing left, the read gives 0 and leaves the position at 4.
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.ReadReal(), 0.0);

    CStream str(0);
    str.WriteString("abc");
    str.SetPosition(str.GetSize());
    EXPECT_EQ(Read(str), "<null>");
    EXPECT_EQ(str.GetPosition(), str.GetSize());
    // A length that claims more than there is reads what is there.
    CStream cut(0);
    // The length claims 0x7FFFFFFF bytes but only 2 follow.
    cut.WriteInteger(0x7FFFFFFF);
    cut.WriteBytes("xy", 2);
    cut.SetPosition(0);
    char* text = nullptr;
    cut.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "xy");
    // The buffer is sized by the bytes that are there, not by the claimed length.
    EXPECT_LE(MemoryManager::GetSize(text), 8);
    MEM_FREE(text);
    cut.SetPosition(0);
    // A negative length reads as no text.
    cut.WriteInteger(-5);
    cut.SetPosition(0);
    EXPECT_EQ(Read(cut), "<null>");

    CStream seek(10);
    // Origin 2 counts from the size: 10 - 4 = 6. Origin 1 counts from the current position: 6 - 10
    // = -4. Origin 7 leaves the position as it was.
    EXPECT_EQ(seek.Seek(-4, 2), 6);
    EXPECT_EQ(seek.Seek(-10, 1), -4);
    EXPECT_EQ(seek.Seek(3, 7), -4);
    // A negative position neither reads nor writes.
    EXPECT_EQ(seek.ReadInteger(), 0);
    EXPECT_EQ(seek.WriteBytes("x", 1), 0);
    EXPECT_EQ(seek.GetSize(), 10);
    // With a negative position, the hex text is null as well.
    EXPECT_EQ(Hex(seek), "<null>");
    // Past the end, a write grows the block over a zero gap.
    seek.Seek(4, 2);
    seek.WriteBytes("\x01", 1);
    EXPECT_EQ(seek.GetSize(), 20);
    EXPECT_EQ(seek.GetData()[13], 0);
    EXPECT_EQ(seek.GetData()[14], 1);
}

TEST(Stream, CopyFrom)
{
    CStream src(0);
    for (int i = 0; i < 4; ++i) src.WriteInteger(i);
    src.SetPosition(4);

    CStream view(0);
    // With true, the view points into the source at its position 4 instead of copying, and the
    // source moves on by 8 to 12.
    EXPECT_EQ(view.CopyFrom(&src, 8, true), 8);
    EXPECT_TRUE(view.IsExternal());
    EXPECT_EQ(view.GetData(), src.GetData() + 4);
    EXPECT_EQ(src.GetPosition(), 12);
    // The view begins at the source's second integer, which is 1.
    EXPECT_EQ(view.ReadInteger(), 1);
    // Appending to a view takes a copy; the source stays as it was.
    view.SetPosition(0);
    CStream one(0);
    one.WriteInteger(9);
    one.SetPosition(0);
    // Writing into an external view first gives it its own block, so the source's byte at 4 still
    // holds 1.
    EXPECT_EQ(view.CopyFrom(&one, 4, false), 4);
    EXPECT_FALSE(view.IsExternal());
    EXPECT_EQ(src.GetData()[4], 1);
    EXPECT_EQ(Hex(view), "09000000");

    CStream append(0);
    // Of the 100 bytes asked for, only 4 remain past position 12.
    EXPECT_EQ(append.CopyFrom(&src, 100, false), 4);  // what remains
    EXPECT_EQ(src.GetPosition(), 16);
    EXPECT_EQ(Hex(append), "03000000");
    // A count of 0 copies the whole source from its start, whatever its position, and does not
    // move that position.
    EXPECT_EQ(append.CopyFrom(&src, 0, false), 16);  // the whole source
    EXPECT_EQ(src.GetPosition(), 16);
    EXPECT_EQ(Hex(append), "0300000000000000010000000200000003000000");
    // Copying a stream into itself copies nothing.
    EXPECT_EQ(append.CopyFrom(&append, 0, false), 0);
}

// Packed builds the layout ZDecompressStream reads: a 4-byte native-order u32 length, then that
// many zlib bytes. keep cuts the data short to make broken input.
std::vector<u8> Packed(const std::vector<u8>& raw, size_t keep = SIZE_MAX)
{
    // compressBound gives zlib's worst-case size, and compress shrinks length to the bytes it
    // actually used.
    uLongf length = compressBound(raw.size());
    std::vector<u8> z(length);
    compress(z.data(), &length, raw.data(), raw.size());
    u32 n = (u32)std::min<size_t>(length, keep);
    std::vector<u8> out(4 + n);
    std::memcpy(out.data(), &n, 4);
    std::memcpy(out.data() + 4, z.data(), n);
    return out;
}

TEST(Stream, Inflation)
{
    std::vector<u8> raw(100000);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = (u8)((i * i) >> 5);
    std::vector<u8> packed = Packed(raw);

    CStream src(0);
    src.WriteBytes("pre", 3);
    src.WriteBytes(packed.data(), (int)packed.size());
    src.WriteBytes("post", 4);
    // Reading starts past the 3-byte "pre".
    src.SetPosition(3);
    CStream* out = ZDecompressStream(&src);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    ASSERT_GE(out->GetSize(), (int)raw.size());
    EXPECT_EQ(std::memcmp(out->GetData(), raw.data(), raw.size()), 0);
    // The output may be larger than the data; bytes past it are zero.
    for (int i = (int)raw.size(); i < out->GetSize(); ++i) ASSERT_EQ(out->GetData()[i], 0);
    // The source stops right after the packed block, before "post".
    EXPECT_EQ(src.GetPosition(), 3 + (int)packed.size());
    CStream::Free(out);

    // Cut to 200 compressed bytes, the zlib data ends too early to inflate.
    std::vector<u8> cut = Packed(raw, 200);
    CStream broken(0);
    broken.WriteBytes(cut.data(), (int)cut.size());
    broken.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&broken), nullptr);

    CStream junk(0);
    // The length is 6 but the bytes are not zlib data, so this gives null.
    junk.WriteInteger(6);
    junk.WriteBytes("garbage", 6);
    junk.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&junk), nullptr);

    CStream empty(0);
    EXPECT_EQ(ZDecompressStream(&empty), nullptr);

    // A stream that needs a preset dictionary counts as broken.
    z_stream zs = {};
    // With a preset dictionary, zlib's inflate asks for that dictionary, and ZDecompressStream
    // gives null.
    deflateInit(&zs, 6);
    deflateSetDictionary(&zs, (const Bytef*)"dict", 4);
    u8 buf[256];
    zs.next_in = (Bytef*)"dictdict";
    zs.avail_in = 8;
    zs.next_out = buf;
    zs.avail_out = sizeof buf;
    deflate(&zs, Z_FINISH);
    // n is the number of bytes deflate wrote into buf.
    int n = (int)(sizeof buf - zs.avail_out);
    deflateEnd(&zs);
    CStream dict(0);
    dict.WriteInteger(n);
    dict.WriteBytes(buf, n);
    dict.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&dict), nullptr);
}

TEST(Stream, Descramble)
{
    // The table is a permutation, and a fixed one: game data depends on it.
    u8 table[256];
    Stream_ScrambleTable(123456, table);
    // Every byte value appearing once proves the table is a permutation.
    bool seen[256] = {};
    for (u8 b : table) seen[b] = true;
    for (bool s : seen) EXPECT_TRUE(s);
    // Fixed values pin the table's first eight entries, so any change to how the table is built is
    // caught.
    const u8 golden[8] = {25, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(std::memcmp(table, golden, 8), 0);

    const char plain[] = "show_message(\"hello\"); // script text";
    int n = (int)sizeof plain - 1;
    // The seeds include 0 and a negative number.
    for (int seed : {0, 1, 255, 123456, -7}) {
        u8 fwd[256];
        Stream_ScrambleTable(seed, fwd);
        CStream s(0);
        s.WriteBytes("HEAD", 4);
        // Each plain byte is scrambled by mapping it through the forward table.
        for (int i = 0; i < n; ++i) s.WriteBytes(&fwd[(u8)plain[i]], 1);
        // Descrambling starts at offset 4, and a count of 0 runs to the end, so "HEAD" is
        // untouched.
        s.Descramble(seed, 4, 0);
        EXPECT_EQ(std::memcmp(s.GetData(), "HEAD", 4), 0);
        EXPECT_EQ(std::memcmp(s.GetData() + 4, plain, (size_t)n), 0) << seed;
    }

    // count limits the range.
    u8 fwd[256];
    Stream_ScrambleTable(99, fwd);
    CStream part(0);
    part.WriteBytes(&fwd['a'], 1);
    part.WriteBytes(&fwd['b'], 1);
    // A count of 1 restores only the first byte; the second stays scrambled.
    part.Descramble(99, 0, 1);
    EXPECT_EQ(part.GetData()[0], 'a');
    EXPECT_EQ(part.GetData()[1], fwd['b']);
}

using StreamFiles = FileAreas;

TEST_F(StreamFiles, LoadFromFile)
{
    WriteRaw(bundle + "data.bin", "BUNDLE-bytes");
    // The stream starts with 4 bytes and position 2; loading replaces the contents but keeps the
    // position.
    CStream s(4);
    s.SetPosition(2);
    // The bundle file is found under a name that differs only in case, and the offset 7 skips
    // "BUNDLE-" to leave "bytes".
    s.LoadFromFile("Data.bin", 7);
    EXPECT_EQ(s.GetSize(), 5);
    EXPECT_EQ(s.GetPosition(), 2);
    EXPECT_EQ(std::memcmp(s.GetData(), "bytes", 5), 0);

    // A save-area file of the same name is taken before the bundle's.
    WriteRaw(save + "Data.bin", "SAVE");
    s.LoadFromFile("Data.bin", 0);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(std::memcmp(s.GetData(), "SAVE", 4), 0);
    // An offset of 10, past the end of the 4-byte file, leaves the stream empty.
    s.LoadFromFile("Data.bin", 10);
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFromFile("missing.bin", 0);
    EXPECT_EQ(s.GetSize(), 0);
    // A missing file leaves no block at all, not just an empty one.
    EXPECT_EQ(s.GetData(), nullptr);
}

}  // namespace
