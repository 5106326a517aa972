// Helpers of the extension tests: games with EXTN chunks, packed from a
// manifest or written record by record, loaded through both walks; classes
// registered in-process that record what they receive; the option lookup
// of the extension objects over a map.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Game/Room_Change.h"
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Objects.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "host/HostClasses.h"
#include "pack/PackWriter.h"
#include "support/PackTest.h"
#include "support/VMHarness.h"

namespace exttest {

// ---- EXTN chunks written as given ---------------------------------------------------

// A function of id declaring count arguments (-1: any) of kinds (1 string,
// 2 real).
inline twpack::ExtensionFunction Fn(const std::string& name, int id, int count, std::vector<int> kinds = {})
{
    twpack::ExtensionFunction f;
    f.name = name;
    f.id = id;
    f.anyArgs = count < 0;
    f.args = std::move(kinds);
    f.args.resize(count < 0 ? 0 : (size_t)count, 2);
    return f;
}

inline twpack::ExtensionFile FileOf(const std::string& name, int kind, const std::string& init,
                                    const std::vector<twpack::ExtensionFunction>& functions)
{
    twpack::ExtensionFile f;
    f.name = name;
    f.kind = kind;
    f.init = init;
    f.functions = functions;
    return f;
}

inline twpack::ExtensionPackage Pkg(const std::string& tag, const std::string& name, const std::string& cls,
                                    const std::vector<twpack::ExtensionFile>& files)
{
    twpack::ExtensionPackage p;
    p.tag = tag;
    p.name = name;
    p.className = cls;
    p.files = files;
    return p;
}

// A game file of an EXTN chunk holding packages as given (ids unchecked) and
// a STRG with its texts.
inline std::vector<uint8_t> ExtensionFile(const std::vector<twpack::ExtensionPackage>& packages)
{
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("EXTN");
    twpack::Pack_WriteExtensions(w, packages);
    w.EndChunk();
    w.FinishWithTexts();
    return w.Bytes();
}

// ---- Classes that record what they receive ----------------------------------------------

// "object selector args..." per call, in order.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A create whose objects are their class's name ("alpha"): self names the
// object in the calls recorded.
#define EXT_NAMED(text) \
    []() -> void* {     \
        static char name[] = text; \
        return name;    \
    }

// Records "<object> <selector> <args by code>" (object "-" for a null self)
// and answers the text "answer" ('*', '@') or 7.
inline void RecordCall(void* self, const char* selector, const char* types, const TwExtValue* args, int argc,
                       TwExtValue* ret)
{
    std::string line = std::string(self != nullptr ? (const char*)self : "-") + " " + selector;
    for (int i = 0; i < argc; ++i) {
        char code = types[i + 1];
        line += " ";
        if (code == '*' || code == '@') line += args[i].s == nullptr ? "(null)" : "\"" + std::string(args[i].s) + "\"";
        else if (code == 'd' || code == 'f') {
            char number[32];
            std::snprintf(number, sizeof number, "%g", code == 'd' ? args[i].d : (double)args[i].f);
            line += number;
        }
        else if (code == 'I') line += std::to_string(args[i].u);
        else line += std::to_string(args[i].i);
    }
    Calls().push_back(line);
    switch (types[0]) {
    case '*':
    case '@': ret->s = "answer"; break;
    case 'd': ret->d = 7; break;
    case 'f': ret->f = 7; break;
    default: ret->i = 7; break;
    }
}

// The calls recorded, joined by '|', and forgotten.
inline std::string TakeCalls()
{
    std::string text;
    for (const std::string& c : Calls()) text += (text.empty() ? "" : "|") + c;
    Calls().clear();
    return text;
}

// A method (TwExtMethod) recording its calls.
#define EXT_RECORDER(selector, types)                                                 \
    TwExtMethod                                                                       \
    {                                                                                 \
        selector, types, [](void* self, const TwExtValue* args, int argc, TwExtValue* ret) { \
            exttest::RecordCall(self, selector, types, args, argc, ret);              \
        }                                                                             \
    }

// ---- Options for the extension objects --------------------------------------------------

inline std::map<std::string, std::string>& Options()
{
    static std::map<std::string, std::string> options;
    return options;
}

inline char* LookupOption(const char* key)
{
    auto it = Options().find(key);
    return it != Options().end() ? MEM_STRDUP(it->second.c_str()) : nullptr;
}

// Sets the count and the class names in order.
inline void Configure(const std::vector<std::string>& classes)
{
    Options().clear();
    Options()["VXNumExtensionClasses"] = std::to_string(classes.size());
    for (size_t i = 0; i < classes.size(); ++i) Options()["VXExtensionClass" + std::to_string(i)] = classes[i];
}

// ---- The fixture ------------------------------------------------------------------------------

class ExtensionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VMHarness::Start();
        VMHarness::RegisterPrint();
        GameFile_Reset();
        Extension_Reset();
        HostClasses_Reset();
        Error_Reset();
        NewRoomCode = -1;
        Calls().clear();
        Options().clear();
        testing::internal::CaptureStdout();
        InitTWLFunctions();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        Extension_Reset();
        HostClasses_Reset();
        Script_Reset();
        GameFile_Reset();
        Error_Reset();
        NewRoomCode = -1;
    }

    // Runs both walks over bytes, then prepares the extensions and the
    // scripts; the console. *loaded (may be null) is the second walk's answer.
    static std::string Load(const std::vector<uint8_t>& bytes, bool* loaded = nullptr)
    {
        u8* data = (u8*)MEM_ALLOC(bytes.size() + 1);
        std::memcpy(data, bytes.data(), bytes.size());
        testing::internal::CaptureStdout();
        Code_Load(data, (u32)bytes.size());
        bool ok = LoadGameData();
        if (ok) {
            Extension_Prepare();
            Script_Prepare();
        }
        std::string log = testing::internal::GetCapturedStdout();
        if (loaded != nullptr) *loaded = ok;
        return log;
    }
    static std::string LoadManifest(const std::string& json,
                                    twpack::CodeMode mode = twpack::CodeMode::Source)
    {
        twpack::PackOutput out = PackOrFail(json, mode);
        return Load(out.data);
    }

    // The extension objects of the configured classes; the console.
    static std::string Setup(const std::vector<std::string>& classes)
    {
        Configure(classes);
        testing::internal::CaptureStdout();
        Extension_SetupObjects(LookupOption, nullptr);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace exttest
