// MD5 and SHA-1 against the published test vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Digest.h"

namespace {

// Feeds data to MD5_Update in chunks of piece bytes, finishes the digest and returns it as hex
// text. The default piece of 0 means one call with the whole input.
std::string Md5(const std::string& data, size_t piece = 0)
{
    MD5Context ctx;
    MD5_Init(&ctx);
    // data.size()+1 is past every index, so the loop runs once with the whole text. For "" it does
    // not run at all, so the empty vector checks MD5_Final with no input.
    if (piece == 0) piece = data.size() + 1;
    // The last chunk is cut to what is left: the 26-letter vector with piece 3 goes in as eight
    // chunks of 3 and one of 2.
    for (size_t i = 0; i < data.size(); i += piece)
        MD5_Update(&ctx, (const u8*)data.data() + i, (u32)std::min(piece, data.size() - i));
    MD5_Final(&ctx);
    // 32 hex digits plus the terminator.
    char text[33];
    MD5_DigestText(&ctx, text);
    return text;
}

// The same chunking as Md5, but repeat feeds the whole input that many times into one context.
// SHA1_Result must report success on every call made here.
std::string Sha1(const std::string& data, size_t piece = 0, int repeat = 1)
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    if (piece == 0) piece = data.size() + 1;
    for (int r = 0; r < repeat; ++r)
        for (size_t i = 0; i < data.size(); i += piece)
            SHA1_Input(&ctx, (const u8*)data.data() + i, (u32)std::min(piece, data.size() - i));
    EXPECT_TRUE(SHA1_Result(&ctx));
    // 40 hex digits plus the terminator.
    char text[41];
    SHA1_DigestText(&ctx, text);
    return text;
}

TEST(Digest, MD5TestSuite)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors) {
        EXPECT_EQ(Md5(input), digest) << input;
        // Any split of the input gives the same digest.
        for (size_t piece : {1, 3, 63, 64, 65}) EXPECT_EQ(Md5(input, piece), digest) << input << piece;
    }
}

TEST(Digest, SHA1TestSuite)
{
    EXPECT_EQ(Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Sha1(two), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes in 4096-byte chunks: 244 full chunks, then 1,000,000 − 999,424 = 576 bytes
    // in the last call.
    EXPECT_EQ(Sha1(std::string(1000000, 'a'), 4096), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // 64 bytes fed 10 times, so 640 bytes in all.
    EXPECT_EQ(Sha1("0123456701234567012345670123456701234567012345670123456701234567", 0, 10),
              "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(Sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The input is 56 bytes. Piece 56 is one call, 55 leaves a single byte for a second call, and
    // 64 is larger than the input.
    for (size_t piece : {1, 7, 55, 56, 64}) EXPECT_EQ(Sha1(two, piece), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

// Once a result is taken, asking again gives the same digest. Any further input marks the context
// corrupted, and from then on SHA1_Result returns false.
TEST(Digest, SHA1ResultOnceThenCorrupted)
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, (const u8*)"abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    u32 first[5];
    std::memcpy(first, ctx.digest, sizeof first);
    ASSERT_TRUE(SHA1_Result(&ctx));
    EXPECT_EQ(std::memcmp(first, ctx.digest, sizeof first), 0);
    SHA1_Input(&ctx, (const u8*)"d", 1);
    EXPECT_TRUE(ctx.corrupted);
    EXPECT_FALSE(SHA1_Result(&ctx));

    // A bit length past 64 bits corrupts the context.
    SHA1_Reset(&ctx);
    // The bit count is set to 2^64 − 8, so one more byte (8 bits) takes it past 64 bits.
    ctx.lengthLow = 0xFFFFFFF8;
    ctx.lengthHigh = 0xFFFFFFFF;
    SHA1_Input(&ctx, (const u8*)"x", 1);
    EXPECT_FALSE(SHA1_Result(&ctx));
}

TEST(Digest, FilePositionLowWord)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("hello world", f);
    std::fpos_t pos;
    std::fgetpos(f, &pos);
    // Eleven bytes written from the start of a fresh file leave the position at 11.
    EXPECT_EQ(File_PosToInt(&pos), 11);
    std::fclose(f);
}

}  // namespace
