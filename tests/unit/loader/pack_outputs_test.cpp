// What the packer writes: never over a device, a FIFO or a file of the game
// folder that no pack wrote (the game file's record lists what packs
// wrote), never inside a folder the game includes, all or nothing (a failed
// or interrupted pack leaves the earlier outputs whole and no temporary
// files; a second pack into the folder meanwhile is refused), and the debug
// symbols under the one name the runner reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "Game/GameFile.h"
#include "PackOutputsTest.h"
#include "pack/PackFiles.h"

namespace packoutputs {

const std::string kOgg = "OggS-stream";

// A game with a file of every kind written beside the game file.
const char* const kEveryKind = R"({"options": {"new_audio": true},
  "audio_groups": ["audiogroup_default", "music"],
  "sounds": {"s": {"file": "snd/Music.ogg", "ogg": "stream"}},
  "scripts": {"a": "return 1;"},
  "included_files": ["Levels.txt"]})";
const std::map<std::string, std::string> kEveryKindFiles = {
    {"snd/Music.ogg", kOgg}, {"Levels.txt", "1 2 3"}, {"options.ini", "[iOS]\n"}, {"extensions/x.so", "lib"}};

// No output replaces a FIFO, a device, a folder or a link to one of them,
// whichever file it is: the pack writes nothing and leaves the entry as it
// is. A link to a regular file, or to nothing, is replaced (never written
// through).
TEST(PackerOutputs, OutputsNeverReplaceDevicesOrFifos)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out";
    MakeGame(dir, kEveryKind, kEveryKindFiles);
    mkdir((scratch.path + "/folder").c_str(), 0775);
    ASSERT_EQ(mkfifo((scratch.path + "/fifo").c_str(), 0600), 0);
    const char* names[] = {"game.ios",  "game.vxdebug", "options.ini", "audiogroup1.dat",
                           "levels.txt", "music.ogg",    "extensions/x.so"};
    struct Blocker {
        const char* kind;
        std::function<bool(const std::string&)> make;
        const char* why;
    };
    const Blocker blockers[] = {
        {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "it is not a regular file"},
        // A device made here (the null device's numbers), never the machine's.
        {"device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "it is not a regular file"},
        {"link to a fifo", [&](const std::string& p) { return symlink((scratch.path + "/fifo").c_str(), p.c_str()) == 0; },
         "it is a link to something that is not a regular file"},
        {"link to a folder",
         [&](const std::string& p) { return symlink((scratch.path + "/folder").c_str(), p.c_str()) == 0; },
         "it is a link to a folder"},
    };
    for (const char* name : names) {
        for (const Blocker& b : blockers) {
            TempFolder_Remove(out);
            std::filesystem::create_directories(out + "/extensions");
            std::string place = out + "/" + name;
            if (!b.make(place)) {
                ASSERT_EQ(std::string(b.kind), "device") << place;  // mknod may be denied in a container
                continue;
            }
            auto before = Snapshot(scratch.path);
            std::string error;
            EXPECT_FALSE(PackAndWrite(dir, out + "/game.ios", &error)) << name << " " << b.kind;
            EXPECT_NE(error.find("as " + place + ": " + b.why), std::string::npos) << name << " " << b.kind << "\n"
                                                                                   << error;
            EXPECT_EQ(Snapshot(scratch.path), before) << name << " " << b.kind;
        }
    }

    // Links to a regular file and to nothing are replaced; what they name stays.
    TempFolder_Remove(out);
    std::filesystem::create_directories(out);
    WriteRaw(scratch.path + "/victim", "victim");
    ASSERT_EQ(symlink((scratch.path + "/victim").c_str(), (out + "/levels.txt").c_str()), 0);
    ASSERT_EQ(symlink((scratch.path + "/nothing").c_str(), (out + "/game.ios").c_str()), 0);
    std::string error;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error)) << error;
    auto after = Snapshot(out);
    EXPECT_EQ(after["levels.txt"], "1 2 3");
    EXPECT_EQ(after["game.ios"].substr(0, 4), "FORM");
    EXPECT_EQ(ReadRaw(scratch.path + "/victim"), "victim");
    EXPECT_FALSE(PathExists(scratch.path + "/nothing"));

    // The tool: status 1, the message, the FIFO still there.
    ScratchFolder logs("pack-outputs-logs");
    const std::string fifo = out + "/pipe.ios";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto before = Snapshot(scratch.path);
    ToolRun run = RunTool({"-o", fifo, dir}, scratch.path, logs.path + "/run");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarnwick-pack: cannot write the game file as " + fifo + ": it is not a regular file\n");
    EXPECT_EQ(Snapshot(scratch.path), before);
}

// Packed into the game folder itself, a file beside the game never replaces
// a file of the folder that no pack wrote (an error at the manifest entry,
// nothing written), unless it holds the very bytes; what a pack wrote there
// (the game file's record) a later pack replaces, also after a pack that
// did not write it. A game file at the place that is no packer's, or whose
// record is damaged, or a link (not followed), records nothing.
TEST(PackerOutputs, TheGameFolderKeepsFilesNoPackWrote)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game", game = dir + "/game.ios";
    const std::string manifest = R"({"included_files": ["Levels.txt"]})";
    MakeGame(dir, manifest, {{"Levels.txt", "new levels"}, {"levels.txt", "the user's own"}});
    const std::string refused = dir + "/game.json:1:21: the included file " + dir +
                                "/Levels.txt would be written beside the game as \"levels.txt\", over " + dir +
                                "/levels.txt, a file of the game folder that no earlier pack wrote";
    auto before = Snapshot(dir);
    std::string error;
    twpack::WriteReport report;
    EXPECT_FALSE(PackAndWrite(dir, game, &error, &report));
    EXPECT_EQ(error, refused);
    EXPECT_TRUE(report.errorAtEntry);
    EXPECT_EQ(Snapshot(dir), before);

    // The very bytes: replaced, and from then on the pack's own.
    WriteRaw(dir + "/levels.txt", "new levels");
    ASSERT_TRUE(PackAndWrite(dir, game, &error)) << error;
    std::string packed = ReadRaw(game);
    auto chunks = Chunks(packed);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back(), std::make_pair(std::string("DAFL"), RecordPayload({"game.vxdebug", "levels.txt"})));
    WriteRaw(dir + "/Levels.txt", "changed");
    ASSERT_TRUE(PackAndWrite(dir, game, &error)) << error;
    EXPECT_EQ(ReadRaw(dir + "/levels.txt"), "changed");

    // A pack that does not include it keeps it in the record.
    WriteRaw(dir + "/game.json", "{}");
    ASSERT_TRUE(PackAndWrite(dir, game, &error)) << error;
    EXPECT_EQ(ReadRaw(dir + "/levels.txt"), "changed");
    WriteRaw(dir + "/game.json", manifest);
    WriteRaw(dir + "/Levels.txt", "changed again");
    ASSERT_TRUE(PackAndWrite(dir, game, &error)) << error;
    EXPECT_EQ(ReadRaw(dir + "/levels.txt"), "changed again");
    packed = ReadRaw(game);

    // Without a record that names it, the file is the user's.
    WriteRaw(dir + "/Levels.txt", "once more");
    auto word = [](uint32_t w) { return std::string{(char)w, (char)(w >> 8), (char)(w >> 16), (char)(w >> 24)}; };
    const struct {
        const char* what;
        std::string file;  // at the game file's place; "" a link to a packed game
    } foreign[] = {
        {"not a game file", "levels, not a game"},
        {"no record", WithRecord(packed, nullptr, 0)},
        {"a record of other names", WithRecord(packed, RecordPayload({"game.vxdebug", "other.txt"}))},
        {"a name out of the folder", WithRecord(packed, RecordPayload({"../levels.txt", "levels.txt"}))},
        {"an absolute name", WithRecord(packed, RecordPayload({"/x", "levels.txt"}))},
        {"a count past the names", WithRecord(packed, word(3) + RecordPayload({"levels.txt"}).substr(4))},
        {"a name past the chunk", WithRecord(packed, word(1) + word(400) + "levels.txt")},
        {"bytes after the names", WithRecord(packed, RecordPayload({"levels.txt"}) + word(0))},
        {"a length word that is wrong", packed.substr(0, 4) + word(0) + packed.substr(8)},
        {"a link to a packed game", ""},
    };
    for (const auto& f : foreign) {
        std::remove(game.c_str());
        if (f.file.empty()) {
            WriteRaw(scratch.path + "/real.ios", packed);
            ASSERT_EQ(symlink((scratch.path + "/real.ios").c_str(), game.c_str()), 0);
        } else {
            WriteRaw(game, f.file);
        }
        before = Snapshot(dir);
        EXPECT_FALSE(PackAndWrite(dir, game, &error)) << f.what;
        EXPECT_EQ(error, refused) << f.what;
        EXPECT_EQ(Snapshot(dir), before) << f.what;
    }
    // Out of the game folder, earlier files are replaced as before.
    ASSERT_TRUE(PackAndWrite(dir, scratch.path + "/out/game.ios", &error)) << error;
    WriteRaw(dir + "/Levels.txt", "elsewhere");
    WriteRaw(scratch.path + "/out/levels.txt", "something else");
    ASSERT_TRUE(PackAndWrite(dir, scratch.path + "/out/game.ios", &error)) << error;
    EXPECT_EQ(ReadRaw(scratch.path + "/out/levels.txt"), "elsewhere");
}

// Nothing is written inside a folder included_files names (the next pack
// would include it): refused at the folder's entry, whether an included
// file would change its name there or the game file goes there. A file
// that is its own source is not written and packs.
TEST(PackerOutputs, NothingIsWrittenInsideAnIncludedFolder)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game";
    const std::string manifest = R"({"included_files": ["Levels.txt", "data"]})";
    const std::string inside = ", inside the folder " + dir +
                               "/data that included_files names, and the next pack would include it: write the game "
                               "elsewhere (-o)";
    const struct {
        std::string output;
        std::string file;   // one more file of data
        std::string error;  // "" packs
    } cases[] = {
        {dir + "/game.ios", "", ""},
        {dir + "/game.ios", "Deep/Tiles.txt",
         dir + "/game.json:1:35: the included file " + dir + "/data/Deep/Tiles.txt would be written as " + dir +
             "/data/deep/tiles.txt" + inside},
        {dir + "/data/out/game.ios", "",
         dir + "/game.json:1:35: the game file would be written as " + dir + "/data/out/game.ios" + inside},
        {scratch.path + "/out/game.ios", "Deep/Tiles.txt", ""},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(dir);
        MakeGame(dir, manifest, {{"Levels.txt", "1"}, {"data/level.txt", "2"}, {"data/deep/map.txt", "3"}});
        if (!c.file.empty()) MakeGame(dir, manifest, {{"data/" + c.file, "4"}});
        auto before = Snapshot(dir + "/data");
        std::string error;
        EXPECT_EQ(PackAndWrite(dir, c.output, &error), c.error.empty()) << c.output;
        EXPECT_EQ(error, c.error) << c.output;
        EXPECT_EQ(Snapshot(dir + "/data"), before) << c.output;
        EXPECT_EQ(PathExists(dir + "/game.ios"), c.error.empty() && c.output == dir + "/game.ios") << c.output;
    }
}

// A pack that fails while it writes (a full disk here) or is refused up
// front (a name too long) leaves the earlier outputs whole, no temporary
// file and no folder it made. Temporary files have short names: an
// included file of the longest name there is packs.
TEST(PackerOutputs, AFailedPackLeavesTheEarlierOutputsWhole)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out";
    const std::string longest = std::string(251, 'l') + ".txt";
    const std::string manifest = R"({"scripts": {"a": "return 1;"}, "included_files": ["Big.dat", ")" + longest + R"("]})";
    MakeGame(dir, manifest, {{"Big.dat", std::string(64 << 10, 'a')}, {longest, "long"}});
    std::string error;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error)) << error;
    EXPECT_EQ(ReadRaw(out + "/" + longest), "long");
    auto before = Snapshot(scratch.path);

    MakeGame(dir, R"({"scripts": {"a": "return 2;"}, "included_files": ["Big.dat"]})",
             {{"Big.dat", std::string(64 << 10, 'b')}});
    auto changed = Snapshot(dir);
    twpack::PackSettings settings;
    twpack::PackOutput packed;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::PackFolder(dir, settings, &packed, &errors)) << Pack_ErrorText(errors);
    bool written = true;
    ASSERT_TRUE(WithFileSizeLimit(32 << 10, [&] { written = twpack::WriteOutput(packed, out + "/game.ios", &error); }));
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write the included file " + dir + "/Big.dat (" + out + "/big.dat): File too large");
    auto after = Snapshot(scratch.path);
    EXPECT_EQ(Temporaries(after), std::vector<std::string>{});
    for (auto& [name, bytes] : changed) before["game/" + name] = bytes;
    EXPECT_EQ(after, before);

    // Refused before anything is written: no folder is left made.
    const std::string deep = scratch.path + "/new/folder/" + std::string(256, 'g') + ".ios";
    EXPECT_FALSE(twpack::WriteOutput(packed, deep, &error));
    EXPECT_EQ(error, "cannot write the game file as " + deep + ": the name \"" + std::string(256, 'g') +
                         ".ios\" is 260 bytes long, longer than the 255 a name may have");
    EXPECT_EQ(Snapshot(scratch.path), after);
}

// SIGINT or SIGTERM while the outputs are written (the test hook holds the
// packer between writing its temporary files and renaming them) ends the
// packer by the signal, with the temporary files gone and the earlier
// outputs whole; meanwhile a second pack into the folder is refused.
TEST(PackerOutputs, AnInterruptedPackLeavesTheEarlierOutputsWhole)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out";
    MakeGame(dir, kEveryKind, kEveryKindFiles);
    std::string error;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error)) << error;
    WriteRaw(dir + "/Levels.txt", "changed");
    auto before = Snapshot(out);
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string log = logs.path + "/held" + std::to_string(sig);
        ToolRun held = StartTool({"-o", out + "/game.ios", dir}, scratch.path, log,
                                 {{twpack::kTestWritePauseVariable, "600"}});
        ASSERT_TRUE(WaitForText(log + ".err", "before renaming its outputs into place")) << ReadRaw(log + ".err");
        // The hook holds the packer with its temporary files written.
        EXPECT_EQ(Temporaries(Snapshot(out)).size(), 7u) << sig;
        if (sig == SIGTERM) {
            ToolRun second = RunTool({"-o", out + "/game.ios", dir}, scratch.path, logs.path + "/second");
            EXPECT_EQ(second.status, 1);
            EXPECT_EQ(second.err, "tarnwick-pack: another pack is writing into " + out +
                                      ": nothing was written (pack again when it is done)\n");
        }
        ASSERT_EQ(kill(held.pid, sig), 0);
        WaitTool(&held);
        EXPECT_EQ(held.signal, sig) << held.err;
        EXPECT_EQ(Snapshot(out), before) << sig;
    }
    // The folder is free again.
    ToolRun again = RunTool({"-o", out + "/game.ios", dir}, scratch.path, logs.path + "/again");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadRaw(out + "/levels.txt"), "changed");

    // Into folders the pack makes: they go with the temporary files.
    const std::string fresh = scratch.path + "/fresh";
    for (int sig : {SIGHUP, SIGINT}) {
        const std::string log = logs.path + "/fresh" + std::to_string(sig);
        ToolRun held = StartTool({"-o", fresh + "/deeper/game.ios", dir}, scratch.path, log,
                                 {{twpack::kTestWritePauseVariable, "600"}});
        ASSERT_TRUE(WaitForText(log + ".err", "before renaming its outputs into place")) << ReadRaw(log + ".err");
        EXPECT_EQ(Temporaries(Snapshot(fresh)).size(), 7u) << sig;
        ASSERT_EQ(kill(held.pid, sig), 0);
        WaitTool(&held);
        EXPECT_EQ(held.signal, sig) << held.err;
        EXPECT_FALSE(PathExists(fresh)) << sig;
    }
}

// A folder of the outputs moved away while the pack writes (the test hook
// holds it with its temporary files written): the move into it is refused,
// whichever output's folder it is (that of the first output moved, of the
// last one written, or a folder above an output's), and however many
// folders the outputs fill; no output lands in the folder moved away, and
// the game file is not put in place.
TEST(PackerOutputs, AMoveIntoAFolderThatChangedIsRefused)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string out = scratch.path + "/out", away = scratch.path + "/away", go = scratch.path + "/go";
    const std::map<std::string, std::string> twoFolders = {{"Data/a.txt", "a"}, {"Data/b.txt", "b"}, {"More/c.txt", "c"}};
    const struct {
        const char* what;
        std::string included;  // included_files
        std::map<std::string, std::string> files;
        std::string moved;    // the folder of out moved away
        std::string refused;  // the output whose move is refused
        bool replaced;        // outputs before it were moved into place
    } cases[] = {
        {"one folder", R"(["Data"])", {{"Data/a.txt", "a"}, {"Data/b.txt", "b"}}, "data", "data/a.txt", false},
        {"two folders, the first", R"(["Data", "More"])", twoFolders, "data", "data/a.txt", false},
        {"two folders, the last written", R"(["Data", "More"])", twoFolders, "more", "more/c.txt", true},
        {"a folder above", R"(["Data"])", {{"Data/Sub/a.txt", "a"}, {"Data/b.txt", "b"}}, "data", "data/sub/a.txt",
         false},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(scratch.path);
        MakeGame(scratch.path + "/g", R"({"included_files": )" + c.included + "}", c.files);
        std::string source;
        for (const auto& [name, bytes] : c.files)
            if (twpack::Pack_BundleName(name) == c.refused) source = "g/" + name;
        const std::string log = logs.path + "/" + c.what;
        ToolRun run;
        ASSERT_TRUE(StartHeld({"-o", "out/game.ios", "g"}, scratch.path, log, go, &run)) << c.what << ": "
                                                                                        << ReadRaw(log + ".err");
        ASSERT_EQ(rename((out + "/" + c.moved).c_str(), away.c_str()), 0) << c.what;
        ReleaseHeld(&run, go);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.out << run.err;
        const std::string folder = c.refused.substr(0, c.refused.find_last_of('/'));
        EXPECT_EQ(AfterTheHold(run.err), "tarnwick-pack: cannot put the included file " + source + " in place as out/" +
                                             c.refused + ": its folder out/" + folder +
                                             " changed while the pack wrote into it" +
                                             (c.replaced ? " (the files before it were replaced)" : "") + "\n")
            << c.what;
        for (const auto& [name, bytes] : Snapshot(away))
            EXPECT_TRUE(bytes == "<folder>" || name.find(".twpk-") != std::string::npos) << c.what << ": " << name;
        EXPECT_FALSE(PathExists(out + "/game.ios")) << c.what;
    }
}

// A move refused because an output's folder changed while the pack was
// held leaves no temporary file anywhere: not in the folder moved away
// (within the output folder or out of it), not in a folder exchanged into
// its place, not in the output folder. The message names the output's
// folder, also where a link was put in its place.
TEST(PackerOutputs, ARefusedMoveLeavesNoTemporaryFile)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string out = scratch.path + "/out", go = scratch.path + "/go";
    auto moveTo = [&](const std::string& from, const std::string& to) {
        return rename((out + "/" + from).c_str(), (scratch.path + "/" + to).c_str()) == 0;
    };
    auto linkAs = [&](const std::string& name, const std::string& target) {
        return symlink(target.c_str(), (out + "/" + name).c_str()) == 0;
    };
    const std::string dataRefused = "tarnwick-pack: cannot put the included file g/Data/a.txt in place as "
                                    "out/data/a.txt: its folder out/data changed while the pack wrote into it\n";
    const struct {
        const char* what;
        std::function<bool()> change;
        std::string error;
    } cases[] = {
        {"moved within the output folder", [&] { return moveTo("data", "out/data.moved"); }, dataRefused},
        {"moved out of it", [&] { return moveTo("data", "away"); }, dataRefused},
        {"exchanged with another folder",
         [&] { return moveTo("data", "out/swap") && moveTo("other", "out/data") && moveTo("swap", "out/other"); },
         dataRefused},
        {"a link leading out", [&] { return moveTo("data", "away") && linkAs("data", "../away"); }, dataRefused},
        {"a link to another folder", [&] { return moveTo("data", "away") && linkAs("data", "other"); }, dataRefused},
        {"the last written, moved", [&] { return moveTo("more", "out/more.moved"); },
         "tarnwick-pack: cannot put the included file g/More/c.txt in place as out/more/c.txt: its folder out/more "
         "changed while the pack wrote into it (the files before it were replaced)\n"},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(scratch.path);
        MakeGame(scratch.path + "/g", R"({"included_files": ["Data", "More"]})",
                 {{"Data/a.txt", "a"}, {"Data/b.txt", "b"}, {"More/c.txt", "c"}});
        MakeGame(out + "/other", "{}");
        const std::string log = logs.path + "/" + c.what;
        ToolRun run;
        ASSERT_TRUE(StartHeld({"-o", "out/game.ios", "g"}, scratch.path, log, go, &run)) << c.what << ": "
                                                                                        << ReadRaw(log + ".err");
        ASSERT_TRUE(c.change()) << c.what << ": " << std::strerror(errno);
        ReleaseHeld(&run, go);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(AfterTheHold(run.err), c.error) << c.what;
        EXPECT_EQ(Temporaries(Snapshot(scratch.path)), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(PathExists(out + "/game.ios")) << c.what;
    }
}

// A pack into new folders stopped by SIGTERM removes what it made without
// following a link put in its way: with out/n1 replaced by a link to a
// folder victim meanwhile, the empty victim/n2 stays, and the pack's own
// folders it still reaches without the link (those beneath the game file's
// folder, which it holds open) go with its temporary files. Untouched, all
// it made goes. -o relative or absolute.
TEST(PackerOutputs, ASignalledPackRemovesNothingThroughALinkPutInItsWay)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string out = scratch.path + "/out", victim = scratch.path + "/victim", go = scratch.path + "/go";
    const struct {
        const char* what;
        std::string output;
        bool link;  // out/n1 replaced by a link to victim
    } cases[] = {
        {"relative, untouched", "out/n1/n2/game.ios", false},
        {"relative, a link", "out/n1/n2/game.ios", true},
        {"absolute, untouched", out + "/n1/n2/game.ios", false},
        {"absolute, a link", out + "/n1/n2/game.ios", true},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(scratch.path);
        MakeGame(scratch.path + "/g", R"({"included_files": ["Data"]})", {{"Data/Sub/a.txt", "a"}});
        std::filesystem::create_directories(out);
        const std::string log = logs.path + "/" + c.what;
        ToolRun run;
        ASSERT_TRUE(StartHeld({"-o", c.output, "g"}, scratch.path, log, go, &run)) << c.what << ": "
                                                                                  << ReadRaw(log + ".err");
        if (c.link) {
            ASSERT_EQ(rename((out + "/n1").c_str(), (out + "/n1.moved").c_str()), 0);
            std::filesystem::create_directories(victim + "/n2");
            ASSERT_EQ(symlink("../victim", (out + "/n1").c_str()), 0);
        }
        ASSERT_EQ(kill(run.pid, SIGTERM), 0);
        WaitTool(&run);
        EXPECT_EQ(run.signal, SIGTERM) << c.what << ": " << run.err;
        EXPECT_EQ(Temporaries(Snapshot(scratch.path)), std::vector<std::string>{}) << c.what;
        if (!c.link) {
            EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{})) << c.what;
            continue;
        }
        EXPECT_EQ(Snapshot(victim), (std::map<std::string, std::string>{{"n2", "<folder>"}})) << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(out + "/n1")) << c.what;
        EXPECT_FALSE(PathExists(out + "/n1.moved/n2/data")) << c.what;
    }
}

// Packed without debug symbols, the debug symbols an earlier pack wrote at
// the game's name go (they would not match the new game file); a file
// there that no pack wrote stays.
TEST(PackerOutputs, WithoutDebugSymbolsTheEarlierOnesGo)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out";
    MakeGame(dir, R"({"scripts": {"a": "return 1;"}})");
    std::string error;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error)) << error;
    ASSERT_TRUE(PathExists(out + "/game.vxdebug"));
    ToolRun run = RunTool({"--no-debug", "-o", out + "/game.ios", dir}, scratch.path, logs.path + "/run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", code as source text, no debug symbols (" + out + "/game.vxdebug of an earlier pack removed)\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(PathExists(out + "/game.vxdebug"));
    EXPECT_EQ(Chunks(ReadRaw(out + "/game.ios")).back().first, "STRG");  // nothing to record

    WriteRaw(out + "/game.vxdebug", "not the packer's");
    twpack::WriteReport report;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error, &report, false)) << error;
    EXPECT_EQ(report.removedDebugPath, "");
    EXPECT_EQ(ReadRaw(out + "/game.vxdebug"), "not the packer's");
}

// -o names the game file: a folder (an existing one, or a name ending in
// '/') is refused before anything is packed or made.
TEST(PackerOutputs, OutputNamingAFolderIsRefused)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string dir = scratch.path + "/game";
    MakeGame(dir, "{}");
    mkdir((scratch.path + "/built").c_str(), 0775);
    const struct {
        std::string output, error;
    } cases[] = {
        {"out/", "tarnwick-pack: -o names the game file, not a folder: out/ (-o out/game.ios, say)\n"},
        {"built", "tarnwick-pack: -o names the game file, not a folder: built (-o built/game.ios, say)\n"},
    };
    for (const auto& c : cases) {
        auto before = Snapshot(scratch.path);
        ToolRun run = RunTool({"-o", c.output, "game"}, scratch.path, logs.path + "/run");
        EXPECT_EQ(run.status, 2) << c.output;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(Snapshot(scratch.path), before) << c.output;
    }
}

// One name for the debug symbols of a game path, the packer's and the
// runner's: the file name's extension replaced, or ".vxdebug" added; dots
// in folder names and at the start of the name are no extension.
TEST(PackerOutputs, DebugSymbolsHaveOneName)
{
    const struct {
        const char* game;
        const char* debug;
    } cases[] = {
        {"game.ios", "game.vxdebug"},
        {"out/mygame", "out/mygame.vxdebug"},
        {"out.v1/mygame", "out.v1/mygame.vxdebug"},
        {"out.v1/game.ios", "out.v1/game.vxdebug"},
        {"/a/b.c/game.tar.ios", "/a/b.c/game.tar.vxdebug"},
        {"saves/.game", "saves/.game.vxdebug"},
        {"./game", "./game.vxdebug"},
        {"../game.", "../game.vxdebug"},
    };
    for (const auto& c : cases) EXPECT_EQ(GameFile_DebugSymbolsPath(c.game), c.debug) << c.game;

    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    MakeGame(scratch.path + "/game", R"({"scripts": {"a": "return 1;"}})");
    ToolRun run = RunTool({"-o", "out.v1/mygame", "game"}, scratch.path, logs.path + "/run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", debug symbols in out.v1/mygame.vxdebug\n"), std::string::npos) << run.out;
    EXPECT_TRUE(PathExists(scratch.path + "/out.v1/mygame.vxdebug"));
}

// No output lands outside the game file's folder: a folder on the way that
// is a link leading out (relative or absolute, or out and back in) stops
// the pack at the entry, with nothing written anywhere; a link that stays
// inside is followed.
TEST(PackerOutputs, OutputsNeverLeaveTheirFolderThroughALink)
{
    ScratchFolder scratch("pack-outputs"), logs("pack-outputs-logs");
    const std::string dir = scratch.path + "/game", victim = scratch.path + "/victim";
    const std::string manifest = R"({"included_files": ["SSH"]})";
    const std::string leads = dir + "/game.json:1:21: cannot write the included file " + dir +
                              "/SSH/authorized_keys as " + dir + "/ssh/authorized_keys: the link " + dir +
                              "/ssh on its way leads out of the folder " + dir;
    const struct {
        const char* what;
        std::string link;   // dir/ssh names it
        std::string error;  // "" packs
    } cases[] = {
        {"relative", "../victim", leads},
        {"absolute", victim, leads},
        {"to a folder not yet there", "../victim/new", leads},
        {"out and back in", "../game/inner", leads},
        {"inside", "inner", ""},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(dir);
        TempFolder_Remove(victim);
        MakeGame(dir, manifest, {{"SSH/authorized_keys", "the game's key"}, {"inner/notes.txt", "notes"}});
        MakeGame(victim, "{}", {{"authorized_keys", "the user's key"}});
        ASSERT_EQ(symlink(c.link.c_str(), (dir + "/ssh").c_str()), 0);
        auto before = Snapshot(scratch.path);
        std::string error;
        EXPECT_EQ(PackAndWrite(dir, dir + "/game.ios", &error), c.error.empty()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(ReadRaw(victim + "/authorized_keys"), "the user's key") << c.what;
        if (!c.error.empty()) EXPECT_EQ(Snapshot(scratch.path), before) << c.what;
        else EXPECT_EQ(ReadRaw(dir + "/inner/authorized_keys"), "the game's key");
    }

    // A link deeper in an output folder given with -o, and the tool.
    TempFolder_Remove(dir);
    MakeGame(dir, manifest, {{"SSH/authorized_keys", "the game's key"}});
    const std::string out = scratch.path + "/out";
    std::filesystem::create_directories(out);
    ASSERT_EQ(symlink("../victim", (out + "/ssh").c_str()), 0);
    auto before = Snapshot(scratch.path);
    ToolRun run = RunTool({"-o", "out/game.ios", "game"}, scratch.path, logs.path + "/run");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "game/game.json:1:21: cannot write the included file game/SSH/authorized_keys as "
                       "out/ssh/authorized_keys: the link out/ssh on its way leads out of the folder out\n"
                       "tarnwick-pack: 1 error\n");
    EXPECT_EQ(Snapshot(scratch.path), before);
}

// The walk beneath an output folder: links are followed only while they stay
// in it, missing folders are made (and reported) only when asked, and what
// was opened is used even when a link is put in its place meanwhile.
TEST(PackerOutputs, TheWalkBeneathAFolderStaysInIt)
{
    ScratchFolder scratch("pack-outputs");
    const std::string root = scratch.path + "/root", elsewhere = scratch.path + "/elsewhere";
    MakeGame(root, "{}", {{"in/a.txt", "a"}, {"file", "f"}});
    MakeGame(elsewhere, "{}");
    ASSERT_EQ(symlink("../elsewhere", (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/abs").c_str()), 0);
    ASSERT_EQ(symlink("in", (root + "/inner").c_str()), 0);
    ASSERT_EQ(symlink((root + "/in").c_str(), (root + "/absinner").c_str()), 0);
    ASSERT_EQ(symlink("loop", (root + "/loop").c_str()), 0);
    std::string why;
    std::shared_ptr<twpack::DiskTree> tree = twpack::DiskTree::Open(root, &why);
    ASSERT_NE(tree, nullptr) << why;
    const struct {
        std::string relative;
        bool make;
        twpack::WalkEnd end;
        std::string place;               // where it ended, links resolved
        std::vector<std::string> made;   // the folders made, in order
    } cases[] = {
        {"in", false, twpack::WalkEnd::Folder, "in", {}},
        {"in/new/deeper", false, twpack::WalkEnd::Missing, "in/new/deeper", {}},
        {"in/new/deeper", true, twpack::WalkEnd::Folder, "in/new/deeper", {"in/new", "in/new/deeper"}},
        {"inner/x", true, twpack::WalkEnd::Folder, "in/x", {"in/x"}},
        {"absinner/y", true, twpack::WalkEnd::Folder, "in/y", {"in/y"}},
        {"out/x", true, twpack::WalkEnd::Outside, "..", {}},
        {"abs/x", true, twpack::WalkEnd::Outside, "abs", {}},
        {"file/x", true, twpack::WalkEnd::NotFolder, "file", {}},
        {"loop/x", true, twpack::WalkEnd::LinkLoop, "loop", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> made;
        twpack::DiskTree::Made record =
            [&](const std::shared_ptr<twpack::DiskFolder>& parent, const std::string& name) {
                made.push_back(twpack::Pack_JoinPath(parent->Path(), name));
            };
        twpack::DiskWalk w = tree->Walk(tree->Root(), c.relative, false, c.make ? &record : nullptr);
        EXPECT_EQ(w.end, c.end) << c.relative;
        EXPECT_EQ(w.place, c.place) << c.relative;
        EXPECT_EQ(made, c.made) << c.relative;
    }
    EXPECT_EQ(Snapshot(elsewhere), (std::map<std::string, std::string>{{"game.json", "{}"}}));

    // "in" opened, then swapped for a link leading out: the opened folder
    // is used, and a new walk refuses the link.
    twpack::DiskWalk opened = tree->Walk(tree->Root(), "in", false);
    ASSERT_EQ(opened.end, twpack::WalkEnd::Folder);
    ASSERT_EQ(rename((root + "/in").c_str(), (root + "/moved").c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere", (root + "/in").c_str()), 0);
    int fd = openat(opened.folder->fd, "b.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(PathExists(root + "/moved/b.txt"));
    EXPECT_FALSE(PathExists(elsewhere + "/b.txt"));
    EXPECT_EQ(tree->Walk(tree->Root(), "in", true).end, twpack::WalkEnd::Outside);
}

// Packed without debug symbols, the debug symbols that the record names are
// removed only when they are no file the game is made from and no output of
// this pack, and only once the new game file is in place.
TEST(PackerOutputs, StaleDebugSymbolsGoOnlyWhenTheyAreNoFileOfThisPack)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out";
    auto forge = [&](const std::string& game, const std::vector<std::string>& names) {
        WriteRaw(game, WithRecord(ReadRaw(game), RecordPayload(names)));
    };
    const struct {
        const char* what;
        std::string manifest;
        std::map<std::string, std::string> files;
        std::string output;
        std::string kept;  // the file that must stay, and its bytes
        std::string bytes;
    } cases[] = {
        {"an included file packed in place", R"({"included_files": ["keep.vxdebug"]})",
         {{"keep.vxdebug", "the game's own"}}, dir + "/keep.ios", dir + "/keep.vxdebug", "the game's own"},
        {"a code file", R"({"scripts": {"a": {"file": "game.vxdebug"}}})", {{"game.vxdebug", "return 1;"}},
         dir + "/game.ios", dir + "/game.vxdebug", "return 1;"},
        {"an included file written now", R"({"included_files": ["keep.vxdebug"]})",
         {{"keep.vxdebug", "the game's own"}}, out + "/keep.ios", out + "/keep.vxdebug", "the game's own"},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(dir);
        TempFolder_Remove(out);
        MakeGame(dir, c.manifest, c.files);
        std::string error;
        twpack::WriteReport report;
        ASSERT_TRUE(PackAndWrite(dir, c.output, &error, &report, false)) << c.what << ": " << error;
        forge(c.output, {LastName(c.kept)});
        ASSERT_TRUE(PackAndWrite(dir, c.output, &error, &report, false)) << c.what << ": " << error;
        EXPECT_EQ(report.removedDebugPath, "") << c.what;
        EXPECT_EQ(ReadRaw(c.kept), c.bytes) << c.what;
        // And the next pack still reads it.
        ASSERT_TRUE(PackAndWrite(dir, c.output, &error, &report, false)) << c.what << ": " << error;
    }

    // The game file cannot be moved into place (a folder was put there
    // meanwhile): the debug symbols of the earlier pack stay.
    TempFolder_Remove(dir);
    TempFolder_Remove(out);
    MakeGame(dir, R"({"scripts": {"a": "return 1;"}})");
    std::string error;
    ASSERT_TRUE(PackAndWrite(dir, out + "/game.ios", &error)) << error;
    const std::string symbols = ReadRaw(out + "/game.vxdebug"), go = scratch.path + "/go";
    twpack::PackSettings settings;
    settings.debugSymbols = false;
    twpack::PackOutput packed;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::PackFolder(dir, settings, &packed, &errors)) << Pack_ErrorText(errors);
    setenv(twpack::kTestWritePauseVariable, go.c_str(), 1);
    bool written = true;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        written = twpack::WriteOutput(packed, out + "/game.ios", &error);
        done = true;
    });
    while (!done && Temporaries(Snapshot(out)).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(std::remove((out + "/game.ios").c_str()), 0);
    MakeGame(out + "/game.ios", "{}");
    WriteRaw(go, "");
    writer.join();
    unsetenv(twpack::kTestWritePauseVariable);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot put the game file in place as " + out + "/game.ios: Is a directory");
    EXPECT_EQ(ReadRaw(out + "/game.vxdebug"), symbols);
    EXPECT_EQ(Temporaries(Snapshot(out)), std::vector<std::string>{});
}

// Whatever the file at the game file's place holds, its record is looked
// for among the first chunks only: a record after very many empty chunks
// names nothing, and a huge file of empty chunks (sparse here) costs the
// pack nothing to speak of.
TEST(PackerOutputs, AnOldGameFileIsReadOnlyAsFarAsItsRecord)
{
    ScratchFolder scratch("pack-outputs");
    const std::string dir = scratch.path + "/game", game = dir + "/game.ios";
    MakeGame(dir, R"({"included_files": ["Levels.txt"]})", {{"Levels.txt", "new"}, {"levels.txt", "old"}});
    auto word = [](uint32_t w) { return std::string{(char)w, (char)(w >> 8), (char)(w >> 16), (char)(w >> 24)}; };
    auto container = [&](size_t emptyChunks) {
        std::string body;
        for (size_t i = 0; i < emptyChunks; ++i) body += std::string("NONE") + word(0);
        std::string record = RecordPayload({"levels.txt"});
        body += "DAFL" + word((uint32_t)record.size()) + record;
        return "FORM" + word((uint32_t)body.size()) + body;
    };
    const struct {
        size_t emptyChunks;
        bool recorded;
    } cases[] = {{0, true}, {100, true}, {100000, false}};
    for (const auto& c : cases) {
        WriteRaw(dir + "/levels.txt", "old");
        WriteRaw(game, container(c.emptyChunks));
        std::string error;
        EXPECT_EQ(PackAndWrite(dir, game, &error), c.recorded) << c.emptyChunks << ": " << error;
        EXPECT_EQ(ReadRaw(dir + "/levels.txt"), c.recorded ? "new" : "old") << c.emptyChunks;
    }

    // The largest container there is, all empty chunks: refused as no
    // packer's (levels.txt stays), at once.
    WriteRaw(dir + "/levels.txt", "old");
    const uint64_t size = 0xFFFFFFFFull + 8;
    WriteRaw(game, "FORM" + word(0xFFFFFFFFu));
    ASSERT_EQ(truncate(game.c_str(), (off_t)size), 0);
    std::string error;
    EXPECT_FALSE(PackAndWrite(dir, game, &error));
    EXPECT_NE(error.find("a file of the game folder that no earlier pack wrote"), std::string::npos) << error;
    EXPECT_EQ(ReadRaw(dir + "/levels.txt"), "old");
}

// Outputs in one folder share its opening: many included files pack under
// a low limit on open files, and outputs in many folders raise the soft
// limit as far as the hard one allows.
TEST(PackerOutputs, ManyOutputsPackUnderALowLimitOnOpenFiles)
{
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const rlim_t low = 128;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 4 * low) GTEST_SKIP() << "the hard limit is too low";
    ScratchFolder scratch("pack-outputs");
    const struct {
        const char* what;
        std::string folder;  // of file K: folder + K
        size_t files;
    } cases[] = {{"one folder", "data/", 3 * low}, {"a folder each", "data/f", 2 * low}};
    for (const auto& c : cases) {
        const std::string dir = scratch.path + "/" + c.what;
        std::map<std::string, std::string> files;
        for (size_t k = 0; k < c.files; ++k)
            files[c.folder + std::to_string(k) + (c.folder == "data/" ? "" : "/x")] = std::to_string(k);
        MakeGame(dir, R"({"included_files": ["data"]})", files);
        struct rlimit limit = before;
        limit.rlim_cur = low;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        std::string error;
        bool written = PackAndWrite(dir, dir + "/out/game.ios", &error);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_TRUE(written) << c.what << ": " << error;
        for (const auto& [name, bytes] : files) EXPECT_EQ(ReadRaw(dir + "/out/" + name), bytes) << name;
    }
}

}  // namespace packoutputs
