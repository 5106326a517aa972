// The EXTN chunk: packages as packed, preparation's tables and the maker's
// package, the lookups by name and id, ids the tables cannot hold, and
// malformed chunks.
#include "ExtensionTest.h"

#include "Code/Builtin.h"
#include "Code/VMOpcodes.h"

using namespace exttest;

namespace {

const CExtensionFunction* FunctionAt(int id)
{
    const auto& table = g_Extension.functionById;
    return id >= 0 && (size_t)id < table.size() ? table[(size_t)id] : nullptr;
}

TEST_F(ExtensionTest, PackagesReadAsPacked)
{
    LoadManifest(R"({
      "scripts": {"scr_final": "exit;"},
      "extensions": {
        "First": {"class": "FirstClass", "tag": "t1", "files": [
          {"name": "a.ext", "init": "fn_any", "final": "scr_final", "functions": {
            "fn_any": {"args": "any"},
            "fn_typed": {"external": "Typed", "args": ["string", "real"], "returns": "string", "id": 9}}},
          {"name": "b.dll", "kind": "library", "functions": {"fn_lib": {"args": ["real"]}}},
          {"name": "c.gml", "kind": "script", "functions": {"fn_script": {}}}]}
      },
      "rooms": {"rm": {}}
    })");
    ASSERT_EQ(g_Extension.packages.size(), 1u);
    const CExtensionPackage& p = *g_Extension.packages[0];
    EXPECT_EQ(p.name, "First");
    EXPECT_EQ(p.tag, "t1");
    EXPECT_EQ(p.className, "FirstClass");
    ASSERT_EQ(p.files.size(), 3u);
    const CExtensionFile& a = *p.files[0];
    EXPECT_EQ(a.fileName, "a.ext");
    EXPECT_EQ(a.kind, EXTENSION_FILE_NATIVE);
    EXPECT_EQ(a.initName, "fn_any");
    EXPECT_EQ(a.finalName, "scr_final");
    EXPECT_EQ(p.files[1]->kind, EXTENSION_FILE_LIBRARY);
    EXPECT_EQ(p.files[2]->kind, EXTENSION_FILE_SCRIPT);

    // Ids not given take the lowest free ones in order: 0, 1, 2.
    const CExtensionFunction* any = p.FindFunction("fn_any", true);
    const CExtensionFunction* typed = p.FindFunction("fn_typed", true);
    ASSERT_NE(any, nullptr);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(any->id, 0);
    EXPECT_EQ(any->argCount, -1);
    EXPECT_EQ(any->externalName, "fn_any");
    EXPECT_EQ(typed->id, 9);
    EXPECT_EQ(typed->externalName, "Typed");
    EXPECT_EQ(typed->argCount, 2);
    EXPECT_EQ(typed->ArgKind(0), EXTENSION_KIND_STRING);
    EXPECT_EQ(typed->ArgKind(1), EXTENSION_KIND_REAL);
    EXPECT_EQ(typed->returnKind, EXTENSION_KIND_STRING);
    EXPECT_EQ(typed->package, &p);

    // The tables run to the highest id; only native functions are bound.
    EXPECT_EQ(g_Extension.highestId, 9);
    ASSERT_EQ(g_Extension.callKinds.size(), 10u);
    EXPECT_EQ(FunctionAt(9), typed);
    EXPECT_EQ(FunctionAt(5), nullptr);
    EXPECT_EQ(g_Extension.callKinds[0], EXTENSION_CALL_PLATFORM);
    EXPECT_EQ(g_Extension.callKinds[9], EXTENSION_CALL_PLATFORM);
    EXPECT_EQ(g_Extension.callKinds[1], EXTENSION_CALL_LIBRARY);  // fn_lib
    EXPECT_EQ(g_Extension.nativeIndex[1], -1);                    // DLL_Define refuses
    EXPECT_EQ(g_Extension.callKinds[2], EXTENSION_CALL_LIBRARY);  // fn_script, unbound

    // The compiler's and the interpreter's view.
    int id = -1;
    EXPECT_TRUE(Builtin_Find("fn_typed", &id));
    EXPECT_EQ(id, FUNCTION_EXTENSION_BASE + 9);
    EXPECT_EQ(Builtin_GetArgCount(FUNCTION_EXTENSION_BASE + 9), 2);
    EXPECT_EQ(Builtin_GetArgCount(FUNCTION_EXTENSION_BASE + 0), -1);
    EXPECT_EQ(Builtin_GetArgCount(FUNCTION_EXTENSION_BASE + 5), -100);
    // A script of the same name comes first.
    EXPECT_TRUE(Builtin_Find("scr_final", &id));
    EXPECT_LT(id, FUNCTION_EXTENSION_BASE);
}

TEST_F(ExtensionTest, TheMakersPackageIsDropped)
{
    bool loaded = false;
    Load(ExtensionFile({
             Pkg("VexaGames", "Maker", "MakerClass", {FileOf("m.ext", 4, "", {Fn("maker_fn", 3, 0)})}),
             Pkg("", "Mine", "MyClass", {FileOf("x.ext", 4, "", {Fn("mine_fn", 1, 0)})}),
         }),
         &loaded);
    ASSERT_TRUE(loaded);
    // Code patched at load time (FUNC, before preparation) still finds it.
    EXPECT_EQ(g_Extension.packages[0], nullptr);
    ASSERT_NE(g_Extension.packages[1], nullptr);
    EXPECT_EQ(g_Extension.packages[1]->tag, "");  // a missing tag is no maker's tag
    EXPECT_EQ(Extension_FindFunction("maker_fn"), -1);
    EXPECT_EQ(Extension_FindFunction("mine_fn"), 1);
    EXPECT_EQ(g_Extension.highestId, 1);
    // Its id is beyond the tables now: the call is refused, result untouched.
    VMValue result{};
    result.real = 42;
    EXPECT_FALSE(Extension_Call(3, 0, nullptr, &result));
    EXPECT_EQ(result.real, 42);
}

TEST_F(ExtensionTest, LookupsFollowPackageOrder)
{
    Load(ExtensionFile({
        Pkg("", "A", "", {FileOf("a.ext", 4, "", {Fn("", 7, 0), Fn("shared", 2, 1), Fn("loose", 4, -1)})}),
        Pkg("", "B", "", {FileOf("b.ext", 4, "", {Fn("shared", 3, 2), Fn("loose2", 4, 3)})}),
        Pkg("", "C", "", {FileOf("c.ext", 4, "", {Fn("late", 5, -1)})}),
    }));
    // The earlier package wins a name; a function without a name is never
    // found.
    EXPECT_EQ(Extension_FindFunction("shared"), 2);
    EXPECT_EQ(Extension_FindFunction(""), -1);
    EXPECT_EQ(Extension_FindFunction("nothing"), -1);
    // By id: the first package's function declaring any count lets a later
    // package answer; -1 when none does.
    EXPECT_EQ(Extension_GetArgCount(4), 3);
    EXPECT_EQ(Extension_GetArgCount(5), -1);
    EXPECT_EQ(Extension_GetArgCount(2), 1);
    EXPECT_EQ(Extension_GetArgCount(6), -100);
    EXPECT_EQ(Extension_GetArgCount(-1), -100);
}

TEST_F(ExtensionTest, EdgesOfCountsAndIds)
{
    // No packages: one entry in each table.
    Load(ExtensionFile({}));
    EXPECT_TRUE(g_Extension.packages.empty());
    EXPECT_EQ(g_Extension.highestId, 0);
    EXPECT_EQ(g_Extension.callKinds.size(), 1u);

    // Twenty declared kinds keep sixteen; ids the tables cannot hold are
    // logged and never found; empty slots and records stay.
    std::vector<int> twenty(20, 2);
    twenty[15] = 1;
    twenty[16] = 1;
    std::string log = Load(ExtensionFile({
        Pkg("", "P", "", {FileOf("p.ext", 4, "", {Fn("wide", 2, 20, twenty), Fn("negative", -5, 0), Fn("huge", 70000, 0)})}),
    }));
    EXPECT_NE(log.find("Extension function negative has the id -5, outside 0 to 65535: it cannot be called"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Extension function huge has the id 70000"), std::string::npos) << log;
    const CExtensionFunction* wide = g_Extension.packages[0]->FindFunction("wide", true);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->argCount, 20);
    EXPECT_EQ(wide->ArgKind(15), EXTENSION_KIND_STRING);
    EXPECT_EQ(wide->ArgKind(16), EXTENSION_KIND_REAL);
    EXPECT_EQ(wide->ArgKind(100), EXTENSION_KIND_REAL);
    EXPECT_EQ(Extension_FindFunction("negative"), -1);
    EXPECT_EQ(Extension_FindFunction("huge"), -1);
    EXPECT_EQ(Extension_GetArgCount(70000), -100);
    EXPECT_EQ(g_Extension.highestId, 2);
    EXPECT_EQ(g_Extension.callKinds.size(), 3u);
}

TEST_F(ExtensionTest, MalformedChunksAreRefused)
{
    const std::vector<uint8_t> good = ExtensionFile({
        Pkg("tag", "P", "Cls", {FileOf("p.ext", 4, "init", {Fn("fn", 1, 2, {1, 2})})}),
    });
    bool loaded = false;
    Load(good, &loaded);
    ASSERT_TRUE(loaded);
    // Word offsets inside the file: the payload starts at 16 (FORM, length,
    // EXTN, length); the package record follows the count and its entry.
    const uint32_t payload = 16, package = payload + 8, file = package + 20, function = file + 24;
    ASSERT_EQ(Read_U32(good.data() + payload + 4), package);
    ASSERT_EQ(Read_U32(good.data() + package + 16), file);
    ASSERT_EQ(Read_U32(good.data() + file + 20), function);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    const uint32_t size = (uint32_t)good.size();
    const Case cases[] = {
        {"package count beyond the payload", payload, 1000},
        {"package count enormous", payload, 0xFFFFFFFF},
        {"package outside the file", payload + 4, size - 4},
        {"package text outside the file", package, size + 100},
        {"file count beyond the file", package + 12, 0x10000000},
        {"file outside the file", package + 16, 0xFFFFFFF0},
        {"function count beyond the file", file + 16, 0x7FFFFFFF},
        {"function cut by the file's end", file + 20, size - 8},
        {"file record moved off its words", package + 16, file + 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        Write_U32(bad.data() + c.at, c.value);
        std::string log = Load(bad, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_NE(log.find("The EXTN chunk is malformed"), std::string::npos) << c.what << "\n" << log;
        EXPECT_TRUE(g_Extension.packages.empty()) << c.what;
        EXPECT_EQ(Extension_FindFunction("fn"), -1) << c.what;
    }
}

TEST_F(ExtensionTest, RecordsRepeatedBeyondTheBudgetAreRefused)
{
    // 4000 packages naming one file of 4000 functions would be 16 million
    // records from a chunk of a few kilobytes.
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("EXTN");
    const uint32_t n = 4000;
    w.U32(n);
    uint32_t table = w.Reserve((int)n);
    uint32_t package = w.Here();
    for (uint32_t i = 0; i < n; ++i) w.Patch32(table + 4 * i, package);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(1);
    uint32_t fileRef = w.Reserve(1);
    w.Patch32(fileRef, w.Here());
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(4);
    w.U32(n);
    uint32_t functions = w.Reserve((int)n);
    uint32_t function = w.Here();
    for (uint32_t i = 0; i < n; ++i) w.Patch32(functions + 4 * i, function);
    for (int i = 0; i < 6; ++i) w.U32(0);
    w.EndChunk();
    w.EndFile();
    bool loaded = true;
    Load(w.Bytes(), &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(g_Extension.packages.empty());
}

}  // namespace
