// The packer: each chunk read back by its documented layout, manifest and
// code errors with file and line, and the tarnwick-pack tool.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LoaderTest.h"
#include "pack/ManifestKeys.h"
#include "support/TempFolder.h"

using namespace loadertest;

namespace {

// Reads a packed file by the chunk layouts the readers expect.
struct FileView {
    const twpack::PackOutput& out;
    uint32_t W(uint32_t at) const { return WordAt(out.data, at); }
    float F(uint32_t at) const
    {
        uint32_t w = W(at);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    std::string Text(uint32_t at) const { return at == 0 ? "<none>" : std::string((const char*)&out.data[at]); }
    // Record i of a chunk that is a count and a table of record offsets.
    uint32_t Record(const char* tag, uint32_t i) const
    {
        uint32_t p = ChunkPayload(out, tag);
        EXPECT_LT(i, W(p));
        return W(p + 4 + 4 * i);
    }
};

const char kGame[] = R"({
  "name": "layout",
  "options": {"errors_abort": true, "strict_variables": true, "show_cursor": false,
              "window_colour": "#102030", "version_major": 2, "constants": {"K": 5, "T": "\"t\""}},
  "scripts": {"scr_a": "return 1;", "scr_b": "return 2;"},
  "objects": {
    "obj_base": {"solid": true, "depth": 7, "persistent": true},
    "obj_kid": {"parent": "obj_base", "visible": false, "sprite": 3, "events": {
      "create": "a = 1;", "alarm11": "b = 2;", "collision:obj_base": "c = 3;",
      "keypress:A": "d = 4;", "user2": "e = 5;", "end_step": "f = 6;"}}
  },
  "rooms": {
    "rm_a": {"width": 300, "height": 200, "speed": 45, "persistent": true, "colour": "#FF0000",
             "caption": "Room A", "views_enabled": true, "clear_display_buffer": false,
             "creation_code": "g = 7;",
             "views": [{"visible": true, "x": 5, "follow": "obj_kid"}],
             "backgrounds": [{"visible": true, "background": 2, "stretch": true}],
             "instances": [{"object": "obj_kid", "x": 10, "y": 20, "creation_code": "h = 8;",
                            "scale_x": 2, "colour": "#80FFFFFF", "rotation": 90},
                           {"object": "obj_base", "x": -4, "y": 0, "id": 100050}]},
    "rm_b": {}
  },
  "paths": {"pth": {"kind": "smooth", "closed": false, "precision": 6, "points": [[1, 2], [3, 4, 50]]}},
  "timelines": {"tl": {"40": "i = 9;", "5": "j = 10;"}}
})";

TEST(Packer, ChunksFollowTheirLayouts)
{
    twpack::PackOutput out = PackOrFail(kGame);
    FileView v{out};
    std::string tags;
    for (const auto& c : out.chunks) tags += c.tag + " ";
    EXPECT_EQ(tags, "GEN8 OPTN PATH SCPT TMLN OBJT ROOM STRG ");

    // OPTN, newer layout.
    uint32_t o = ChunkPayload(out, "OPTN");
    EXPECT_EQ((int32_t)v.W(o), -1);
    EXPECT_EQ(v.W(o + 4), 2u);
    uint32_t flags = v.W(o + 8);
    EXPECT_TRUE(flags & (1u << 21));   // errors abort
    EXPECT_TRUE(flags & (1u << 22));   // strict variables
    EXPECT_FALSE(flags & (1u << 4));   // show cursor
    EXPECT_EQ(v.W(o + 20), 0x302010u);  // red in the low byte
    ASSERT_EQ(v.W(o + 60), 3u);
    EXPECT_EQ(v.Text(v.W(o + 64)), "K");
    EXPECT_EQ(v.Text(v.W(o + 68)), "5");
    EXPECT_EQ(v.Text(v.W(o + 72)), "T");
    EXPECT_EQ(v.Text(v.W(o + 76)), "\"t\"");
    EXPECT_EQ(v.Text(v.W(o + 80)), "VersionMajor");
    EXPECT_EQ(v.Text(v.W(o + 84)), "2");

    // SCPT: name, source text offset.
    uint32_t s = v.Record("SCPT", 1);
    EXPECT_EQ(v.Text(v.W(s)), "scr_b");
    EXPECT_EQ(v.Text(v.W(s + 4)), "return 2;");

    // OBJT (version 14): 20 words, then 12 event lists.
    uint32_t base = v.Record("OBJT", 0);
    EXPECT_EQ(v.Text(v.W(base)), "obj_base");
    EXPECT_EQ(v.W(base + 12), 1u);  // solid
    EXPECT_EQ(v.W(base + 16), 7u);  // depth
    EXPECT_EQ(v.W(base + 20), 1u);  // persistent
    EXPECT_EQ((int32_t)v.W(base + 24), -1);
    uint32_t kid = v.Record("OBJT", 1);
    EXPECT_EQ(v.W(kid + 4), 3u);  // sprite
    EXPECT_EQ(v.W(kid + 8), 0u);  // visible
    EXPECT_EQ(v.W(kid + 24), 0u);  // parent obj_base
    EXPECT_EQ(v.W(kid + 64), 0u);  // no shape points
    EXPECT_FLOAT_EQ(v.F(kid + 68), 0.2f);  // friction
    uint32_t events = kid + 80;
    ASSERT_EQ(v.W(events), 12u);
    struct Ev {
        int type, sub;
        const char* code;
    };
    const Ev expected[] = {{0, 0, "a = 1;"}, {2, 11, "b = 2;"}, {3, 2, "f = 6;"},
                           {4, 0, "c = 3;"}, {7, 12, "e = 5;"}, {9, 65, "d = 4;"}};
    for (const Ev& e : expected) {
        uint32_t list = v.W(events + 4 + 4 * (uint32_t)e.type);
        ASSERT_EQ(v.W(list), 1u) << e.type;
        uint32_t entry = v.W(list + 4);
        EXPECT_EQ((int)v.W(entry), e.sub) << e.type;
        uint32_t action = v.W(entry + 8);
        EXPECT_EQ(v.Text(v.W(action + 60)), e.code) << e.type;  // word 15: source text
    }
    EXPECT_EQ(v.W(v.W(events + 4 + 4 * 1)), 0u);  // no destroy event

    // ROOM.
    uint32_t r = v.Record("ROOM", 0);
    EXPECT_EQ(v.Text(v.W(r)), "rm_a");
    EXPECT_EQ(v.Text(v.W(r + 4)), "Room A");
    EXPECT_EQ(v.W(r + 8), 300u);
    EXPECT_EQ(v.W(r + 16), 45u);
    EXPECT_EQ(v.W(r + 20), 1u);
    EXPECT_EQ(v.W(r + 24), 0x0000FFu);
    EXPECT_EQ(v.Text(v.W(r + 32)), "g = 7;");
    EXPECT_EQ(v.W(r + 36), 5u);  // views, keep the display buffer
    uint32_t backgrounds = v.W(r + 40), views = v.W(r + 44), insts = v.W(r + 48), tiles = v.W(r + 52);
    ASSERT_EQ(v.W(backgrounds), 8u);
    EXPECT_EQ(v.W(v.W(backgrounds + 4) + 8), 2u);   // asset index
    EXPECT_EQ(v.W(v.W(backgrounds + 4) + 36), 1u);  // stretch
    EXPECT_EQ(v.W(v.W(backgrounds + 8)), 0u);       // second background invisible
    ASSERT_EQ(v.W(views), 8u);
    EXPECT_EQ(v.W(v.W(views + 4) + 4), 5u);
    EXPECT_EQ(v.W(v.W(views + 4) + 52), 1u);  // follows obj_kid
    EXPECT_EQ(v.W(tiles), 0u);
    ASSERT_EQ(v.W(insts), 2u);
    uint32_t i0 = v.W(insts + 4), i1 = v.W(insts + 8);
    EXPECT_EQ(v.W(i0), 10u);
    EXPECT_EQ(v.W(i0 + 8), 1u);
    EXPECT_EQ(v.W(i0 + 12), 100051u);  // numbered after the highest explicit id
    EXPECT_EQ(v.Text(v.W(i0 + 16)), "h = 8;");
    EXPECT_FLOAT_EQ(v.F(i0 + 20), 2.0f);
    EXPECT_EQ(v.W(i0 + 28), 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(v.F(i0 + 32), 90.0f);
    EXPECT_EQ((int32_t)v.W(i1), -4);
    EXPECT_EQ(v.W(i1 + 12), 100050u);
    EXPECT_EQ(v.W(i1 + 16), 0u);  // no creation code
    EXPECT_EQ(v.W(v.Record("ROOM", 1) + 32), 0u);

    // GEN8: last instance id and the room order.
    uint32_t h = ChunkPayload(out, "GEN8");
    EXPECT_EQ(v.W(h + 12), 100051u);
    EXPECT_EQ(v.W(h + 32 * 4), 2u);

    // PATH.
    uint32_t p = v.Record("PATH", 0);
    EXPECT_EQ(v.Text(v.W(p)), "pth");
    EXPECT_EQ(v.W(p + 4), 1u);
    EXPECT_EQ(v.W(p + 8), 0u);
    EXPECT_EQ(v.W(p + 12), 6u);
    ASSERT_EQ(v.W(p + 16), 2u);
    EXPECT_FLOAT_EQ(v.F(p + 20 + 12 + 8), 50.0f);
    EXPECT_FLOAT_EQ(v.F(p + 20 + 8), 100.0f);  // default speed

    // TMLN: moments in step order, each an event entry.
    uint32_t t = v.Record("TMLN", 0);
    ASSERT_EQ(v.W(t + 4), 2u);
    EXPECT_EQ(v.W(t + 8), 5u);
    EXPECT_EQ(v.W(t + 16), 40u);
    uint32_t moment = v.W(t + 12);
    EXPECT_EQ(v.Text(v.W(v.W(moment + 8) + 60)), "j = 10;");
}

TEST(Packer, CompiledModeWritesCodeEntriesAndChains)
{
    TestFunctionId();
    twpack::PackOutput out = PackOrFail(R"({
      "scripts": {"scr": "x = 1; loader_test_fn(x);"},
      "objects": {"o": {"events": {"step": "x = x + 1; loader_test_fn(\"s\", x);"}}},
      "rooms": {"r": {"creation_code": "y = 2;", "instances": [{"object": "o"}]}}
    })", twpack::CodeMode::Compiled);
    FileView v{out};
    std::string tags;
    for (const auto& c : out.chunks) tags += c.tag + " ";
    EXPECT_EQ(tags, "GEN8 OPTN PATH SCPT TMLN OBJT ROOM CODE VARI FUNC STRG ");
    uint32_t code = ChunkPayload(out, "CODE");
    ASSERT_EQ(v.W(code), 3u);
    EXPECT_EQ(v.Text(v.W(v.W(code + 4))), "Script.scr");
    EXPECT_EQ(v.Text(v.W(v.W(code + 8))), "Object.o.Step.0");
    EXPECT_EQ(v.Text(v.W(v.W(code + 12))), "Room.r");
    EXPECT_EQ(v.W(v.Record("SCPT", 0) + 4), 0u);  // code entry index
    uint32_t objt = v.Record("OBJT", 0);
    uint32_t stepList = v.W(objt + 80 + 4 + 4 * 3);
    EXPECT_EQ(v.W(v.W(v.W(stepList + 4) + 8) + 32), 1u);  // action word 8
    uint32_t room = v.Record("ROOM", 0);
    EXPECT_EQ(v.W(room + 32), 2u);
    uint32_t insts = v.W(room + 48);
    EXPECT_EQ(v.W(v.W(insts + 4) + 16), 0xFFFFFFFFu);  // no creation code

    // FUNC: one record whose chain visits both calls.
    uint32_t func = ChunkPayload(out, "FUNC");
    ASSERT_EQ(out.chunks[9].length, 12u);
    EXPECT_EQ(v.Text(v.W(func)), "loader_test_fn");
    EXPECT_EQ(v.W(func + 4), 2u);
    uint32_t first = v.W(func + 8);
    uint32_t second = first + v.W(first + 4);
    EXPECT_EQ(v.W(first) >> 24, 0xDAu);
    EXPECT_EQ(v.W(second) >> 24, 0xDAu);
    // STRG: the string constant "s".
    uint32_t strg = ChunkPayload(out, "STRG");
    ASSERT_GE(v.W(strg), 1u);
    bool found = false;
    for (uint32_t i = 0; i < v.W(strg); ++i) found = found || v.Text(v.W(strg + 4 + 4 * i) + 4) == "s";
    EXPECT_TRUE(found);
}

// Each bad manifest gives one error at its line and column; unknown keys and
// event names suggest the nearest known one.
TEST(Packer, ManifestErrorsNameTheirPlace)
{
    struct Case {
        const char* json;
        const char* error;  // the whole first diagnostic, or a part of it
    };
    const Case cases[] = {
        {"{\n  \"name\": \"x\",\n  \"nmae\": 1\n}",
         "game.json:3:3: unknown key \"nmae\" in the manifest; did you mean name?"},
        {"{\n\"objects\": {\"o\": {\n  \"depht\": 1}}}",
         "game.json:3:3: unknown key \"depht\" in object o; did you mean depth?"},
        {"{\"window\": {\"zzzzzzzz\": 1}}", "game.json:1:13: unknown key \"zzzzzzzz\" in window"},
        {"{\"window\": {\"Width\": 1}}", "unknown key \"Width\" in window; did you mean width?"},
        {"{\"rooms\": {\"r\": {\"views\": [{\"folow\": \"o\"}]}}}",
         "unknown key \"folow\" in view 0 of room r; did you mean follow?"},
        {"{\"objects\": {\"o\": {\"events\": {\n\"stpe\": \"\"}}}}",
         "game.json:2:1: unknown event \"stpe\" in object o; did you mean step?"},
        {"{\"objects\": {\"o\": {\"events\": {\"colision:o\": \"\"}}}}",
         "unknown event \"colision:o\" in object o; did you mean collision:o?"},
        {"{\"objects\": {\"o\": {\"events\": {\"keypress:spce\": \"\"}}}}", "did you mean keypress:space?"},
        {"{\"objects\": {\"o\": {\"events\": {\"mouse:left_buton\": \"\"}}}}", "did you mean mouse:left_button?"},
        {"{\"objects\": {\"o\": {\"events\": {\"other:room_strat\": \"\"}}}}", "did you mean other:room_start?"},
        {"{\"objects\": {\"o\": {\"events\": {\n\"alarm12\": \"\"}}}}",
         "game.json:2:1: unknown event \"alarm12\" in object o (alarm0 .. alarm11)"},
        {"{\"objects\": {\"o\": {\"events\": {\"step:3\": \"\"}}}}", "unknown event \"step:3\" in object o (step:0 .. step:2)"},
        {"{\"objects\": {\"o\": {\"events\": {\"create\": {\"fiel\": \"a.twc\"}}}}}",
         "unknown key \"fiel\" in the code of object o event create; did you mean file?"},
        {"{\"paths\": {\"p\": {\"kind\": \"smoth\"}}}", "path p kind cannot be \"smoth\"; did you mean smooth?"},
        {"{\"objects\": {\"o\": {\n\"parent\": \"nope\"}}}", "game.json:2:1: object o (its parent): no object named nope"},
        {"{\"objects\": {\"o\": {\"events\": {\n\"collision:q\": \"\"}}}}",
         "game.json:2:1: object o (collision event): no object named q"},
        {"{\"rooms\": {\"r\": {\"instances\": [\n  {\"object\": \"ghost\"}]}}}", "game.json:2:4: room r: no object named ghost"},
        {"{\"rooms\": {\"r\": {\"instances\": [{\"x\": 1}]}}}", "game.json:1:32: instance 0 of room r has no \"object\""},
        {"{\"objects\": {\"a\": {\"parent\": \"b\"}, \"b\": {\"parent\": \"a\"}}}", "its parents form a loop"},
        {"{\n\"window\": {\"width\": \"wide\"}}", "game.json:2:21: window width must be a number, not a string"},
        {"{\n\"window\": {\"width\": 1.5}}", "game.json:2:21: window width must be a whole number"},
        {"{\"rooms\": {\"r\": {\n\"colour\": \"red\"}}}", "game.json:2:11: room r colour must be a colour"},
        {"{\"scripts\": {\"s\": {\"file\": \"missing.twc\"}}}", "cannot read the code file \"missing.twc\""},
        {"{\"scripts\": {\"s\": 5}}", "script s must be code"},
        {"{\"scripts\": {\"dir\": \"nowhere\"}}", "game.json:1:21: cannot read the scripts folder \"nowhere\""},
        {"{\n\"name\": \"x\",\n\"name\": \"y\"}", "game.json:3:1: duplicate key \"name\""},
        {"{\n\"name\": \"x\"\n\"game_id\": 1}", "game.json:3:1: expected ',' or '}' in an object"},
        {"{\"timelines\": {\"t\": {\n\"soon\": \"\"}}}", "game.json:2:1: timeline t: a moment's key is its step"},
        {"{\"scripts\": {\"s\": {\"asm\": \"exit\"}}}", "s: assembly code needs --compiled"},
        {"{\"scripts\": {\"s\": \"\"},\n \"room_order\": [\"nowhere\"]}", "game.json:2:17: room_order: no room named nowhere"},
        {"{\"constants\": {\"1x\": 1}}", "game.json:1:16: constant name \"1x\" is not valid"},
        {"{\"options\": {\"constants\": {\"A\": 1,\n \"B\": \"A +\"}}}",
         "game.json:2:7: constant B has a value that cannot be evaluated"},
        {"{\"constants\": {\"C\": \"c_nothing_like_this\"}}", "constant C has a value that cannot be evaluated"},
        {"{\"vector_sprites\": {\"v\": {\"shapes\": [{\"polygns\": []}]}}}",
         "unknown key \"polygns\" in shape 0 of vector sprite v; did you mean polygons?"},
        {"{\"vector_sprites\": {\"v\": {\"shapes\": [{\"polygons\": [{\"points\": [[0, 0], [1, 1]]}]}],\n"
         "\"frames\": [{\"placements\": [{}]}]}}}",
         "vector sprite v shape 0: a polygon needs 3 points or more"},
        {"{\"vector_sprites\": {\"v\": {\"shapes\": [{\"fills\": [{\"bitmap\": 1}], \"polygons\": [{\"points\": "
         "[[0, 0], [1, 0], [0, 1]]}]}, {\"width\": 1, \"height\": 1, \"pixels\": [\"#FFFFFF\"]}],"
         "\"frames\": [{\"placements\": [{}]}]}}}",
         "a bitmap fill names an earlier bitmap; 1 is none"},
        {"{\"vector_sprites\": {\"v\": {\"shapes\": [], \"frames\": [{\"placements\": [{\"shape\": 2}]}]}}}",
         "vector sprite v frame 0: no shape 2"},
        {"{\"vector_sprites\": {\"v\": {\"shapes\": []}}}", "vector sprite v has no frames"},
        {"{\"vector_sprites\": {\"v\": {\"file\": \"missing.vxs\"}}}", "vector sprite v: cannot read \"missing.vxs\""},
    };
    for (const Case& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackManifest(c.json, settings, &out, &errors)) << c.json;
        ASSERT_FALSE(errors.empty()) << c.json;
        EXPECT_NE(errors[0].Text().find(c.error), std::string::npos) << errors[0].Text();
    }
}

// Every object whose parent chain comes back onto itself or runs into a loop
// is reported once, in object order; chains that end are not.
TEST(Packer, ParentLoopsReportEachObjectThatMeetsOne)
{
    const char* json = R"({"objects": {
        "a": {"parent": "b"}, "b": {"parent": "c"}, "c": {"parent": "b"}, "d": {"parent": "a"},
        "e": {}, "f": {"parent": "e"}, "g": {"parent": "g"}, "h": {"parent": "f"}}})";
    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(twpack::PackManifest(json, settings, &out, &errors));
    std::string reported;
    for (const twpack::Diagnostic& d : errors)
        if (d.Text().find("its parents form a loop") != std::string::npos) reported += d.Text().substr(d.Text().find("object ")) + "\n";
    EXPECT_EQ(reported, "object a: its parents form a loop\nobject b: its parents form a loop\n"
                        "object c: its parents form a loop\nobject d: its parents form a loop\n"
                        "object g: its parents form a loop\n");
}

// A name in the manifest that names nothing of its kind is reported at the
// key (or list entry) that gives it, with the nearest name of that kind.
TEST(Packer, MisspeltNamesPointAtTheirKey)
{
    ScratchFolder dir("pack");
    // A sound file's first bytes are all the manifest reader looks at.
    std::ofstream(dir.path + "/blip.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
    const char* names = R"("sprites": {"spr_player": {"frames": ["img_b"]}},
  "backgrounds": {"bg_sky": {"image": "img_b"}},
  "images": {"img_b": {"file": "b.png"}},
)";
    struct Case {
        std::string json;
        const char* error;  // the whole first diagnostic
    };
    auto game = [&](const std::string& rest) { return "{" + std::string(names) + rest + "}"; };
    const Case cases[] = {
        {game(R"(  "objects": {"obj_a": {
    "depth": 1, "sprite": "spr_playr"}})"),
         "game.json:5:17: object obj_a: no sprite named spr_playr; did you mean spr_player?"},
        {game(R"(  "objects": {"obj_a": {
    "mask": "SPR_PLAYER"}})"),
         "game.json:5:5: object obj_a (its mask): no sprite named SPR_PLAYER; did you mean spr_player?"},
        {game(R"(  "objects": {"obj_a": {}, "obj_b": {
    "parent": "obj_aa"}})"),
         "game.json:5:5: object obj_b (its parent): no object named obj_aa; did you mean obj_a?"},
        {game(R"(  "objects": {"obj_wall": {}, "obj_b": {"events": {
    "collision:obj_wal": ""}}})"),
         "game.json:5:5: object obj_b (collision event): no object named obj_wal; did you mean obj_wall?"},
        {game(R"(  "objects": {"obj_wall": {}},
  "rooms": {"rm": {"instances": [{"x": 4,
    "object": "obj_wal"}]}})"),
         "game.json:6:5: room rm: no object named obj_wal; did you mean obj_wall?"},
        {game(R"(  "objects": {"obj_player": {}},
  "rooms": {"rm": {"views": [{"visible": true,
    "follow": "obj_plyer"}]}})"),
         "game.json:6:5: room rm (a view's follow): no object named obj_plyer; did you mean obj_player?"},
        {game(R"(  "rooms": {"rm": {"backgrounds": [{"visible": true,
    "background": "bg_skye"}]}})"),
         "game.json:5:5: room rm: no background named bg_skye; did you mean bg_sky?"},
        {game(R"(  "rooms": {"rm": {"tiles": [{"x": 0,
    "background": "bg_ksy"}]}})"),
         "game.json:5:5: room rm: no background named bg_ksy; did you mean bg_sky?"},
        {game(R"(  "rooms": {"rm_start": {}, "rm_end": {}},
  "room_order": ["rm_end",
    "rm_strat"])"),
         "game.json:6:5: room_order: no room named rm_strat; did you mean rm_start?"},
        {game(R"(  "options": {"new_audio": true}, "audio_groups": ["audiogroup_default", "music"],
  "sounds": {"snd": {"file": "blip.wav",
    "group": "musik"}})"),
         "game.json:6:5: sound snd: no audio group named musik in audio_groups; did you mean music?"},
        {game(R"(  "vector_sprites": {}, "fonts": {"fnt": {"glyphs": [],
    "image": "img_c"}})"),
         "game.json:5:5: font fnt: no image named img_c; did you mean img_b?"},
        // Images: a sprite's frame at its entry, a background's image at its key.
        {R"({"images": {"img_b": {"file": "b.png"}},
  "sprites": {"spr": {"frames": [
    "img_bb"]}}})",
         "game.json:3:5: sprite spr: no image named img_bb; did you mean img_b?"},
        {R"({"images": {"img_b": {"file": "b.png"}},
  "backgrounds": {"bg": {"transparent": true, "image": "img_d"}}})",
         "game.json:2:47: background bg: no image named img_d; did you mean img_b?"},
        // Nothing near: the place alone.
        {game(R"(  "objects": {"obj_a": {
    "sprite": "zzzzzzzz"}})"),
         "game.json:5:5: object obj_a: no sprite named zzzzzzzz"},
    };
    for (const Case& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackManifest(c.json, settings, &out, &errors, dir.path)) << c.json;
        ASSERT_FALSE(errors.empty()) << c.json;
        EXPECT_EQ(errors[0].Text(), c.error) << c.json;
    }
}

TEST(Packer, NearestNameIsALikelyTypo)
{
    const std::vector<std::string> names = {"width", "height", "flags", "background", "backgrounds"};
    struct Case {
        const char* word;
        const char* nearest;
    };
    const Case cases[] = {
        {"widht", "width"}, {"heigth", "height"}, {"HEIGHT", "height"}, {"flag", "flags"},
        {"bakground", "background"}, {"bckgrounds", "backgrounds"}, {"wide", ""}, {"x", ""}, {"colour", ""},
    };
    const twpack::NameList list(names);
    for (const Case& c : cases) EXPECT_EQ(list.Nearest(c.word), c.nearest) << c.word;
}

// Constants are evaluated when packing, in order, with the game's names.
TEST(Packer, ConstantsEvaluateWhenPacking)
{
    twpack::PackOutput out = PackOrFail(R"({
      "constants": {"A": 2, "B": "A * 3 + 1", "T": "\"t\" + \"u\"", "O": "obj_b"},
      "objects": {"obj_a": {}, "obj_b": {}},
      "scripts": {"s": "return B + O;"},
      "rooms": {"r": {}}
    })");
    EXPECT_FALSE(out.data.empty());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Code errors point at line and column: of the code file, or of the
// manifest for inline code (escapes counted as written).
TEST(Packer, CodeErrorsNameFileLineAndColumn)
{
    ScratchFolder dir("pack");
    mkdir((dir.path + "/code").c_str(), 0775);
    WriteText(dir.path + "/code/step.twc", "x = 1;\ny = 2;\nz = ) 3;\n");
    WriteText(dir.path + "/game.json",
              "{\"objects\": {\"o\": {\"events\": {\n"
              "  \"step\": {\"file\": \"code/step.twc\"},\n"
              "  \"draw\": \"a = 1;\\n\\tb = (;\",\n"
              "  \"create\": {\"asm\": \"push.e 1\\nbogus\"}}}}}\n");
    twpack::PackSettings settings;
    settings.mode = twpack::CodeMode::Compiled;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(twpack::PackFolder(dir.path, settings, &out, &errors));
    ASSERT_EQ(errors.size(), 3u) << Pack_ErrorText(errors);
    EXPECT_EQ(errors[0].Text().rfind(dir.path + "/code/step.twc:3:5: Object.o.Step.0: ", 0), 0u) << errors[0].Text();
    // "a = 1;\n\tb = (;" starts at column 12; its ';' after "(" stands at
    // column 27 (each escape takes two columns).
    EXPECT_EQ(errors[1].Text().rfind(dir.path + "/game.json:3:27: Object.o.Draw.0: ", 0), 0u) << errors[1].Text();
    // Assembly: the line's first byte.
    EXPECT_EQ(errors[2].Text().rfind(dir.path + "/game.json:4:32: Object.o.Create.0: ", 0), 0u) << errors[2].Text();

    // Unchecked, the same game packs in source mode.
    settings.mode = twpack::CodeMode::Source;
    settings.check = false;
    WriteText(dir.path + "/game.json",
              "{\"objects\": {\"o\": {\"events\": {\n"
              "  \"step\": {\"file\": \"code/step.twc\"},\n"
              "  \"draw\": \"a = 1;\\n\\tb = (;\"}}}}\n");
    errors.clear();
    EXPECT_TRUE(twpack::PackFolder(dir.path, settings, &out, &errors)) << Pack_ErrorText(errors);
}

// The packer's own words for code errors: the nearest function for an
// unknown one, the counts a call takes, an unclosed string at its quote;
// code errors come with the manifest's in one pass.
TEST(Packer, CodeErrorsSayWhatToWrite)
{
    struct Case {
        const char* json;
        std::vector<std::string> errors;  // every diagnostic, whole
    };
    const Case cases[] = {
        {R"({"objects": {"o": {"events": {"create": "draw_sprit(0, 0, 0, 0);"}}}})",
         {"game.json:1:42: Object.o.Create.0: Unknown function or script: draw_sprit; did you mean draw_sprite?"}},
        // Scripts and extension functions are near too; nothing near says nothing more.
        {R"({"scripts": {"scr_move": "return 1;"}, "objects": {"o": {"events": {"create": "scr_mvoe();"}}}})",
         {"game.json:1:80: Object.o.Create.0: Unknown function or script: scr_mvoe; did you mean scr_move?"}},
        {R"({"objects": {"o": {"events": {"create": "qqqqqqqqqq();"}}}})",
         {"game.json:1:42: Object.o.Create.0: Unknown function or script: qqqqqqqqqq"}},
        {R"({"objects": {"o": {"events": {"create": "draw_sprite(0, 0, 0);"}}}})",
         {"game.json:1:61: Object.o.Create.0: Wrong number of arguments to function or script. (draw_sprite takes "
          "4 arguments, not 3)"}},
        {R"({"objects": {"o": {"events": {"create": "x = abs();"}}}})",
         {"game.json:1:50: Object.o.Create.0: Wrong number of arguments to function or script. (abs takes 1 "
          "argument, not 0)"}},
        // The error is at the opening quote, not where the compiler stumbled.
        {"{\"objects\": {\"o\": {\"events\": {\"create\": \"x = 1;\\nshow_debug_message('abc);\\ny = 2;\"}}}}",
         {"game.json:1:69: Object.o.Create.0: this string is never closed (no closing ')"}},
        // A string that a quote meant to open the next line's string closed:
        // the error names where it opened, in the manifest's columns.
        {"{\"objects\": {\"o\": {\"events\": {\"create\": \"a = \\\"ab;\\nb = \\\"cd\\\";\"}}}}",
         {"game.json:1:61: Object.o.Create.0: this string is never closed (no closing \") (the string opened at 1:46 "
          "runs over a line end; is a closing quote missing?)"}},
        {"{\"objects\": {\"o\": {\"events\": {\"create\": \"a = 'ab;\\nb = 'cd;\"}}}}",
         {"game.json:1:59: Object.o.Create.0: Assignment operator expected. (the string opened at 1:46 runs over a "
          "line end; is a closing quote missing?)"}},
        // A quote inside a comment or the other kind of string opens nothing.
        {R"({"objects": {"o": {"events": {"create": "// it's\n/* it's */ x = \"'\"; y = ;"}}}})",
         {"game.json:1:77: Object.o.Create.0: Unexpected symbol in expression."}},
        // Manifest errors do not hide the code's.
        {"{\"objects\": {\"o\": {\"depht\": 1, \"events\": {\"create\": \"x = ;\"}}},\n\"rooms\": {\"r\": {\"widht\": 1}}}",
         {"game.json:1:20: unknown key \"depht\" in object o; did you mean depth?",
          "game.json:2:17: unknown key \"widht\" in room r; did you mean width?",
          "game.json:1:58: Object.o.Create.0: Unexpected symbol in expression."}},
    };
    for (const Case& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackManifest(c.json, settings, &out, &errors)) << c.json;
        std::vector<std::string> texts;
        for (const twpack::Diagnostic& d : errors) texts.push_back(d.Text());
        EXPECT_EQ(texts, c.errors) << c.json;
    }
}

// Warnings: the game packs, and what is very likely wrong is said at its
// place.
TEST(Packer, WarningsNameLikelyMistakes)
{
    const char* rooms = R"("rooms": {"rm_over": {}, "rm_start": {}})";
    auto game = [&](const std::string& options, const std::string& create) {
        return "{" + options + "\"objects\": {\"o\": {\"events\": {\"create\": \"" + create + "\"}}}, " + rooms + "}";
    };
    const std::string none;
    const std::string engine = R"("options": {"new_audio": true}, )";
    const struct {
        std::string json;
        std::vector<std::string> warnings;
    } cases[] = {
        // Read, never assigned, one edit from a room: at the name.
        {game(none, "room_goto(rm_ovr);"),
         {"game.json:1:52: warning: Object.o.Create.0: rm_ovr is read but never assigned; did you mean rm_over?"}},
        // Assigned somewhere, or near nothing: no warning.
        {game(none, "rm_ovr = rm_over; room_goto(rm_ovr);"), {}},
        {game(none, "other.rm_ovr = 1; x = rm_ovr;"), {}},
        {game(none, "x = y;"), {}},
        {game(none, "x = rm_over + rm_start;"), {}},
        // The audio engine's functions with the older layer chosen; the
        // engine's own switch is fine.
        {game(none, "audio_play_sound(0, 1, false); audio_system(); sound_play(0);"),
         {"game.json:1:42: warning: Object.o.Create.0: audio_play_sound does nothing: the options choose the older "
          "sound layer (sound_* functions); set \"new_audio\": true in options for the audio engine"}},
        {game(engine, "audio_play_sound(0, 1, false);"), {}},
        // A string left open that still compiles.
        {game(none, "x = 1; y = 'abc"),
         {"game.json:1:53: warning: Object.o.Create.0: this string is never closed; it runs to the end of the code"}},
        // An extension's init or final that is no script and no function of
        // its package (another package's does not count).
        {R"({"scripts": {"scr_start": "return 0;"}, "extensions": {"P": {"files": [{"name": "a.ext",
 "init": "scr_strat", "final": "p_end", "functions": {"p_end": {}}}]},
  "Q": {"files": [{"name": "b.ext", "final": "p_end", "functions": {"q_fn": {}}}]}}, "rooms": {"r": {}}})",
         {"game.json:2:2: warning: extension P file a.ext (its init): no script or function of the package named "
          "scr_strat; did you mean scr_start?",
          "game.json:3:37: warning: extension Q file b.ext (its final): no script or function of the package named "
          "p_end"}},
        {game(none, "x = \\\"a\\ny\\\" + 'q"),
         {"game.json:1:57: warning: Object.o.Create.0: this string is never closed; it runs to the end of the code "
          "(the string opened at 1:46 runs over a line end; is a closing quote missing?)"}},
    };
    for (const auto& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_TRUE(twpack::PackManifest(c.json, settings, &out, &errors)) << c.json << Pack_ErrorText(errors);
        std::vector<std::string> texts;
        for (const twpack::Diagnostic& d : out.warnings) texts.push_back(d.Text());
        EXPECT_EQ(texts, c.warnings) << c.json;
    }
}

// A text equal to a resource's name, passed where the built-in takes that
// kind of resource (the kinds of the built-ins' reference data), reads as 0:
// a warning at the text's quote names the call, the argument and the kind.
TEST(Packer, QuotedResourceNamesWarn)
{
    ScratchFolder dir("pack");
    std::ofstream(dir.path + "/blip.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
    WriteText(dir.path + "/step.twc", "if (x) {\n    sound_play(\"snd_pickup\");\n}\n");
    auto game = [](const std::string& create, const std::string& options = "") {
        return "{" + options + R"("sounds": {"snd_pickup": {"file": "blip.wav"}}, "scripts": {"scr_move": "return 0;"},
  "paths": {"pth_loop": {}}, "timelines": {"tl_intro": {}},
  "constants": {"GEM": "\"obj_gem\""},
  "objects": {"obj_gem": {}, "o": {"events": {"create": ")" +
               create + R"(", "step": {"file": "step.twc"}}}},
  "rooms": {"rm_over": {}}})";
    };
    const std::string step =
        "step.twc:2:16: warning: Object.o.Step.0: sound_play's argument 1 is the text \"snd_pickup\"; the sound "
        "snd_pickup is meant without quotes";
    auto warning = [&](const std::string& at, const std::string& text) {
        return dir.path + "/game.json:" + at + ": warning: Object.o.Create.0: " + text;
    };
    const struct {
        std::string json;
        std::vector<std::string> warnings;  // before the code file's
    } cases[] = {
        // The kind written with the argument, an area's argument name, the
        // names every area shares; either quote; a constant's text.
        {game("instance_create(0, 0, 'obj_gem');"),
         {warning("4:80", "instance_create's argument 3 is the text \"obj_gem\"; the object obj_gem is meant without "
                          "quotes")}},
        {game("if instance_exists(\\\"obj_gem\\\") room_goto(\\\"rm_over\\\");"),
         {warning("4:77", "instance_exists's argument 1 is the text \"obj_gem\"; the object obj_gem is meant without "
                          "quotes"),
          warning("4:100", "room_goto's argument 1 is the text \"rm_over\"; the room rm_over is meant without quotes")}},
        {game("instance_create(0, 0, GEM);"),
         {warning("4:80", "instance_create's argument 3 is the text \"obj_gem\"; the object obj_gem is meant without "
                          "quotes")}},
        // script_execute's script, but not the arguments it passes on.
        {game("script_execute('scr_move', 'pth_loop', 'rm_over');"),
         {warning("4:73", "script_execute's argument 1 is the text \"scr_move\"; the script scr_move is meant "
                          "without quotes")}},
        {game("path_start('pth_loop', 1, 0, 0); timeline_exists('tl_intro');"),
         {warning("4:69", "path_start's argument 1 is the text \"pth_loop\"; the path pth_loop is meant without "
                          "quotes"),
          warning("4:107", "timeline_exists's argument 1 is the text \"tl_intro\"; the timeline tl_intro is meant "
                          "without quotes")}},
        // A voice may be a sound.
        {game("audio_stop_sound('snd_pickup');", R"("options": {"new_audio": true}, )"),
         {warning("4:75", "audio_stop_sound's argument 1 is the text \"snd_pickup\"; the sound snd_pickup is meant "
                          "without quotes")}},
        // No warning: a text where a text is taken, a name of another kind
        // or of nothing, a name without quotes, a variable.
        {game("show_debug_message('obj_gem'); x = asset_get_index('rm_over');"), {}},
        {game("draw_sprite('rm_over', 0, 0, 0); room_goto('rm_under'); room_goto(rm_over);"), {}},
        {game("r = 'rm_over'; room_goto(r);"), {}},
    };
    for (const auto& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_TRUE(twpack::PackManifest(c.json, settings, &out, &errors, dir.path, dir.path + "/game.json"))
            << c.json << Pack_ErrorText(errors);
        std::vector<std::string> texts;
        for (const twpack::Diagnostic& d : out.warnings) texts.push_back(d.Text());
        std::vector<std::string> expected = c.warnings;
        expected.push_back(dir.path + "/" + step);
        EXPECT_EQ(texts, expected) << c.json;
    }
}

// "scripts": {"dir": FOLDER}: every .twc file of the folder is a script
// named after it, in file-name order, beside scripts named in the manifest.
TEST(Packer, ScriptFolderNamesScriptsAfterTheirFiles)
{
    ScratchFolder dir("pack");
    mkdir((dir.path + "/scripts").c_str(), 0775);
    mkdir((dir.path + "/scripts/sub.twc").c_str(), 0775);
    WriteText(dir.path + "/scripts/scr_b.twc", "return 2;");
    WriteText(dir.path + "/scripts/scr_a.twc", "return scr_b() + 1;");
    WriteText(dir.path + "/scripts/notes.txt", "not code");
    WriteText(dir.path + "/game.json",
              "{\"scripts\": {\"scr_first\": \"return 0;\", \"dir\": \"scripts\"}, \"rooms\": {\"r\": {}}}");
    twpack::Game game;
    std::vector<twpack::Diagnostic> errors;
    std::ifstream in(dir.path + "/game.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(twpack::ReadManifest(json, dir.path, "game.json", &game, &errors)) << Pack_ErrorText(errors);
    ASSERT_EQ(game.scripts.size(), 3u);
    EXPECT_EQ(game.scripts[0].name, "scr_first");
    EXPECT_EQ(game.scripts[1].name, "scr_a");
    EXPECT_EQ(game.scripts[2].name, "scr_b");
    EXPECT_EQ(game.scripts[1].code.place.file, dir.path + "/scripts/scr_a.twc");
    twpack::PackSettings settings;
    twpack::PackOutput out;
    EXPECT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
    EXPECT_EQ(out.contents, "3 scripts, 1 room");

    // A file name that is no script name.
    WriteText(dir.path + "/scripts/2nd.twc", "return 3;");
    errors.clear();
    twpack::Game bad;
    EXPECT_FALSE(twpack::ReadManifest(json, dir.path, "game.json", &bad, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text(), dir.path + "/scripts/2nd.twc:1: the script name \"2nd\" (the file's name) is not "
                                           "valid: a letter or '_' first, then letters, digits or '_'");
}

// The tool: exit statuses, one line on success, errors on stderr in the
// file:line:column form with paths as given, folders made for the output,
// options.ini beside it.
TEST(Packer, ToolPacksAFolder)
{
    // The tool is built beside the test.
    const std::string tool = PackTest_Tool();
    ASSERT_FALSE(tool.empty());
    ScratchFolder scratch("pack");
    const std::string& dir = scratch.path;
    auto run = [&](const std::string& args, std::string* out, std::string* err) {
        std::string cmd = "cd '" + dir + "' && '" + tool + "' " + args + " >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        std::ifstream o(dir + "/out.txt"), e(dir + "/err.txt");
        out->assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
        err->assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run("", &out, &err), 2);
    EXPECT_NE(err.find("usage: tarnwick-pack"), std::string::npos);

    WriteText(dir + "/game.json", "{\n  \"rooms\": {\"r\": {\"speed\": 0}}\n}\n");
    EXPECT_EQ(run(".", &out, &err), 1);
    EXPECT_EQ(err, "game.json:2:28: room r speed must be a whole number from 1 to 2147483647\n"
                   "tarnwick-pack: 1 error\n");

    // A syntax error in scripts/a.twc, line 3, column 5.
    mkdir((dir + "/scripts").c_str(), 0775);
    WriteText(dir + "/scripts/a.twc", "var1 = 1;\nvar2 = 2;\nx = ) 3;\n");
    WriteText(dir + "/game.json", "{\"scripts\": {\"dir\": \"scripts\"}, \"rooms\": {\"r\": {}}}");
    EXPECT_EQ(run(".", &out, &err), 1);
    EXPECT_EQ(err.rfind("scripts/a.twc:3:5: Script.a: ", 0), 0u) << err;
    EXPECT_EQ(run("'" + dir + "'", &out, &err), 1);
    EXPECT_EQ(err.rfind(dir + "/scripts/a.twc:3:5: Script.a: ", 0), 0u) << err;

    // Warnings go to standard error and pack; --werror makes them fail.
    WriteText(dir + "/scripts/a.twc", "return scr_b;\n");
    WriteText(dir + "/scripts/scr_a.twc", "return 1;\n");
    EXPECT_EQ(run(".", &out, &err), 0) << err;
    EXPECT_EQ(err, "scripts/a.twc:1:8: warning: Script.a: scr_b is read but never assigned; did you mean scr_a?\n"
                   "tarnwick-pack: 1 warning\n");
    EXPECT_EQ(run("--werror -o w/g.ios .", &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/w/g.ios"));
    std::filesystem::remove(dir + "/scripts/scr_a.twc");

    WriteText(dir + "/scripts/a.twc", "return 1;\n");
    WriteText(dir + "/options.ini", "[iOS]\nDebug=1\n");
    EXPECT_EQ(run("--compiled -o out/new/g.ios .", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "tarnwick-pack: wrote out/new/g.ios (" + std::to_string(std::filesystem::file_size(dir + "/out/new/g.ios")) +
                       " bytes): 1 script, 1 room, compiled code, debug symbols in out/new/g.vxdebug\n");
    std::ifstream packed(dir + "/out/new/g.ios", std::ios::binary);
    char head[4] = {};
    packed.read(head, 4);
    EXPECT_EQ(std::string(head, 4), "FORM");
    std::ifstream ini(dir + "/out/new/options.ini");
    EXPECT_TRUE(ini.good());
}

}  // namespace
