/*
 * Saves and loads a map as one save-area file: an 80-character header derived from the device
 * identifier and the binding key, followed by Base64 of the map's JSON text. DSMap_SecureHeaderFor
 * does the derivation, and DSMap_SecureHeader applies it to this device and the current key. Both
 * save and load call DSMap_SecureHeader, so a load succeeds only when the stored header equals the
 * one computed now.
 */
#include "Support/Support_DSSecure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Base64.h"
#include "Base/Digest.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "Support/Support_JSON.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

constexpr int kHeaderLength = 80;
const char* const kNoDeviceId = "tarnwick";

// Set only by DSMap_SetSecureKey; while it is false, every DSMap_SecureKey call reads the
// environment again.
bool g_keySet = false;
DSSecureKey g_key = kDSSecureKeyDefault;

// "index,even,odd"; false when the text is not three numbers in range.
bool ParseKey(const char* text, DSSecureKey* out)
{
    long v[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        char* end;
        // Base 0 lets each part be decimal, hex with 0x or octal with a leading 0, so "9,0x10,200"
        // parses; an empty part is caught by end == p.
        v[i] = std::strtol(p, &end, 0);
        if (end == p) return false;
        p = end;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Trailing text after the third number, or any part out of range, rejects the whole key and
    // leaves out unchanged.
    if (*p != '\0' || v[0] < 0 || v[0] > 0x7FFFFFFF || v[1] < 0 || v[1] > 255 || v[2] < 0 || v[2] > 255)
        return false;
    out->index = (int)v[0];
    out->even = (u8)v[1];
    out->odd = (u8)v[2];
    return true;
}

void Digest(const char* text, size_t length, u32 out[5])
{
    SHA1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, (const u8*)text, (u32)length);
    SHA1_Result(&sha);
    std::memcpy(out, sha.digest, sizeof sha.digest);
}

}  // namespace

DSSecureKey DSMap_SecureKey()
{
    if (g_keySet) return g_key;
    DSSecureKey key;
    const char* env = std::getenv("TW_SECURE_MAP_KEY");
    if (env != nullptr && ParseKey(env, &key)) return key;
    return kDSSecureKeyDefault;
}

void DSMap_SetSecureKey(const DSSecureKey* key)
{
    g_keySet = key != nullptr;
    g_key = key != nullptr ? *key : kDSSecureKeyDefault;
}

void DSMap_SecureHeaderFor(const char* id, const DSSecureKey& key, char out[81])
{
    if (id == nullptr || id[0] == '\0') id = kNoDeviceId;
    size_t n = std::strlen(id);
    // Example: id "abcd" with index 7 reads id[3] = 'd' (100), and 100 % 4 = 0, so k = 0; 'a'
    // (0x61) XOR the even byte 0x5A is 59, giving insert "059" and bound "059abcd". A negative
    // signed char gives a negative remainder, which the next line corrects.
    int k = (signed char)id[(size_t)key.index % n] % (int)n;
    if (k < 0) k += (int)n;
    unsigned mixed = (unsigned char)id[k] ^ ((k & 1) != 0 ? key.odd : key.even);
    char insert[4];
    std::snprintf(insert, sizeof insert, "%03u", mixed);

    // The four extra bytes hold the three digits and the terminator; the last copy carries id's
    // own NUL, so the digest covers n + 4 bytes.
    char* bound = (char*)MEM_ALLOC_RAW(n + 4);
    u32 a[5] = {0, 0, 0, 0, 0};
    if (bound != nullptr) {
        std::memcpy(bound, id, (size_t)k);
        std::memcpy(bound + k, insert, 3);
        std::memcpy(bound + k + 3, id + k, n - (size_t)k + 1);
        Digest(bound, n + 4, a);
        MEM_FREE(bound);
    }
    u32 b[5];
    Digest(insert, 4, b);
    // Each pass writes 16 hex digits, an A word then a B word, plus a terminator; five passes fill
    // offsets 0 to 79 and leave the NUL at 80.
    for (int i = 0; i < 5; ++i) std::snprintf(out + 16 * i, 17, "%08x%08x", a[i], b[i]);
}

char* DSMap_SecureHeader()
{
    char* header = (char*)MEM_ALLOC_RAW(kHeaderLength + 1);
    if (header == nullptr) return nullptr;
    char* id = nullptr;
    Device_GetUniqueId(&id);
    DSMap_SecureHeaderFor(id, DSMap_SecureKey(), header);
    MEM_FREE(id);
    return header;
}

bool DSMap_SecureSave(int map, const char* name)
{
    if (name == nullptr) return false;
    char* header = DSMap_SecureHeader();
    char* json = nullptr;
    if (!DSMap_ToJSONText(map, &json)) json = MEM_STRDUP("{ }");
    bool ok = false;
    if (header != nullptr && json != nullptr) {
        size_t length = std::strlen(json) + 1;  // the NUL is encoded too
        // Example: "{ }" with its NUL is 4 bytes, encoded as 4 * 2 = 8 characters, so 88 bytes are
        // written; the block's final byte is not part of the file.
        size_t encoded = 4 * ((length + 2) / 3);
        char* file = (char*)MEM_ALLOC_RAW(kHeaderLength + encoded + 1);
        if (file != nullptr) {
            std::memcpy(file, header, kHeaderLength);
            Base64_Encode((const u8*)json, (u32)length, file + kHeaderLength);
            ok = LoadSave_WriteSaveFile(name, file, (int)(kHeaderLength + encoded));
            MEM_FREE(file);
        }
    }
    MEM_FREE(json);
    MEM_FREE(header);
    return ok;
}

int DSMap_SecureLoad(const char* name)
{
    if (name == nullptr) return -1;
    int size = 0;
    u8* file = LoadSave_ReadSaveFile(name, &size);
    if (file == nullptr) return -1;
    int handle = -1;
    char* header = DSMap_SecureHeader();
    // The stored header must match this device and key byte for byte; a shorter file or a mismatch
    // returns -1 without decoding.
    if (header != nullptr && size >= kHeaderLength && std::memcmp(file, header, kHeaderLength) == 0) {
        int bodyLength = size - kHeaderLength;
        // The body as a terminated text, then decoded with a terminator.
        char* body = (char*)MEM_ALLOC_RAW(bodyLength + 1);
        // At most three bytes per four characters, plus one spare group and a terminator; an
        // 8-character body gets 3 * 3 + 1 = 10 bytes.
        int capacity = 3 * (bodyLength / 4 + 1) + 1;
        u8* json = (u8*)MEM_ALLOC_RAW(capacity);
        if (body != nullptr && json != nullptr) {
            std::memcpy(body, file + kHeaderLength, (size_t)bodyLength);
            body[bodyLength] = '\0';
            Base64_Decode(body, capacity, json, true);
            handle = JSON_DecodeToMap((const char*)json);
        }
        MEM_FREE(json);
        MEM_FREE(body);
    }
    MEM_FREE(header);
    MEM_FREE(file);
    return handle;
}
