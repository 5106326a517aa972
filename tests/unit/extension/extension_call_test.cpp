// The extension objects (start-up, offers) and the calls of game code: the
// method chosen, the arguments as they arrive, the answers, the failures;
// the init and final functions.
#include "ExtensionTest.h"

#include "Base/Console.h"
#include "Code/Code.h"
#include "Code/World.h"
#include "Extension/Extension_Call.h"
#include "support/HarnessTest.h"

using namespace exttest;

namespace {

const TwExtMethod kAlpha[] = {
    EXT_RECORDER("onLaunch:", "v@"),
    EXT_RECORDER("Init", "v"),
    EXT_RECORDER("setup", "v"),
    EXT_RECORDER("onPause", "v"),
    EXT_RECORDER("Alpha_Call", "v"),
};
// Beta derives from Alpha and has its own setup.
const TwExtMethod kBeta[] = {
    EXT_RECORDER("setup", "v"),
    EXT_RECORDER("Beta_Call:", "vd"),
};
const TwExtMethod kQuiet[] = {
    EXT_RECORDER("Quiet_Call", "v"),
};
// The width answers: Zero answers 0, Wide 100 times the slot.
const TwExtMethod kZeroWidth[] = {
    {"getAdDisplayWidth:", "ii", [](void*, const TwExtValue*, int, TwExtValue* ret) { ret->i = 0; }},
};
const TwExtMethod kWideWidth[] = {
    {"getAdDisplayWidth:", "ii", [](void*, const TwExtValue* args, int, TwExtValue* ret) { ret->i = 100 * args[0].i; }},
};
// The methods game code calls.
const TwExtMethod kAds[] = {
    EXT_RECORDER("GoogleMobileAds_AddBanner:Arg2:", "v*d"),
    EXT_RECORDER("GoogleMobileAds_AddBannerAt:Arg2:Arg3:Arg4:", "vdddd"),
    EXT_RECORDER("Ads_Text:b:", "@@d"),
    EXT_RECORDER("Ads_Kinds:b:c:d:e:", "dIisCd"),
    EXT_RECORDER("Ads_None", "v"),
};

void Register(const TwExtClass& cls)
{
    std::string error;
    ASSERT_TRUE(HostClasses_Register(cls, &error)) << error;
}

class ObjectsTest : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        Register({"Alpha", nullptr, EXT_NAMED("alpha"), kAlpha, 5});
        Register({"Beta", "Alpha", EXT_NAMED("beta"), kBeta, 2});
        Register({"Quiet", nullptr, EXT_NAMED("quiet"), kQuiet, 1});
        Register({"Zero", nullptr, EXT_NAMED("zero"), kZeroWidth, 1});
        Register({"Wide", nullptr, EXT_NAMED("wide"), kWideWidth, 1});
        Register({"Ads", nullptr, EXT_NAMED("ads"), kAds, 5});
    }
};

TEST_F(ObjectsTest, StartUpMakesObjectsAndSendsTheStartSelectors)
{
    // An empty name is passed over silently; a missing class is logged; the
    // positions count the objects made.
    std::string log = Setup({"Missing", "Alpha", "", "Quiet", "Beta"});
    EXPECT_EQ(log,
              "Expecting 5 extensions\n"
              "Unable to create extension class Missing\n"
              "Attempting to create extension class Alpha\n"
              "Attempting to create extension class Quiet\n"
              "Attempting to create extension class Beta\n"
              "Created 3 classes \n"
              "Calling onLaunch for extension 0\n"
              "Calling Init for extension 0 \n"
              "Calling onLaunch for extension 2\n"
              "Calling Init for extension 2 \n"
              "End SetupExtensions \n");
    // Each object's first pass, then the second pass over all.
    EXPECT_EQ(TakeCalls(), "alpha onLaunch: (null)|alpha Init|beta onLaunch: (null)|beta Init|alpha setup|beta setup");
    EXPECT_TRUE(g_Extension.hasObjectList);
    EXPECT_EQ(g_Extension.objects.size(), 3u);

    // Set up again, the list is replaced.
    Setup({"Quiet"});
    EXPECT_EQ(g_Extension.objects.size(), 1u);
}

TEST_F(ObjectsTest, StartUpLinesEndTheirLineInTheDebuggersTrace)
{
    // The trace keeps the texts as written: each must end its own line.
    static std::string trace;
    trace.clear();
    Console_SetTrace([](const char* text) { trace += text; });
    std::string log = Setup({"Missing", "Alpha"});
    Console_SetTrace(nullptr);
    EXPECT_EQ(trace, log);
}

TEST_F(ObjectsTest, WithoutClassesThereIsNoList)
{
    Options().clear();
    testing::internal::CaptureStdout();
    Extension_SetupObjects(LookupOption, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expecting 0 extensions\n");
    EXPECT_FALSE(g_Extension.hasObjectList);
    EXPECT_EQ(Setup({}), "Expecting 0 extensions\n");
    Options()["VXNumExtensionClasses"] = "-3";
    testing::internal::CaptureStdout();
    Extension_SetupObjects(LookupOption, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expecting -3 extensions\n");

    Extension_SendToObjects("onPause");
    EXPECT_EQ(TakeCalls(), "");
    ExtensionAnswer answer;
    std::string log = VMHarness::CaptureConsole(
        [&] { Extension_CallIOS("Alpha", "Alpha_Call", 0, nullptr, nullptr, nullptr, &answer); });
    EXPECT_EQ(log, "Attempting to call extension function without any extensions\n");
    EXPECT_EQ(TakeCalls(), "");
}

// Classes are looked up by index up to the count: a count in the billions
// (or past the int range) held the start for minutes. It is cut to the most
// classes looked for, and the classes named within it are made.
TEST_F(ObjectsTest, AVastCountLooksForTheFirstClassesOnly)
{
    const struct {
        const char* count;
        int expected;  // as logged
        bool cut;
        size_t objects;  // Alpha at 0, Quiet at 1023, Beta at 1024
    } cases[] = {
        {"2147483647", 2147483647, true, 2},
        {"99999999999999999999", 2147483647, true, 2},
        {"1025", 1025, true, 2},
        {"1024", 1024, false, 2},
        {"  +3x", 3, false, 1},
        {"-99999999999999999999", -2147483648, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Configure({"Alpha"});
        Options()["VXNumExtensionClasses"] = c.count;
        Options()["VXExtensionClass1023"] = "Quiet";
        Options()["VXExtensionClass1024"] = "Beta";
        testing::internal::CaptureStdout();
        Extension_SetupObjects(LookupOption, nullptr);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.rfind("Expecting " + std::to_string(c.expected) + " extensions\n", 0), 0u) << log;
        bool cut = log.find("Looking for the first 1024 extension classes only\n") != std::string::npos;
        EXPECT_EQ(cut, c.cut) << log;
        EXPECT_EQ(g_Extension.objects.size(), c.objects) << log;
    }
}

TEST_F(ObjectsTest, OffersReachEveryAnsweringObjectInOrder)
{
    Setup({"Quiet", "Beta", "Alpha", "Zero", "Wide"});
    TakeCalls();
    // Inherited methods answer; objects that do not answer get nothing.
    Extension_SendToObjects("onPause");
    EXPECT_EQ(TakeCalls(), "beta onPause|alpha onPause");
    Extension_SendToObjects("onResume");
    EXPECT_EQ(TakeCalls(), "");

    // The first answer above 0 ends the offer.
    double width = 0;
    int asked = 0;
    const HostArg slot[] = {{3, nullptr}};
    Extension_Offer("getAdDisplayWidth:", slot, 1, [&](const HostCallResult& r) {
        ++asked;
        if (r.real <= 0) return false;
        width = r.real;
        return true;
    });
    EXPECT_EQ(width, 300);
    EXPECT_EQ(asked, 2);
}

// ---- Calls ------------------------------------------------------------------------------------

class CallsTest : public ObjectsTest {
protected:
    // Extension_CallIOS with the arguments as reals (texts where given).
    static std::string CallIOS(const char* cls, const char* method, std::vector<double> reals,
                               std::vector<const char*> texts, std::vector<int> kinds, ExtensionAnswer* answer)
    {
        reals.resize(17);
        texts.resize(17);
        kinds.resize(16, EXTENSION_KIND_REAL);
        int argc = 0;
        for (int i = 0; i < 16; ++i)
            if (reals[(size_t)i] != 0 || texts[(size_t)i] != nullptr) argc = i + 1;
        return VMHarness::CaptureConsole(
            [&] { Extension_CallIOS(cls, method, argc, reals.data(), texts.data(), kinds.data(), answer); });
    }
};

TEST_F(CallsTest, TheMethodIsChosenByCountPrefixAndKinds)
{
    Setup({"Beta", "Ads"});
    TakeCalls();
    const int S = EXTENSION_KIND_STRING, R = EXTENSION_KIND_REAL;
    ExtensionAnswer a;
    // Two arguments, string then real: the first method; four reals: the
    // second, through the same prefix.
    EXPECT_EQ(CallIOS("Ads", "GoogleMobileAds_AddBanner", {0, 2}, {"id"}, {S, R}, &a), "");
    EXPECT_EQ(CallIOS("Ads", "GoogleMobileAds_AddBanner", {1, 2, 3, 4}, {}, {}, &a), "");
    EXPECT_EQ(TakeCalls(), "ads GoogleMobileAds_AddBanner:Arg2: \"id\" 2|"
                           "ads GoogleMobileAds_AddBannerAt:Arg2:Arg3:Arg4: 1 2 3 4");
    // A string argument needs a text parameter and a real one a number.
    EXPECT_EQ(CallIOS("Ads", "GoogleMobileAds_AddBanner", {1, 2}, {}, {R, R}, &a),
              "Unable to find extension method GoogleMobileAds_AddBanner on class Ads\n");
    EXPECT_EQ(CallIOS("Ads", "GoogleMobileAds_AddBanner", {0, 2}, {"a"}, {S, S}, &a),
              "Unable to find extension method GoogleMobileAds_AddBanner on class Ads\n");
    // No method name, no method; a prefix longer than every selector.
    EXPECT_EQ(CallIOS("Ads", "", {}, {}, {}, &a), "Unable to find extension method  on class Ads\n");
    EXPECT_EQ(CallIOS("Ads", "Ads_NoneAtAll", {}, {}, {}, &a),
              "Unable to find extension method Ads_NoneAtAll on class Ads\n");
    EXPECT_EQ(TakeCalls(), "");

    // An object of a derived class serves its parent's name, but only the
    // named class's own methods are walked.
    EXPECT_EQ(CallIOS("Alpha", "Alpha_Call", {}, {}, {}, &a), "");
    EXPECT_EQ(TakeCalls(), "beta Alpha_Call");
    EXPECT_EQ(CallIOS("Beta", "Alpha_Call", {}, {}, {}, &a),
              "Unable to find extension method Alpha_Call on class Beta\n");
    // Classes without an object, or without a name.
    EXPECT_EQ(CallIOS("Quiet", "Quiet_Call", {}, {}, {}, &a), "Unable to find extension class for Quiet\n");
    EXPECT_EQ(CallIOS("NoSuchClass", "X", {}, {}, {}, &a), "Unable to find extension class for NoSuchClass\n");
    EXPECT_EQ(CallIOS("", "X", {}, {}, {}, &a), "Unable to find extension class for \n");
}

// A game of class Ads whose functions game code calls.
const char kAdsGame[] = R"({
  "extensions": {
    "AdsPackage": {"class": "Ads", "files": [{"name": "ads.ext", "functions": {
      "ads_text": {"external": "Ads_Text", "args": ["string", "real"], "returns": "string"},
      "ads_kinds": {"external": "Ads_Kinds", "args": ["real", "real", "real", "real", "real"]},
      "ads_none": {"external": "Ads_None"},
      "ads_any": {"external": "Ads_None", "args": "any"},
      "ads_banner": {"external": "GoogleMobileAds_AddBanner", "args": ["string", "real"]}}}]},
    "Elsewhere": {"class": "Library", "files": [{"name": "lib.dll", "kind": "library",
      "functions": {"lib_fn": {"args": ["real"]}}}]}
  },
  "rooms": {"rm": {}}
})";

TEST_F(CallsTest, GameCodeCallsWithConvertedValues)
{
    LoadManifest(kAdsGame);
    Setup({"Ads"});
    TakeCalls();
    // Text answers are strings; numbers reach the parameters converted;
    // a "v" method answers 0.
    EXPECT_EQ(VMHarness::EvalText("ads_text(\"hi\", 2.5)", true), "answer");
    EXPECT_EQ(TakeCalls(), "ads Ads_Text:b: \"hi\" 2.5");
    VMValue kind = VMHarness::Eval("ads_text(\"hi\", 2.5)", true);
    EXPECT_EQ(kind.Kind(), (u32)VALUE_STRING);
    Value_Free(&kind);
    TakeCalls();
    EXPECT_EQ(VMHarness::EvalText("ads_kinds(-1, 3.9, 70000, 300, int64(5))", true), "7");
    EXPECT_EQ(TakeCalls(), "ads Ads_Kinds:b:c:d:e: 0 3 4464 44 5");
    EXPECT_EQ(VMHarness::EvalText("ads_none()", true), "0");
    EXPECT_EQ(TakeCalls(), "ads Ads_None");
    // Values of the wrong kind pass "" and 0; arrays and pointers pass
    // neither.
    EXPECT_EQ(VMHarness::EvalText("ads_text(5, \"x\")", true), "answer");
    EXPECT_EQ(VMHarness::EvalText("ads_text(ptr(4), 1)", true), "answer");
    EXPECT_EQ(VMHarness::RunCaptured("var a; a[0] = 4; show_debug_message(ads_text(a, a));"), "answer\n");
    EXPECT_EQ(TakeCalls(), "ads Ads_Text:b: \"\" 0|ads Ads_Text:b: \"\" 1|ads Ads_Text:b: \"\" 0");
    // "any": whatever count is given must fit a method.
    std::string log = VMHarness::CaptureConsole([] { EXPECT_EQ(VMHarness::EvalText("ads_any(1)", true), "0"); });
    EXPECT_NE(log.find("Unable to find extension method Ads_None on class Ads"), std::string::npos) << log;
    // Native-library functions yield 0.
    EXPECT_EQ(VMHarness::EvalText("lib_fn(3)", true), "0");
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(CallsTest, CallsTheTablesCannotServe)
{
    LoadManifest(kAdsGame);
    Setup({"Ads"});
    TakeCalls();
    int id = Extension_FindFunction("ads_any");
    ASSERT_GE(id, 0);
    // More than 16 arguments: logged, real 0, nothing called.
    VMValue args[17] = {};
    VMValue result{};
    result.kind = VALUE_UNDEFINED;
    std::string log = VMHarness::CaptureConsole([&] { EXPECT_TRUE(Extension_Call(id, 17, args, &result)); });
    EXPECT_EQ(log, "Extension function ads_any was called with 17 arguments; at most 16 can be passed\n");
    EXPECT_EQ(result.Kind(), (u32)VALUE_REAL);
    EXPECT_EQ(result.real, 0);
    EXPECT_EQ(TakeCalls(), "");
    // Ids outside the tables: refused silently by the call, printed by the
    // platform call; the result stays.
    result.real = 5;
    EXPECT_FALSE(Extension_Call(-1, 0, nullptr, &result));
    EXPECT_FALSE(Extension_Call(g_Extension.highestId + 1, 0, nullptr, &result));
    log = VMHarness::CaptureConsole([&] { Extension_CallPlatform(1000, 0, nullptr, &result); });
    EXPECT_EQ(log, "Attempting to call extension function with invalid index 1000 with max " +
                       std::to_string(g_Extension.highestId) + "\n");
    EXPECT_EQ(result.real, 5);
}

// ---- Init and final functions -----------------------------------------------------------

TEST_F(CallsTest, InitAndFinalFunctionsRunInPackageAndFileOrder)
{
    LoadManifest(R"({
      "scripts": {
        "ads_none": "show_debug_message(\"script ads_none\");",
        "scr_final": "show_debug_message(\"scr_final\");"},
      "extensions": {
        "First": {"class": "Ads", "files": [
          {"name": "a.ext", "init": "ads_none", "final": "ads_start", "functions": {
            "ads_none": {"external": "Ads_None"}, "ads_start": {"external": "Ads_None"}}},
          {"name": "empty.ext", "init": "", "final": ""}]},
        "Second": {"class": "Ads", "files": [
          {"name": "b.ext", "init": "ads_two", "final": "scr_final", "functions": {
            "ads_two": {"external": "Ads_None"}}}]}
      },
      "rooms": {"rm": {}}
    })");
    Setup({"Ads"});
    TakeCalls();
    // A script of the name comes before the package's function.
    std::string log = VMHarness::CaptureConsole([] { EXPECT_TRUE(Extension_RunInitFunctions()); });
    EXPECT_EQ(log, "script ads_none\n");
    EXPECT_EQ(TakeCalls(), "ads Ads_None");
    log = VMHarness::CaptureConsole([] { EXPECT_TRUE(Extension_RunFinalFunctions()); });
    EXPECT_EQ(log, "scr_final\n");
    EXPECT_EQ(TakeCalls(), "ads Ads_None");
    EXPECT_EQ(NewRoomCode, -1);
}

TEST_F(CallsTest, AnUnknownInitNameAbortsTheGame)
{
    LoadManifest(R"({
      "extensions": {
        "P": {"class": "Ads", "files": [
          {"name": "a.ext", "init": "nowhere", "final": "nothing_here", "functions": {"ads_none": {"external": "Ads_None"}}},
          {"name": "b.ext", "init": "ads_none"}]}
      },
      "rooms": {"rm": {}}
    })");
    Setup({"Ads"});
    TakeCalls();
    std::string log = VMHarness::CaptureConsole([] { EXPECT_FALSE(Extension_RunInitFunctions()); });
    EXPECT_NE(log.find("Could not locate initialization function nowhere"), std::string::npos) << log;
    EXPECT_EQ(NewRoomCode, -400);
    // The later file's init did not run.
    EXPECT_EQ(TakeCalls(), "");
    Error_Reset();
    log = VMHarness::CaptureConsole([] { EXPECT_FALSE(Extension_RunFinalFunctions()); });
    EXPECT_NE(log.find("Could not locate finalization function nothing_here"), std::string::npos) << log;
}

}  // namespace
