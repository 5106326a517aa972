// The application's information entries (what the phone OS keeps in the
// application's Info.plist): texts and lists of texts by key. The host
// starts with "CFBundleIdentifier", "CFBundleVersion" and
// "UISupportedInterfaceOrientations" (all four orientations); the shell and
// tests may set others. Main thread only.
#pragma once

// The text of key, or null when there is none (a list is not a text).
const char* HostInfo_String(const char* key);
// The list of key: its length (0 when missing or not a list) and its items.
int HostInfo_ArrayCount(const char* key);
const char* HostInfo_ArrayItem(const char* key, int index);

// Sets a text (null removes the key) or a list of count texts.
void HostInfo_SetString(const char* key, const char* value);
void HostInfo_SetArray(const char* key, const char* const* items, int count);
