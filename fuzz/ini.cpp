// INI texts: parsed, every section and key looked up by name, a key changed
// and one removed, the document written out and that text parsed again.
#include "FuzzSupport.h"

#include "Base/MemoryManager.h"
#include "Platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    char* text = fuzz::TextCopy(data, size);
    IniFile ini;
    ini.LoadFromString(text);
    int sections = 0, keys = 0;
    for (IniSection* s = ini.Sections(); s != nullptr; s = s->next) {
        ++sections;
        for (IniKey* k = s->keys; k != nullptr; k = k->next) {
            ++keys;
            // A name given to two sections finds the first of them.
            if (ini.FindSection(s->name) == s)
                fuzz::Require(ini.FindKey(s->name, k->key) != nullptr, "a parsed key is not found by its name");
            ini.ReadInt(s->name, k->key, 0);
        }
    }
    if (IniSection* s = ini.Sections()) {
        ini.WriteString(s->name, "fuzz", "a \"value\"");
        if (s->keys != nullptr && s->keys->key != nullptr) ini.DeleteKey(s->name, s->keys->key);
    }
    char* flushed = ini.Flush();
    IniFile back;
    back.LoadFromString(flushed);
    char* again = back.Flush();
    MEM_FREE(again);
    MEM_FREE(flushed);
    MEM_FREE(text);
    (void)sections;
    (void)keys;
    return 0;
}
