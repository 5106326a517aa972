// The hashing family: Base64 of texts, and MD5 and SHA-1 digests of texts
// (as UTF-8 bytes or as 16-bit characters, low byte first) and of files.
// Each takes exactly one string; any other call gives "" and reports
// nothing.
#include <cstdio>
#include <cstring>

#include "Base/Base64.h"
#include "Base/Digest.h"
#include "Base/MemoryManager.h"
#include "Base/UTF8.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/LoadSave.h"

namespace {

// Bytes fed to a digest at a time.
constexpr size_t kPiece = 65536;

// The one string argument's text ("" for a string without text), or null
// for any other call.
const char* TextArg(int argc, const VMValue* args)
{
    if (argc != 1 || args[0].Kind() != VALUE_STRING) return nullptr;
    return args[0].str != nullptr ? args[0].str : "";
}

// A digest over bytes fed in pieces (its update takes 32-bit lengths).
struct Digest {
    virtual ~Digest() = default;
    virtual void Update(const u8* data, u32 length) = 0;
    virtual void Text(VMValue* result) = 0;
    void Feed(const u8* data, size_t length)
    {
        while (length > 0) {
            u32 n = (u32)(length < kPiece ? length : kPiece);
            Update(data, n);
            data += n;
            length -= n;
        }
    }
};

struct MD5Digest : Digest {
    MD5Context ctx;
    MD5Digest() { MD5_Init(&ctx); }
    void Update(const u8* data, u32 length) override { MD5_Update(&ctx, data, length); }
    void Text(VMValue* result) override
    {
        char text[33];
        MD5_Final(&ctx);
        MD5_DigestText(&ctx, text);
        Platform_SetText(result, text);
    }
};

struct SHA1Digest : Digest {
    SHA1Context ctx;
    SHA1Digest() { SHA1_Reset(&ctx); }
    void Update(const u8* data, u32 length) override { SHA1_Input(&ctx, data, length); }
    void Text(VMValue* result) override
    {
        char text[41];
        if (!SHA1_Result(&ctx)) return Platform_SetText(result, "");
        SHA1_DigestText(&ctx, text);
        Platform_SetText(result, text);
    }
};

void DigestUTF8(Digest&& digest, VMValue* result, int argc, const VMValue* args)
{
    const char* text = TextArg(argc, args);
    if (text == nullptr) return Platform_SetText(result, "");
    digest.Feed((const u8*)text, std::strlen(text));
    digest.Text(result);
}

// Each character as one 16-bit unit, low byte first.
void DigestUnicode(Digest&& digest, VMValue* result, int argc, const VMValue* args)
{
    const char* text = TextArg(argc, args);
    if (text == nullptr) return Platform_SetText(result, "");
    u8 units[1024];
    size_t used = 0;
    while (*text != '\0') {
        u16 c = UTF8_GetChar(&text);
        if (c == 0) break;  // a sequence cut short ends the text
        units[used++] = (u8)(c & 0xFF);
        units[used++] = (u8)(c >> 8);
        if (used == sizeof units) {
            digest.Feed(units, used);
            used = 0;
        }
    }
    digest.Feed(units, used);
    digest.Text(result);
}

// Feeds the whole file at path; false when it cannot be read to its end.
bool FeedFile(Digest& digest, const char* path)
{
    std::FILE* f = path[0] != '\0' ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return false;
    u8 piece[16384];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) digest.Feed(piece, n);
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// The digest of the named file: the save area's, else the bundle's; "" when
// it is in neither or cannot be read. A name whose path does not fit a path
// buffer names no file.
void DigestFile(Digest&& digest, VMValue* result, int argc, const VMValue* args)
{
    Platform_SetText(result, "");
    const char* name = TextArg(argc, args);
    if (name == nullptr || name[0] == '\0') return;
    char path[kLoadSavePathMax];
    if (LoadSave_SaveFileExists(name)) LoadSave_SaveFileName(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name)) LoadSave_BundleFileName(path, sizeof path, name);
    else return;
    if (FeedFile(digest, path)) digest.Text(result);
}

PLATFORM_BUILTIN(F_Base64Encode)
{
    const char* text = TextArg(argc, args);
    if (text == nullptr) return Platform_SetText(result, "");
    size_t length = std::strlen(text);
    if (length > UINT32_MAX / 2) return Platform_SetText(result, "");
    char* out = (char*)MEM_ALLOC((length + 2) / 3 * 4 + 1);
    Base64_Encode((const u8*)text, (u32)length, out);
    Platform_SetText(result, out);
    MEM_FREE(out);
}

// The decoded bytes up to the first zero byte.
PLATFORM_BUILTIN(F_Base64Decode)
{
    const char* text = TextArg(argc, args);
    if (text == nullptr) return Platform_SetText(result, "");
    size_t capacity = std::strlen(text) * 3 / 4 + 4;
    if (capacity > INT32_MAX) return Platform_SetText(result, "");
    u8* out = (u8*)MEM_ALLOC(capacity);
    Base64_Decode(text, (int)capacity, out, true);
    Platform_SetText(result, (const char*)out);
    MEM_FREE(out);
}

PLATFORM_BUILTIN(F_MD5StringUnicode)
{
    DigestUnicode(MD5Digest(), result, argc, args);
}

PLATFORM_BUILTIN(F_MD5StringUTF8)
{
    DigestUTF8(MD5Digest(), result, argc, args);
}

PLATFORM_BUILTIN(F_MD5File)
{
    DigestFile(MD5Digest(), result, argc, args);
}

PLATFORM_BUILTIN(F_SHA1StringUnicode)
{
    DigestUnicode(SHA1Digest(), result, argc, args);
}

PLATFORM_BUILTIN(F_SHA1StringUTF8)
{
    DigestUTF8(SHA1Digest(), result, argc, args);
}

PLATFORM_BUILTIN(F_SHA1File)
{
    DigestFile(SHA1Digest(), result, argc, args);
}

const BuiltinRegistration kHashFunctions[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_MD5StringUnicode, 1},
    {"md5_string_utf8", F_MD5StringUTF8, 1},
    {"md5_file", F_MD5File, 1},
    {"sha1_string_unicode", F_SHA1StringUnicode, 1},
    {"sha1_string_utf8", F_SHA1StringUTF8, 1},
    {"sha1_file", F_SHA1File, 1},
};

}  // namespace

void Vexa_RegisterHashFunctions()
{
    Builtin_RegisterAll(kHashFunctions);
}
