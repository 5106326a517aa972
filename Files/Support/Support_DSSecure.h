// The secure map file: a map stored so that only the same device reads it
// back. The header binds the file to the device; it is not encryption.
//
// File layout:
//   0   80 bytes  header: ten groups of eight lower-case hex digits
//   80  to end    Base64 (standard alphabet, '=' padding, no line breaks) of
//                 the map's JSON text and its terminating NUL
//
// Header: with the device identifier id of n characters (Device_GetUniqueId;
// "tarnwick" when the platform has none), the binding key (index, even,
// odd):
//   k      = (signed char)id[index mod n], reduced modulo n into 0..n-1;
//   insert = "%03d" of (unsigned char)id[k] XOR (k odd ? odd : even);
//   bound  = id[0..k) + insert + id[k..n);
//   A      = SHA-1 of bound and its NUL, B = SHA-1 of insert and its NUL;
//   header = "%08x" of A0 B0 A1 B1 A2 B2 A3 B3 A4 B4 (the digest words).
#pragma once

#include "Base/Types.h"

// The binding key of the header. Changing it makes every file saved under
// the old key unreadable.
struct DSSecureKey {
    int index;
    u8 even;
    u8 odd;
};
constexpr DSSecureKey kDSSecureKeyDefault = {7, 0x5A, 0xC3};

// The key in use: the one set here, else the environment variable
// TW_SECURE_MAP_KEY ("index,even,odd", each as strtol reads it with base 0;
// index 0 or more, the others 0..255), else kDSSecureKeyDefault.
DSSecureKey DSMap_SecureKey();
// Sets the key; null goes back to the environment or the default.
void DSMap_SetSecureKey(const DSSecureKey* key);

// The 80 header characters of this device and a terminator, in a new
// managed 81-byte block.
char* DSMap_SecureHeader();
// The header of an identifier into out (81 bytes).
void DSMap_SecureHeaderFor(const char* id, const DSSecureKey& key, char out[81]);

// Writes the file of the map of a handle to the save area (a handle naming
// no map writes an empty object). False when the file could not be written.
bool DSMap_SecureSave(int map, const char* name);
// The handle of a new map read from the save-area file; -1 when the file is
// missing, shorter than the header, made for another device or key, or its
// body does not decode to a JSON object.
int DSMap_SecureLoad(const char* name);
