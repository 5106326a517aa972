/*
 * Reads INI text into singly linked lists of sections and their keys, answers lookups, edits the
 * lists and writes them back as text. The text comes from the save area when a file of that name
 * exists there, else from the bundle; Parse consumes it and frees it. Parsed and new nodes are
 * pushed at the head of their list, so lists run in reverse file order, and Flush writes them in
 * list order. Names and values are MEM_ALLOC strings owned by their nodes.
 */
#include "Platform/IniFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"

namespace {

// Only tab, line feed, carriage return and space count as blank.
inline bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

inline bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The caller owns the block of end - begin + 1 bytes and frees it with MEM_FREE.
char* CopyRange(const char* text, int begin, int end)
{
    int n = end - begin;
    char* block = (char*)MEM_ALLOC(n + 1);
    if (n > 0) std::memcpy(block, text + begin, (size_t)n);
    return block;
}

// The first index of c in text[from, length), or -1.
int Find(const char* text, int from, int length, char c)
{
    // Returns early so memchr never gets a negative length.
    if (from >= length) return -1;
    const void* p = std::memchr(text + from, c, (size_t)(length - from));
    return p != nullptr ? (int)((const char*)p - text) : -1;
}

// Nodes come from new and their strings from the memory manager, so each is freed its own way.
void FreeKey(IniKey* k)
{
    MEM_FREE(k->key);
    MEM_FREE(k->value);
    delete k;
}

// next is read before each key is freed.
void FreeSection(IniSection* s)
{
    for (IniKey* k = s->keys; k != nullptr;) {
        IniKey* next = k->next;
        FreeKey(k);
        k = next;
    }
    MEM_FREE(s->name);
    delete s;
}

}  // namespace

IniFile::IniFile() = default;

IniFile::~IniFile()
{
    FreeAll();
    MEM_FREE(m_FileName);
    MEM_FREE(m_Text);
}

// Clearing the head lets FreeAll run again, as the destructor does.
void IniFile::FreeAll()
{
    for (IniSection* s = m_Sections; s != nullptr;) {
        IniSection* next = s->next;
        FreeSection(s);
        s = next;
    }
    m_Sections = nullptr;
}

void IniFile::CreateFromFile(const char* name, bool read)
{
    MEM_FREE(m_FileName);
    m_FileName = MEM_STRDUP(name);
    if (!LoadText()) return;
    // read only adds a log of the raw text; parsing is the same either way.
    if (read)
        DebugConsole->Output("%s file contents: %.*s\n", m_FileName, m_TextLength, m_Text);
    Parse();
}

// A null text parses as an empty one.
bool IniFile::LoadFromString(const char* text)
{
    MEM_FREE(m_Text);
    m_TextLength = text != nullptr ? (int)std::strlen(text) : 0;
    m_Text = CopyRange(text != nullptr ? text : "", 0, m_TextLength);
    Parse();
    return true;
}

bool IniFile::LoadText()
{
    MEM_FREE(m_Text);
    m_Text = nullptr;
    m_TextLength = 0;
    if (m_FileName == nullptr) return false;
    int size = 0;
    // A file in the save area takes precedence over the bundled file of the same name.
    u8* bytes = LoadSave_SaveFileExists(m_FileName) ? LoadSave_ReadSaveFile(m_FileName, &size)
                                                    : LoadSave_ReadBundleFile(m_FileName, &size);
    if (bytes == nullptr) return false;
    m_Text = (char*)bytes;
    m_TextLength = size;
    return true;
}

bool IniFile::Parse()
{
    if (m_Text == nullptr && !LoadText()) return false;
    const char* t = m_Text;
    // A UTF-8 byte order mark at the start is skipped.
    m_Position = (m_TextLength >= 3 && (u8)t[0] == 0xEF && (u8)t[1] == 0xBB && (u8)t[2] == 0xBF) ? 3 : 0;
    bool done = false;
    // Each pass reads one header and then keys until the next '[' or the end.
    while (!done) {
        IniSection* section = ReadSection();
        if (section == nullptr) break;
        // Sections are pushed onto whatever m_Sections already holds; the newest comes first, so
        // FindSection finds it before earlier ones of the same name.
        section->next = m_Sections;
        m_Sections = section;
        for (;;) {
            IniKey* key = ReadKey(&done);
            if (key != nullptr) {
                key->next = section->keys;
                section->keys = key;
                continue;
            }
            // No key: the next section, the end, or a dropped key.
            if (done || (m_Position < m_TextLength && t[m_Position] == '[')) break;
        }
    }
    // The text is freed after parsing, so a later Parse reloads it through LoadText.
    MEM_FREE(m_Text);
    m_Text = nullptr;
    return true;
}

// A comment runs from '#' or ';' to the line end; passedBreak reports a line break or a comment
// was crossed.
bool IniFile::SkipBlanks(bool* passedBreak)
{
    const char* t = m_Text;
    while (m_Position < m_TextLength) {
        char c = t[m_Position];
        if (IsBlank(c)) {
            if (c == '\n') {
                ++m_LineCount;
                if (passedBreak != nullptr) *passedBreak = true;
            }
            ++m_Position;
        } else if (c == '#' || c == ';') {
            ++m_LineCount;
            if (passedBreak != nullptr) *passedBreak = true;
            while (m_Position < m_TextLength && !IsLineEnd(t[m_Position])) ++m_Position;
        } else {
            break;
        }
    }
    return m_Position < m_TextLength;
}

IniSection* IniFile::ReadSection()
{
    if (!SkipBlanks(nullptr)) return nullptr;
    const char* t = m_Text;
    // Any text before the next '[' is skipped, keys included.
    int open = t[m_Position] == '[' ? m_Position : Find(t, m_Position, m_TextLength, '[');
    int close = open < 0 ? -1 : Find(t, open + 1, m_TextLength, ']');
    // No '[' or no ']' after it ends the whole parse.
    if (close < 0) {
        m_Position = m_TextLength;
        return nullptr;
    }
    IniSection* s = new IniSection;
    s->next = nullptr;
    s->keys = nullptr;
    // The name is taken verbatim: "[ a ]" gives " a ".
    s->name = CopyRange(t, open + 1, close);
    m_Position = close + 1;
    return s;
}

// Reads one key. Null with *done set at the end of the text; null without it
// at a '[' (the next section) or for a key that was dropped.
IniKey* IniFile::ReadKey(bool* done)
{
    const char* t = m_Text;
    if (!SkipBlanks(nullptr)) {
        *done = true;
        return nullptr;
    }
    if (t[m_Position] == '[') return nullptr;
    int eq = Find(t, m_Position, m_TextLength, '=');
    if (eq < 0) {
        // With no '=' left, nothing more can be a key, so parsing ends.
        m_Position = m_TextLength;
        *done = true;
        return nullptr;
    }
    int keyEnd = eq;
    // Trailing blanks and comment characters are trimmed from the key: "name ; =1" gives "name".
    while (keyEnd > m_Position && (IsBlank(t[keyEnd - 1]) || t[keyEnd - 1] == '#' || t[keyEnd - 1] == ';'))
        --keyEnd;
    int keyBegin = m_Position;
    m_Position = eq + 1;

    // A line break or a comment before the value drops the key.
    bool passed = false;
    // "key=" followed by a line break or a comment is dropped; Parse then carries on with the next
    // key.
    SkipBlanks(&passed);
    if (passed) return nullptr;

    int begin = m_Position, end = m_Position;
    if (m_Position < m_TextLength) {
        char quote = t[m_Position];
        // A quoted value runs to the same quote or the line end, and the rest of the line after
        // the closing quote is ignored: name="a b" ;x gives a b.
        if (quote == '"' || quote == '\'') {
            begin = end = m_Position + 1;
            while (end < m_TextLength && t[end] != quote && !IsLineEnd(t[end])) ++end;
            m_Position = end;
            if (end < m_TextLength && t[end] == quote) {
                while (m_Position < m_TextLength && !IsLineEnd(t[m_Position])) ++m_Position;
            }
        } else {
            while (end < m_TextLength && !IsLineEnd(t[end]) && t[end] != ';' && t[end] != '#') ++end;
            m_Position = end;
        }
        while (end > begin && (t[end - 1] == '\t' || t[end - 1] == ' ')) --end;
    }

    IniKey* k = new IniKey;
    k->next = nullptr;
    k->key = CopyRange(t, keyBegin, keyEnd);
    k->value = CopyRange(t, begin, end);
    return k;
}

// The first match in list order is the most recently added section of that name.
IniSection* IniFile::FindSection(const char* section) const
{
    if (section == nullptr) return nullptr;
    for (IniSection* s = m_Sections; s != nullptr; s = s->next)
        if (std::strcmp(s->name, section) == 0) return s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    for (IniKey* k = s->keys; k != nullptr; k = k->next)
        if (std::strcmp(k->key, key) == 0) return k;
    return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def) const
{
    IniKey* k = FindKey(section, key);
    return k != nullptr ? k->value : def;
}

int IniFile::ReadInt(const char* section, const char* key, int def) const
{
    IniKey* k = FindKey(section, key);
    if (k == nullptr) return def;
    // Base 10; text that is not a number gives 0, and the long is clamped into int range.
    long v = std::strtol(k->value, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value)
{
    m_Dirty = true;
    // This section is a command, never stored; the value NOW of INI_FILE_FLUSH writes the file at
    // once.
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0)
            MEM_FREE(Flush());
        return true;
    }
    if (section == nullptr || key == nullptr) return false;

    IniSection* s = FindSection(section);
    if (s == nullptr) {
        s = new IniSection;
        s->keys = nullptr;
        s->name = MEM_STRDUP(section);
        s->next = m_Sections;
        m_Sections = s;
    }
    IniKey* k = nullptr;
    for (IniKey* it = s->keys; it != nullptr; it = it->next)
        if (std::strcmp(it->key, key) == 0) {
            k = it;
            break;
        }
    if (k == nullptr) {
        k = new IniKey;
        k->key = MEM_STRDUP(key);
        k->value = nullptr;
        k->next = s->keys;
        s->keys = k;
    }
    // A null value is stored as an empty string.
    char* copy = value != nullptr ? MEM_STRDUP(value) : CopyRange("", 0, 0);
    MEM_FREE(k->value);
    k->value = copy;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return false;
    // Walking the links themselves lets the match be unlinked without tracking the previous node.
    for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->key, key) != 0) continue;
        IniKey* k = *link;
        *link = k->next;
        FreeKey(k);
        m_Dirty = true;
        return true;
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    if (section == nullptr) return false;
    for (IniSection** link = &m_Sections; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, section) != 0) continue;
        IniSection* s = *link;
        *link = s->next;
        FreeSection(s);
        m_Dirty = true;
        return true;
    }
    return false;
}

// The length is counted first: a section adds its name + 4 for "[" and "]\r\n", a key adds key +
// value + 5 for "=\"" and "\"\r\n"; section "a" with k=v needs 5 + 7 = 12 bytes.
char* IniFile::Flush()
{
    size_t length = 0;
    for (IniSection* s = m_Sections; s != nullptr; s = s->next) {
        length += std::strlen(s->name) + 4;
        for (IniKey* k = s->keys; k != nullptr; k = k->next)
            length += std::strlen(k->key) + std::strlen(k->value) + 5;
    }
    // The length is later passed as an int, so texts near INT_MAX give null.
    if (length >= (size_t)INT_MAX - 64) return nullptr;
    char* text = (char*)MEM_ALLOC(length + 1);
    char* at = text;
    auto put = [&at](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(at, s, n);
        at += n;
    };
    for (IniSection* s = m_Sections; s != nullptr; s = s->next) {
        put("[");
        put(s->name);
        put("]\r\n");
        for (IniKey* k = s->keys; k != nullptr; k = k->next) {
            put(k->key);
            put("=\"");
            put(k->value);
            put("\"\r\n");
        }
    }
    *at = '\0';
    // The file is written only when something changed and a name is set, and the dirty flag clears
    // only if the write succeeds; the caller frees the returned text either way.
    if (m_Dirty && m_FileName != nullptr && LoadSave_WriteSaveFile(m_FileName, text, (int)length))
        m_Dirty = false;
    return text;
}
