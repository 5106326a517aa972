// An INI document in memory: parsed from a string, from the save area or from
// the bundle, queried by section and key, changed, and written back to the
// save area as text. Main thread only.
//
// Sections and keys sit in singly linked lists with the newest first, both
// when parsing and when writing, so a document read from text holds its
// sections, and the keys of each, in the reverse of the text's order. Names
// compare byte-wise (case-sensitive). Every text is a managed block owned by
// the document.
//
// Text form written by Flush: per section "[" name "]" CR LF, then per key
// key "=" '"' value '"' CR LF. When reading: blanks are TAB, LF, CR and
// space; '#' and ';' start a comment that runs to the next CR or LF; values
// may be quoted with '"' or '\''.
#pragma once

struct IniKey {
    IniKey* next;
    char* key;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name;
};

class IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Names the document and parses the file of that name: from the save
    // area when it is there, else from the bundle; neither leaves it empty.
    // With read set, the loaded text is printed on the debug console first.
    void CreateFromFile(const char* name, bool read);
    // Parses a copy of text (null counts as empty). Always true.
    bool LoadFromString(const char* text);

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;
    // The value, or def when the section or key is missing.
    const char* ReadString(const char* section, const char* key, const char* def) const;
    // The value as a decimal integer (leading blanks and sign allowed, parsing
    // stops at the first non-digit, saturating at the int range), or def.
    int ReadInt(const char* section, const char* key, int def) const;

    // Sets a value (null stores the empty text), making the section and the
    // key when missing. Marks the document dirty even when refused (null
    // section or key). Section "SYSTEM_COMMAND" is a command channel: key
    // "INI_FILE_FLUSH" with value "NOW" flushes the document at once; nothing
    // is ever stored under it.
    bool WriteString(const char* section, const char* key, const char* value);
    // Remove and free; mark dirty. False (dirty unchanged) when missing.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Builds the document's text and returns it as a new block the caller
    // frees. When dirty and named, also writes it to the save area under the
    // name; dirty is cleared when that write succeeded.
    char* Flush();

    const char* FileName() const { return m_FileName; }
    IniSection* Sections() const { return m_Sections; }
    bool IsDirty() const { return m_Dirty; }

private:
    bool Parse();
    bool LoadText();
    bool SkipBlanks(bool* passedBreak);
    IniSection* ReadSection();
    IniKey* ReadKey(bool* done);
    void FreeAll();

    char* m_FileName = nullptr;  // null for a document made from a string
    int m_TextLength = 0;
    IniSection* m_Sections = nullptr;
    int m_Position = 0;
    char* m_Text = nullptr;  // held only while parsing
    int m_LineCount = 0;     // lines and comments passed while parsing
    bool m_Dirty = false;
};
