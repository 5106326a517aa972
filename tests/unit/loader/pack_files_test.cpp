// The packer's files: what it reads (regular files of a bounded size only,
// through its file source), what it writes (never over a file the game is
// made from, nor one output over another), the files a game includes, and
// what it numbers and measures (ids past the format's range, masks past a
// sprite's size) refused at the manifest line.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "LoaderTest.h"
#include "Sprite/Sprite_Vector.h"
#include "pack/PackFiles.h"
#include "support/TempFolder.h"

using namespace loadertest;

namespace {

// "%s" in text replaced by path, everywhere.
std::string Fill(std::string text, const std::string& path)
{
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + path.size()))
        text.replace(at, 2, path);
    return text;
}

std::vector<std::string> Texts(const std::vector<twpack::Diagnostic>& diagnostics)
{
    std::vector<std::string> texts;
    for (const twpack::Diagnostic& d : diagnostics) texts.push_back(d.Text());
    return texts;
}

// Ogg and MP3 bytes as the packer tells them apart.
const std::string kOgg = "OggS-stream";
const std::string kMp3 = "ID3-music";

// A file named where a file belongs that is a FIFO (which would block its
// reader), a link to a device that never ends, or a folder is refused with
// the entry and the reason, for every kind of file the manifest names.
TEST(PackerFiles, FilesThatAreNotRegularAreRefused)
{
    ScratchFolder dir("pack-files");
    ASSERT_EQ(mkfifo((dir.path + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir.path + "/zero").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path + "/dir").c_str(), 0775), 0);
    const char* entries[] = {
        R"({"scripts": {"s": {"file": "%s"}}})",
        R"({"scripts": {"s": {"asm_file": "%s"}}})",
        R"({"shaders": {"sh": {"vertex": {"file": "%s"}, "fragment": "void main() {}"}}})",
        R"({"sounds": {"snd": {"file": "%s"}}})",
        R"({"images": {"img": {"file": "%s"}}})",
        R"({"sprites": {"spr": {"strip": "%s"}}})",
        R"({"sprites": {"spr": {"skeleton": {"data": "%s", "atlas": "%s", "image": "%s"}}}})",
        R"({"vector_sprites": {"v": {"file": "%s"}}})",
        R"({"vector_sprites": {"v": {"shapes": [{"bitmap": "%s"}], "frames": [{"placements": []}]}}})",
        R"({"fonts": {"f": {"file": "%s"}}})",
        R"({"texture_pages": [{"file": "%s"}]})",
        R"({"included_files": ["%s"]})",
    };
    const struct {
        const char* path;
        const char* reason;
    } paths[] = {
        {"pipe", "it is not a regular file"}, {"zero", "it is not a regular file"}, {"dir", "it is a folder"},
        {"dir/.", "it is a folder"},          {"/", "it is a folder"},
    };
    for (const char* entry : entries) {
        for (const auto& p : paths) {
            // A folder is what included_files may name.
            bool included = std::string(entry).find("included_files") != std::string::npos;
            if (included && std::string(p.path) != "pipe") continue;  // folders may be included; zero is outside
            std::string json = Fill(entry, p.path);
            WriteRaw(dir.path + "/game.json", json);
            twpack::PackSettings settings;
            twpack::PackOutput out;
            std::vector<twpack::Diagnostic> errors;
            EXPECT_FALSE(twpack::PackFolder(dir.path, settings, &out, &errors)) << json;
            ASSERT_FALSE(errors.empty()) << json;
            // The entry named, then the reason.
            std::string text = errors[0].Text(), reason = std::string(": ") + p.reason;
            EXPECT_NE(text.find(std::string(p.path) + "\""), std::string::npos) << json << "\n" << text;
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), reason.size())), reason) << json << "\n" << text;
        }
    }

    // The manifest and options.ini themselves.
    const struct {
        const char* name;
        const char* link;  // what the file is made
        const char* error;
    } own[] = {
        {"game.json", "pipe", "/game.json: cannot read the manifest: it is not a regular file"},
        {"game.json", "dir", "/game.json: cannot read the manifest: it is a folder"},
        {"options.ini", "pipe", "/options.ini: cannot read the options: it is not a regular file"},
        {"options.ini", "zero", "/options.ini: cannot read the options: it is not a regular file"},
        {"options.ini", "dir", "/options.ini: cannot read the options: it is a folder"},
    };
    for (const auto& o : own) {
        std::remove((dir.path + "/game.json").c_str());
        WriteRaw(dir.path + "/game.json", "{}");
        std::string path = dir.path + "/" + o.name;
        std::remove(path.c_str());
        ASSERT_EQ(symlink((dir.path + "/" + o.link).c_str(), path.c_str()), 0);
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackFolder(dir.path, settings, &out, &errors)) << o.name;
        EXPECT_EQ(Texts(errors), std::vector<std::string>{dir.path + o.error}) << o.name;
        std::remove(path.c_str());
    }
}

// Files larger than the packer reads are refused before a byte is read
// (the large files are sparse).
TEST(PackerFiles, FilesPastTheirBoundAreRefused)
{
    ScratchFolder dir("pack-files");
    auto sparse = [&](const char* name, uint64_t size) {
        std::string path = dir.path + "/" + name;
        WriteRaw(path, "");
        ASSERT_EQ(truncate(path.c_str(), (off_t)size), 0);
    };
    sparse("big.twc", twpack::kMaxTextFileBytes + 1);
    sparse("big.ogg", twpack::kMaxDataFileBytes + 1);
    WriteRaw(dir.path + "/five.txt", "12345");
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"scripts": {"s": {"file": "big.twc"}}})",
         "cannot read the code file \"big.twc\" of script s: it is larger than 16 MiB"},
        {R"({"sounds": {"snd": {"file": "big.ogg"}}})",
         "cannot read the sound file \"big.ogg\" of sound snd: it is larger than 256 MiB"},
        {R"({"included_files": ["big.ogg"]})", "cannot include \"big.ogg\": it is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        WriteRaw(dir.path + "/game.json", c.json);
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackFolder(dir.path, settings, &out, &errors)) << c.json;
        ASSERT_EQ(errors.size(), 1u) << c.json;
        EXPECT_NE(errors[0].Text().find(c.error), std::string::npos) << errors[0].Text();
    }
    // The bound itself is allowed.
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(twpack::Pack_DiskFiles().Read(dir.path + "/five.txt", 5, &bytes, &why)) << why;
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_FALSE(twpack::Pack_DiskFiles().Read(dir.path + "/five.txt", 4, &bytes, &why));
    EXPECT_EQ(why, "it is larger than 4 bytes");
}

// A game folder in memory, packed through the file source.
struct MemoryGame {
    twpack::MemoryFiles files;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    bool Pack()
    {
        twpack::PackSettings settings;
        settings.files = &files;
        errors.clear();
        return twpack::PackFolder("/g", settings, &out, &errors);
    }
};

// The files written beside the game never take a name the packer writes
// itself, nor the place of one of the game's own files (with the game file
// in the game's folder, the default, they would replace it), nor each
// other's; a file whose place is its own source is fine.
TEST(PackerFiles, FilesBesideTheGameTakeNoOtherFilesPlace)
{
    const std::string stream = R"("options": {"new_audio": true}, "sounds": {"s": {"file": "%s", "ogg": "stream"}})";
    const struct {
        std::string json;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> errors;  // none: it packs
    } cases[] = {
        {"{" + Fill(stream, "snd/game.json") + "}", {{"snd/game.json", kOgg}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"game.json\", the name of the "
          "manifest"}},
        {"{" + Fill(stream, "snd/Game.IOS") + "}", {{"snd/Game.IOS", kOgg}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"game.ios\", the name of the "
          "game file"}},
        {"{" + Fill(stream, "snd/game.vxdebug") + "}", {{"snd/game.vxdebug", kOgg}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"game.vxdebug\", the name of "
          "the debug symbols"}},
        {"{" + Fill(stream, "snd/options.ini") + "}", {{"snd/options.ini", kOgg}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"options.ini\", the name of "
          "the options"}},
        {"{" + Fill(stream, "snd/AudioGroup2.dat") + "}", {{"snd/AudioGroup2.dat", kOgg}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"audiogroup2.dat\", the name "
          "of an audio group's file"}},
        // A file of the game.
        {"{" + Fill(stream, "snd/code.twc") + R"(, "scripts": {"c": {"file": "code.twc"}}})",
         {{"snd/code.twc", kOgg}, {"code.twc", "return 1;"}},
         {"/g/game.json:1:45: the file of sound s would be written beside the game as \"code.twc\", over "
          "/g/code.twc, a file the game is made from"}},
        {R"({"sounds": {"m": {"file": "music/Art.mp3"}}, "included_files": ["art.mp3"]})",
         {{"music/Art.mp3", kMp3}, {"art.mp3", "included"}},
         {"/g/game.json:1:13: the file of sound m would be written beside the game as \"art.mp3\", over "
          "/g/art.mp3, a file the game is made from",
          "/g/game.json:1:65: the included file /g/art.mp3 would be written beside the game as \"art.mp3\", as the "
          "file of sound m is"}},
        // Two outputs of one name.
        {R"({"sounds": {"m": {"file": "music/Theme.mp3"}}, "included_files": ["Theme.MP3"]})",
         {{"music/Theme.mp3", kMp3}, {"Theme.MP3", "other"}},
         {"/g/game.json:1:67: the included file /g/Theme.MP3 would be written beside the game as \"theme.mp3\", as "
          "the file of sound m is"}},
        {R"({"included_files": ["A.txt", "a.txt"]})", {{"A.txt", "1"}, {"a.txt", "2"}},
         {"/g/game.json:1:21: the included file /g/A.txt would be written beside the game as \"a.txt\", over "
          "/g/a.txt, a file the game is made from",
          "/g/game.json:1:30: the included file /g/a.txt would be written beside the game as \"a.txt\", as the "
          "included file /g/A.txt is"}},
        {R"({"included_files": ["Extensions"]})", {{"Extensions/x.so", "lib"}},
         {"/g/game.json:1:21: the included file /g/Extensions/x.so would be written beside the game as "
          "\"extensions/x.so\", the name of the extension libraries"}},
        // Files that are their own source stay where they are.
        {"{" + Fill(stream, "music.ogg") + R"(, "included_files": ["levels.txt"]})",
         {{"music.ogg", kOgg}, {"levels.txt", "1 2 3"}}, {}},
    };
    for (const auto& c : cases) {
        MemoryGame g;
        g.files.Add("/g/game.json", c.json);
        for (const auto& [name, bytes] : c.files) g.files.Add("/g/" + name, bytes);
        EXPECT_EQ(g.Pack(), c.errors.empty()) << c.json;
        EXPECT_EQ(Texts(g.errors), c.errors) << c.json;
    }
}

// What WriteOutput writes is checked whole before anything is written: no
// output replaces a file the game was read from (also through a link or
// under another name) or another output, and none is written over a folder.
// Links where an output goes are replaced, not written through.
TEST(PackerFiles, OutputsNeverReplaceTheGamesFiles)
{
    ScratchFolder scratch("pack-out");
    const std::string dir = scratch.path + "/game", out = scratch.path + "/out", linked = scratch.path + "/linked";
    ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0775), 0);
    ASSERT_EQ(mkdir(linked.c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/snd").c_str(), 0775), 0);
    ASSERT_EQ(mkdir((out + "/folder.ios").c_str(), 0775), 0);
    WriteRaw(dir + "/code.twc", "return 1;");
    WriteRaw(dir + "/options.ini", "[iOS]\n");
    WriteRaw(dir + "/music.ogg", kOgg + "-top");
    WriteRaw(dir + "/snd/x.ios", kOgg + "-x");
    WriteRaw(dir + "/Levels.txt", "1 2 3");
    WriteRaw(dir + "/game.json", R"({"options": {"new_audio": true}, "scripts": {"c": {"file": "code.twc"}},
      "sounds": {"top": {"file": "music.ogg", "ogg": "stream"}, "x": {"file": "snd/x.ios", "ogg": "stream"}},
      "included_files": ["Levels.txt"]})");
    twpack::PackSettings settings;
    twpack::PackOutput packed;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::PackFolder(dir, settings, &packed, &errors)) << Pack_ErrorText(errors);
    ASSERT_EQ(symlink((dir + "/code.twc").c_str(), (linked + "/levels.txt").c_str()), 0);
    ASSERT_EQ(link((dir + "/game.json").c_str(), (out + "/hard.ios").c_str()), 0);

    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {dir + "/game.json", "the game file would be written as " + dir + "/game.json, over " + dir +
                                 "/game.json, a file the game is made from"},
        {dir + "/code.twc", "the game file would be written as " + dir + "/code.twc, over " + dir +
                                "/code.twc, a file the game is made from"},
        {out + "/hard.ios", "the game file would be written as " + out + "/hard.ios, over " + dir +
                                "/game.json, a file the game is made from"},
        {out + "/g.vxdebug", "the debug symbols would be written as " + out + "/g.vxdebug, as the game file is"},
        {out + "/x.ios", dir + "/game.json:2:65: the file of sound x would be written as " + out +
                             "/x.ios, as the game file is"},
        {linked + "/g.ios", dir + "/game.json:3:26: the included file " + dir + "/Levels.txt would be written as " +
                                linked + "/levels.txt, over " + dir + "/code.twc, a file the game is made from"},
        {out + "/folder.ios", "cannot write the game file as " + out + "/folder.ios: it is a folder"},
    };
    auto before = Snapshot(scratch.path);
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(twpack::WriteOutput(packed, r.path, &error)) << r.path;
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(Snapshot(scratch.path), before) << r.path;
    }

    // Into the game's folder: the streamed Ogg at its top is its own source
    // and stays; a link where the game file goes is replaced, not followed.
    WriteRaw(scratch.path + "/victim", "victim");
    ASSERT_EQ(symlink((scratch.path + "/victim").c_str(), (dir + "/game.ios").c_str()), 0);
    std::string error;
    ASSERT_TRUE(twpack::WriteOutput(packed, dir + "/game.ios", &error)) << error;
    auto after = Snapshot(dir);
    EXPECT_EQ(after["code.twc"], "return 1;");
    EXPECT_EQ(after["music.ogg"], kOgg + "-top");
    EXPECT_EQ(after["options.ini"], "[iOS]\n");
    EXPECT_EQ(after["x.ios"], kOgg + "-x");
    EXPECT_EQ(after["levels.txt"], "1 2 3");
    // The game file: the packed data, then the record of what was written beside it.
    std::string data(packed.data.begin(), packed.data.end());
    EXPECT_EQ(after["game.ios"].substr(8, data.size() - 8), data.substr(8));
    EXPECT_EQ(after["game.ios"].substr(data.size(), 4), "DAFL");
    EXPECT_EQ(ReadRaw(scratch.path + "/victim"), "victim");
    for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The tool: a streamed sound named as the manifest, a code file that is a
// FIFO, an output over the manifest: status 1, the errors, nothing written.
TEST(PackerFiles, ToolRefusesAndWritesNothing)
{
    const std::string tool = PackTest_Tool();
    ASSERT_FALSE(tool.empty());
    ScratchFolder scratch("pack-tool");
    const std::string dir = scratch.path + "/game";
    ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/snd").c_str(), 0775), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.twc").c_str(), 0600), 0);
    WriteRaw(dir + "/snd/game.json", kOgg);
    WriteRaw(dir + "/code.twc", "return 1;");
    const struct {
        std::string manifest;
        std::string args;
        std::string err;
    } cases[] = {
        {R"({"options": {"new_audio": true}, "sounds": {"s": {"file": "snd/game.json", "ogg": "stream"}}})", ".",
         "game.json:1:45: the file of sound s would be written beside the game as \"game.json\", the name of the "
         "manifest\ntarnwick-pack: 1 error\n"},
        {R"({"scripts": {"p": {"file": "pipe.twc"}}})", ".",
         "game.json:1:28: cannot read the code file \"pipe.twc\" of script p: it is not a regular file\n"
         "tarnwick-pack: 1 error\n"},
        {R"({"scripts": {"c": {"file": "code.twc"}}})", "-o code.twc .",
         "tarnwick-pack: the game file would be written as code.twc, over code.twc, a file the game is made from\n"},
    };
    for (const auto& c : cases) {
        WriteRaw(dir + "/game.json", c.manifest);
        auto before = Snapshot(dir);
        std::string cmd = "cd '" + dir + "' && '" + tool + "' " + c.args + " >'" + scratch.path + "/out.txt' 2>'" +
                          scratch.path + "/err.txt'";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.manifest;
        EXPECT_EQ(ReadRaw(scratch.path + "/err.txt"), c.err);
        EXPECT_EQ(ReadRaw(scratch.path + "/out.txt"), "");
        EXPECT_EQ(Snapshot(dir), before) << c.manifest;
    }
}

// Instances and tiles without an id are numbered after the highest id; past
// the highest id the file holds there is none left: an error at the entry.
TEST(PackerFiles, IdsPastTheRangeAreRefusedAtTheirEntry)
{
    const char* head = R"({"objects": {"o": {}}, "rooms": {"r": {)";
    const struct {
        std::string list;
        std::string error;    // "" packs
        uint32_t lastInstance = 0, lastTile = 0;  // the header's, when it packs
    } cases[] = {
        {R"("instances": [{"object": "o", "id": 2147483647},
{"object": "o"}])", "game.json:2:1: room r: no id is left for this instance: the ids in use reach 2147483647, the "
                    "highest there is"},
        {R"("instances": [{"object": "o", "id": 2147483646}, {"object": "o"}])", "", 2147483647u, 10000000u},
        {R"("instances": [{"object": "o", "id": 2147483646}, {"object": "o"},
{"object": "o"}])", "game.json:2:1: room r: no id is left for this instance: the ids in use reach 2147483647, the "
                    "highest there is"},
        {R"("tiles": [{"id": 2147483647},
{}])", "game.json:2:1: room r: no id is left for this tile: the ids in use reach 2147483647, the highest there is"},
        {R"("tiles": [{}, {"id": 2147483646}])", "", 100000u, 2147483647u},
    };
    for (const auto& c : cases) {
        std::string json = head + c.list + "}}}";
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        bool packed = twpack::PackManifest(json, settings, &out, &errors);
        EXPECT_EQ(packed, c.error.empty()) << json << "\n" << Pack_ErrorText(errors);
        if (!packed) {
            EXPECT_EQ(Texts(errors), std::vector<std::string>{c.error}) << json;
            continue;
        }
        uint32_t h = ChunkPayload(out, "GEN8");
        EXPECT_EQ(WordAt(out.data, h + 12), c.lastInstance) << json;
        EXPECT_EQ(WordAt(out.data, h + 16), c.lastTile) << json;
    }
}

// A precise vector sprite's masks are as large as its extents: past what
// the runner takes for a sprite they are refused at the sprite's entry;
// vast extents without masks pack, held at the int range.
TEST(PackerFiles, VectorMasksPastASpritesSizeAreRefused)
{
    auto sprite = [](const char* far, bool precise) {
        return std::string(R"({"vector_sprites": {
"v": {"precise": )") + (precise ? "true" : "false") +
               R"(, "shapes": [{"fills": [{}], "polygons": [{"points": [[0, 0], [)" + far + R"(, 0], [0, )" + far +
               R"(]]}]}], "frames": [{"placements": [{}]}]}}})";
    };
    const struct {
        std::string json;
        std::string error;  // "" packs
        int width = 0;      // the record's, when it packs
    } cases[] = {
        {sprite("1e9", true), "game.json:2:1: vector sprite v: its masks would be 1000000000 x 1000000000 pixels, "
                              "more than a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("1e12", true), "game.json:2:1: vector sprite v: its masks would be 2147483647 x 2147483647 pixels, "
                               "more than a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("16385", true), "game.json:2:1: vector sprite v: its masks would be 16385 x 16385 pixels, more than "
                                "a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("8193", true), "game.json:2:1: vector sprite v: its masks would be 8193 x 8193 pixels, more than a "
                               "sprite may have (16384 a side, 67108864 in all)"},
        {sprite("1e12", false), "", 2147483647},
        {sprite("40", true), "", 40},
    };
    for (const auto& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        bool packed = twpack::PackManifest(c.json, settings, &out, &errors);
        EXPECT_EQ(packed, c.error.empty()) << c.json << "\n" << Pack_ErrorText(errors);
        if (!packed) {
            EXPECT_EQ(Texts(errors), std::vector<std::string>{c.error}) << c.json;
            continue;
        }
        uint32_t record = WordAt(out.data, ChunkPayload(out, "SPRT") + 4);
        EXPECT_EQ((int)WordAt(out.data, record + 4), c.width) << c.json;
    }
}

// A mask marks the pixels whose centres lie in a filled polygon: a polygon
// of no area marks none (not the line it lies on across the mask).
TEST(PackerFiles, VectorMasksHoldOnlyFilledPixels)
{
    twpack::PackOutput out = PackOrFail(R"({"vector_sprites": {"v": {"precise": true,
      "shapes": [{"fills": [{}], "polygons": [{"points": [[0, 0], [10, 0], [10, 10], [0, 10]]},
                                              {"points": [[0, 15.5], [30, 15.5], [35, 15.5]]},
                                              {"points": [[5, 5], [5, 5], [5, 5]]},
                                              {"points": [[39, 19], [40, 19], [40, 20]], "fill": -1}]}],
      "frames": [{"placements": [{}]}]}}})");
    uint32_t record = WordAt(out.data, ChunkPayload(out, "SPRT") + 4);
    CVectorData v;
    ASSERT_TRUE(v.Parse(&out.data[record + 72], (u32)(out.data.size() - record - 72)));
    ASSERT_EQ(v.masks.size(), 1u);
    EXPECT_EQ(v.maskWidth, 40);
    EXPECT_EQ(v.maskHeight, 20);
    std::string rows;
    for (int y = 0; y < v.maskHeight; ++y) {
        int solid = 0;
        for (int x = 0; x < v.maskWidth; ++x) solid += v.masks[0][(size_t)y * v.maskWidth + x] != 0;
        rows += std::to_string(solid) + " ";
    }
    EXPECT_EQ(rows, "10 10 10 10 10 10 10 10 10 10 0 0 0 0 0 0 0 0 0 0 ");
}

// included_files: files and folders of the game folder, copied under the
// names the runner looks them up by; anything missing, outside the folder
// (also through a link) or not a regular file is refused at its entry.
TEST(PackerFiles, IncludedFilesAreCopiedUnderTheirBundleNames)
{
    ScratchFolder scratch("pack-included");
    const std::string dir = scratch.path + "/game";
    ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/Data").c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/Data/Deep").c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/bad").c_str(), 0775), 0);
    ASSERT_EQ(mkdir((dir + "/escape").c_str(), 0775), 0);
    WriteRaw(scratch.path + "/secret.txt", "outside");
    WriteRaw(dir + "/Levels.txt", "levels");
    WriteRaw(dir + "/Data/Map One.txt", "map");
    WriteRaw(dir + "/Data/Deep/Tiles.CSV", "1,2");
    ASSERT_EQ(symlink("Map One.txt", (dir + "/Data/same").c_str()), 0);  // a link inside: fine
    ASSERT_EQ(symlink(".", (dir + "/Data/again").c_str()), 0);           // a loop: walked once
    ASSERT_EQ(mkfifo((dir + "/bad/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink((scratch.path + "/secret.txt").c_str(), (dir + "/escape/secret").c_str()), 0);
    ASSERT_EQ(symlink("..", (dir + "/escape/up").c_str()), 0);

    auto pack = [&](const std::string& list, twpack::PackOutput* out, std::vector<twpack::Diagnostic>* errors) {
        WriteRaw(dir + "/game.json", "{\"included_files\": [" + list + "]}");
        twpack::PackSettings settings;
        return twpack::PackFolder(dir, settings, out, errors);
    };
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(pack(R"("Levels.txt", "Data", "./Data/Map One.txt")", &out, &errors)) << Pack_ErrorText(errors);
    std::map<std::string, std::string> files;
    for (const twpack::BundledFile& f : out.files) files[f.name] = std::string(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"levels.txt", "levels"},
                                                         {"data/map_one.txt", "map"},
                                                         {"data/deep/tiles.csv", "1,2"},
                                                         {"data/same", "map"}}));

    const struct {
        std::string entry;
        std::string error;
    } refused[] = {
        {R"("nothing")", "cannot include \"nothing\": no such file or folder"},
        {R"("")", "cannot include \"\": name a file or folder in the game folder"},
        {R"(".")", "cannot include \".\": name a file or folder in the game folder"},
        {R"("../secret.txt")", "cannot include \"../secret.txt\": it lies outside the game folder"},
        {R"("Data/../../secret.txt")", "cannot include \"Data/../../secret.txt\": it lies outside the game folder"},
        {"\"" + scratch.path + "/secret.txt\"",
         "cannot include \"" + scratch.path + "/secret.txt\": it lies outside the game folder"},
        {R"("escape/secret")", "cannot include \"escape/secret\": it lies outside the game folder"},
        {R"("escape")", "cannot include \"escape/secret\": it lies outside the game folder"},
        {R"("escape/up")", "cannot include \"escape/up\": it is the game folder itself"},
        {R"("bad")", "cannot include \"bad/pipe\": it is not a regular file"},
        {R"(5)", "an entry of included_files must be a string, not a number"},
    };
    for (const auto& r : refused) {
        errors.clear();
        EXPECT_FALSE(pack(r.entry, &out, &errors)) << r.entry;
        ASSERT_EQ(errors.size(), 1u) << r.entry << "\n" << Pack_ErrorText(errors);
        EXPECT_EQ(errors[0].Text(), dir + "/game.json:1:21: " + r.error) << r.entry;
    }
}

}  // namespace
