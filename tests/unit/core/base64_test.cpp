// Base64 against the RFC 4648 vectors, and the decoder's stops and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Base64.h"

namespace {

std::string Encode(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    Base64_Encode((const u8*)bytes.data(), (u32)bytes.size(), out.data());
    EXPECT_EQ(out.back(), '\0');  // the terminator fills the last byte exactly
    out.pop_back();
    return out;
}

// Decodes into a block of capacity bytes that starts filled with 0xEE, and
// returns the whole block.
std::string Decode(const char* text, int capacity, bool terminate)
{
    std::string out((size_t)capacity, '\xEE');
    Base64_Decode(text, capacity, (u8*)out.data(), terminate);
    return out;
}

TEST(Base64, EncodesTheStandardVectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) EXPECT_EQ(Encode(plain), coded) << plain;
    // Every byte value and both extra characters of the alphabet.
    EXPECT_EQ(Encode(std::string("\xFB\xFF\xBF\x00", 4)), "+/+/AA==");
}

TEST(Base64, DecodesUpToTheFirstStop)
{
    struct Case {
        const char* text;
        std::string bytes;  // what is written before the block's untouched rest
    };
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"Zm9=", "fo"},          // three characters and '=' give two bytes
        {"Zm9vYmE", "fooba"},    // a cut group without padding
        {"Zg xx", "f"},          // stops at a space
        {"Z", ""},               // a lone character gives nothing
        {"Zm9v!Zm9v", "foo"},    // stops at a character outside the alphabet
        {"+/+/", "\xFB\xFF\xBF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out = Decode(c.text, 16, true);
        EXPECT_EQ(out.substr(0, c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(out[c.bytes.size()], '\0') << c.text;
        EXPECT_EQ(out[c.bytes.size() + 1], '\xEE') << c.text;
    }
    // Without terminate nothing follows the bytes.
    EXPECT_EQ(Decode("Zm8=", 4, false), "fo\xEE\xEE");
    EXPECT_EQ(Decode(nullptr, 4, true), std::string("\0\xEE\xEE\xEE", 4));
}

TEST(Base64, WritesAtMostCapacityMinusOneBytes)
{
    EXPECT_EQ(Decode("Zm9vYmFy", 2, false), "f\xEE");
    EXPECT_EQ(Decode("Zm9vYmFy", 2, true), std::string("f\0", 2));
    EXPECT_EQ(Decode("Zm9vYmFy", 5, true), std::string("foob\0", 5));
    EXPECT_EQ(Decode("Zm9vYmFy", 1, true), std::string("\0", 1));
    Base64_Decode("Zm9v", 0, nullptr, true);  // nothing to write into
}

}  // namespace
