// The packer's extensions: the manifest's checks, and code calling extension
// functions in both code modes.
#include "ExtensionTest.h"

using namespace exttest;

namespace {

// The packer's errors for a manifest, one a line.
std::string PackErrors(const std::string& json)
{
    // The expectation fails the test when the manifest packs cleanly, and the joined error text is
    // still returned so the caller's substring check can show it.
    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(twpack::PackManifest(json, settings, &out, &errors));
    return Pack_ErrorText(errors);
}

// A count of zero or less gives an empty string; the 16-argument case uses 16 repeats after a
// leading "real", giving 17 arguments.
std::string Repeat(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::string OneFunction(const std::string& function)
{
    // Only the function entries change; package P, class C, file "f" and a room fill in the rest
    // of the manifest.
    return R"({"extensions": {"P": {"class": "C", "files": [{"name": "f", "functions": {)" + function +
           R"(}}]}}, "rooms": {"rm": {}}})";
}

TEST(ExtensionPack, ManifestMistakesAreReported)
{
    struct Case {
        std::string json;
        std::string error;
    };
    // An error matches if its text appears anywhere in the output, so some cases check only that
    // the faulty key ("id", "args", "returns", "clas") is named.
    const Case cases[] = {
        {OneFunction(R"("a": {"id": 3}, "b": {"id": 3})"), "two extension functions have the id 3"},
        {OneFunction(R"("a": {"id": 65536})"), "id"},
        {OneFunction(R"("a": {"args": ["real", "text"]})"), R"(an argument is "real" or "string")"},
        {OneFunction(R"("a": {"args": "all"})"), "args"},
        {OneFunction(R"("a": {"args": ["real")" + Repeat(R"(, "real")", 16) + "]}"), "has more than 16 arguments"},
        {OneFunction(R"("a": {"returns": "text"})"), "returns"},
        {R"({"extensions": {"P": {"files": [{"kind": "nativ"}]}}})", "did you mean native?"},
        {R"({"extensions": {"P": {"clas": "C"}}})", "clas"},
    };
    for (const Case& c : cases) {
        std::string errors = PackErrors(c.json);
        EXPECT_NE(errors.find(c.error), std::string::npos) << c.json << "\n" << errors;
    }
}

TEST_F(ExtensionTest, CodeCallsExtensionFunctionsInBothModes)
{
    static const TwExtMethod methods[] = {EXT_RECORDER("Twice:", "dd")};
    // The class is registered before Setup, so it is found in the runner's registry without
    // loading any library.
    ASSERT_TRUE(HostClasses_Register({"Doubler", nullptr, EXT_NAMED("doubler"), methods, 1}, nullptr));
    const char* json = R"({
      "scripts": {"scr": "return twice(argument0) + 1;"},
      "extensions": {"P": {"class": "Doubler", "files": [{"name": "d.ext",
        "functions": {"twice": {"external": "Twice", "args": ["real"], "id": 40}}}]}},
      "objects": {"o": {"events": {"create": "show_debug_message(scr(5));"}}},
      "rooms": {"rm": {}}
    })";
    for (twpack::CodeMode mode : {twpack::CodeMode::Source, twpack::CodeMode::Compiled}) {
        // The game is reset before each mode, so the second load starts from nothing.
        GameFile_Reset();
        LoadManifest(json, mode);
        Setup({"Doubler"});
        // The record is cleared after Setup, so only the script's own call is recorded.
        Calls().clear();
        // The script, compiled here or by the packer, calls id 40.
        VMValue arg{};
        arg.real = 5;
        VMValue result{};
        // The dummy instance serves as both self and other, and the single argument is 5.
        ASSERT_TRUE(Script_Run(Script_Find("scr"), VMHarness::Dummy(), VMHarness::Dummy(), 1, &result, &arg));
        EXPECT_EQ(result.real, 8);
        Value_Free(&result);
        EXPECT_EQ(TakeCalls(), "doubler Twice: 5");
    }
}

}  // namespace
