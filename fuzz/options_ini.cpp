// options.ini as the runner reads it beside a game: each input is written as
// the options file of a small fixed game, which start-up's game loading then
// reads (the virtual keys, the file layer's and the sound's options, the
// platform options) and hands to the extension set-up, which makes the
// extension objects of the classes it names (the target's own class; the
// runner keeps every object made for the process, so none that holds
// memory).
// TW_FUZZ_WRITE_SEEDS=DIR writes the options of the repository's games and
// the counts that once held the start.
#include "FixedGame.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/EngineExit.h"
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Objects.h"
#include "Game/GameFile.h"
#include "IO/IO_Main.h"
#include "Runner/Runner_Form.h"
#include "host/HostClasses.h"
#include "iPad/iPad_Platform.h"

namespace {

const char kGame[] = R"({"name": "fuzz_options", "rooms": {"rm": {}}})";

void Nothing(void*, const TwExtValue*, int, TwExtValue*) {}

const TwExtMethod kMethods[] = {{"onLaunch:", "v*", Nothing}, {"Init", "v", Nothing}, {"setup", "v", Nothing}};
// No create: its objects hold nothing (the runner keeps every object made).
const TwExtClass kClass = {"FuzzExt", nullptr, nullptr, kMethods, 3};

void WriteSeeds(const char* dir)
{
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"ios", "[iOS]\nDebug=1\nTrace=0\nFacebook=12345\nIAPServerURL=http://x\nIAPSandbox=1\n"
                "OrientLandscape=0\nOrientPortrait=1\ndebugIP=127.0.0.1:6510\nNewDebugger=0\nhalfipad1Textures=-1\n"},
        {"extensions", "[iOS]\nVXNumExtensionClasses=4\nVXExtensionClass0=FuzzExt\nVXExtensionClass1=Missing\n"
                       "VXExtensionClass2=\"FuzzExt\"\nVXExtensionClass3=../FuzzExt\n"
                       "VXAdvertisingProvider=1\nVXAdvertisingKey=key\n"},
        {"buttons", "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=pad.png\n[IO_BUTTON_0]\nX=1\nY=2\nW=30\nH=40\nU=0\n"
                    "V=0\nKEY=37\n[IO_BUTTON_1]\nX=-2147483648\nY=2147483647\nW=2147483647\nH=9\nBUTTON=1\n"
                    "[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n"},
        {"regress_class_count_max", "[iOS]\nVXNumExtensionClasses=2147483647\nVXExtensionClass0=FuzzExt\n"},
        {"regress_class_count_past_int", "[iOS]\nVXNumExtensionClasses=99999999999999999999\n"},
        {"regress_button_count_max", "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2147483647\n"},
    };
    for (const auto& [name, text] : seeds) fuzz::WriteSeedFile(dir, name, -1, text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartEngine();
    twpack::PackOutput out = fuzz::PackFixedGame(kGame, twpack::CodeMode::Source);
    fuzz::WriteBundleFile("game.ios", out.data.data(), out.data.size());
    HostClasses_Register(kClass, nullptr);
    // The shell's part of start-up that reads the options: the extension
    // objects.
    RunnerShellHooks hooks;
    hooks.setupExtensions = SetupExtensions;
    Runner_SetShellHooks(hooks);
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (64u << 10)) return -1;
    fuzz::WriteBundleFile("options.ini", data, size);
    fuzz::LoadFixedGameFile();
    fuzz::Require(g_GameFile.options != nullptr, "the options were not read");
    fuzz::Require((int)g_Extension.objects.size() <= kExtensionMaxClasses, "more extension objects than classes");
    IO_Reset();
    fuzz::ResetGame();
    return 0;
}
