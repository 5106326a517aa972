// Packed games with rooms: instances created in depth order, the order of
// creation codes, room_add and room_duplicate, the room order, the tile
// built-ins, and what the ROOM reader makes of a room's record.
#include <cstring>

#include "Code/Code.h"
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

// Each test in this fixture runs twice, once per code mode listed in the instantiation below, so
// room behaviour is checked with creation codes packed as source and as compiled code.
class PackedRooms : public GameTest, public testing::WithParamInterface<twpack::CodeMode> {
protected:
    void LoadGame(const std::string& json)
    {
        std::string log;
        // The load log is printed only when loading fails, so a failed test shows the pack or load
        // error that stopped it.
        ASSERT_TRUE(Load(json, GetParam(), &log)) << log;
    }

    // The x of each active instance, head to tail.
    static std::string ActiveOrder()
    {
        std::string s;
        // Walks the current room's active list from activeHead along next and truncates each x to
        // an int. Every entry ends with a space, so instances at 2, 4 and 1 give "2 4 1 ".
        for (CInstance* i = g_Room.current->activeHead; i != nullptr; i = i->next) s += std::to_string((int)i->x) + " ";
        return s;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, PackedRooms, testing::Values(twpack::CodeMode::Source, twpack::CodeMode::Compiled),
                         [](const testing::TestParamInfo<twpack::CodeMode>& info) {
                             // Gives the two instances readable names, Source and Compiled, in
                             // place of parameter indices.
                             return info.param == twpack::CodeMode::Source ? "Source" : "Compiled";
                         });

TEST_P(PackedRooms, InstancesInDepthOrderAndCreationCodesInOrder)
{
    LoadGame(R"({
      "objects": {
        "obj_back": {"depth": 5, "events": {
          "create": "show_debug_message(\"create \" + string(test_x()));",
          "room_start": "show_debug_message(\"room start \" + string(test_x()));"}},
        "obj_front": {"depth": -3, "events": {"create": "show_debug_message(\"create \" + string(test_x()));"}},
        "obj_mid": {"events": {"create": "show_debug_message(\"create \" + string(test_x()));",
                               "game_start": "show_debug_message(\"game start\");"}}
      },
      "rooms": {"rm": {
        "creation_code": "show_debug_message(\"room code\");",
        "instances": [
          {"object": "obj_back", "x": 1, "creation_code": "show_debug_message(\"code 1\");"},
          {"object": "obj_front", "x": 2},
          {"object": "obj_back", "x": 3, "creation_code": "show_debug_message(\"code 3\");"},
          {"object": "obj_mid", "x": 4}]}}
    })");
    // Each instance's create event runs straight after it is made, followed by its own creation
    // code, in the order the room lists them. Game start comes only after all instances exist,
    // then the room's creation code, then room start for the two obj_back instances.
    EXPECT_EQ(Capture([&] { StartFirstRoom(); }),
              "create 1\ncode 1\ncreate 2\ncreate 3\ncode 3\ncreate 4\n"
              "game start\nroom code\nroom start 1\nroom start 3\n");
    // The active list is sorted by depth. obj_front (-3) comes first and obj_mid, which sets no
    // depth, sorts before both obj_back instances (5). Those two equal depths keep their listed
    // order, 1 then 3.
    EXPECT_EQ(ActiveOrder(), "2 4 1 3 ");
    EXPECT_EQ(g_Room.current->createdCount, 4);
    EXPECT_EQ(g_Object.idMap.Count(), 4);
}

TEST_P(PackedRooms, RoomAddAndDuplicateNamesAndIndices)
{
    // rm0..rm4 occupy indices 0-4, so room_add returns 5 and room_duplicate(0) returns 6.
    // room_exists gives 1 for 6 and 0 for 7, printed as "10". Duplicating room 9 then raises an
    // error.
    LoadGame(R"({
      "rooms": {
        "rm0": {"creation_code": "show_debug_message(string(room_add()) + \" \" + room_get_name(5)); show_debug_message(string(room_duplicate(0)) + \" \" + room_get_name(6)); show_debug_message(string(room_exists(6)) + string(room_exists(7))); room_duplicate(9);"},
        "rm1": {}, "rm2": {}, "rm3": {}, "rm4": {}
      }
    })");
    std::string out = Capture([&] { StartFirstRoom(); });
    // Only the start of the output is fixed; the error's message is searched for separately below.
    const std::string lines = "5 __newroom5\n6 __newroom6\n10\nERROR!!! :: ";
    EXPECT_EQ(out.compare(0, lines.size(), lines), 0) << out;
    EXPECT_NE(out.find("\n\n\nTrying to duplicate non-existing room.\n"), std::string::npos) << out;
    // Seven rooms: five loaded, plus one added and one duplicated. The failed duplicate of room 9
    // adds none.
    EXPECT_EQ(Room_Count(), 7);
    EXPECT_EQ(Room_Find("__newroom5"), 5);
    EXPECT_EQ(Room_Find("rm3"), 3);
    EXPECT_EQ(Room_Find("rm9"), -1);
    // Rooms made at run time stay outside the room order.
    EXPECT_EQ(Room_OrderCount(), 5);
    // Room 4 ends the loaded order, and rooms 5 and 6 are not in it, so stepping from or to them
    // gives -1.
    EXPECT_EQ(Room_Next(4), -1);
    EXPECT_EQ(Room_Previous(5), -1);
    EXPECT_EQ(Room_Next(6), -1);
    // The duplicate owns a copy of the stored description.
    EXPECT_TRUE(Room_Data(6)->ownsStoredData);
    EXPECT_NE(Room_Data(6)->stored, Room_Data(0)->stored);
}

TEST_P(PackedRooms, TileBuiltinsFindShiftAndDeleteTiles)
{
    // Background 0 is given a 64 x 64 size so tile_add on it succeeds. Background 3 is never set,
    // so the last tile_add fails.
    TestBackground_Set(0, 64, 64);
    // The creation code, one statement per literal (JSON texts hold no line
    // breaks).
    LoadGame(R"({"rooms": {"rm": {"creation_code": ")"
             R"(global.a = tile_add(0, 0, 0, 16, 16, 10, 10, 100);)"
             R"(global.b = tile_add(0, 0, 0, 16, 16, 20, 10, 100);)"
             R"(global.c = tile_add(0, 0, 0, 16, 16, 0, 0, 50);)"
             R"(show_debug_message(string(global.b - global.a) + \" \" + string(tile_get_count()));)"
             R"(show_debug_message(string(tile_layer_find(100, 25, 12) == global.b) + string(tile_layer_find(100, 5, 5)) + string(tile_layer_find(50, 5, 5) == global.c));)"
             R"(tile_layer_shift(100, 5, -2);)"
             R"(show_debug_message(string(tile_get_x(global.a)) + \",\" + string(tile_get_y(global.a)) + \" \" + string(tile_get_x(global.c)));)"
             R"(tile_delete(global.a);)"
             R"(show_debug_message(string(tile_exists(global.a)) + string(tile_exists(global.b)) + \" \" + string(tile_get_count()) + \" \" + string(tile_get_id(0) == global.b));)"
             R"(tile_layer_delete_at(50, 1, 1);)"
             R"(show_debug_message(string(tile_get_count()));)"
             R"(tile_get_x(global.a);)"
             R"(show_debug_message(string(tile_add(3, 0, 0, 1, 1, 0, 0, 0)));)"
             R"("}}})");
    std::string out = Capture([&] { StartFirstRoom(); });
    // Tiles a and b take consecutive ids, so b - a is 1, with 3 tiles in all. Both a (x 10-26) and
    // b (x 20-36) cover (25, 12), and the find returns b. Nothing on layer 100 covers (5, 5),
    // giving -1, while c on layer 50 does. The shift moves a from 10,10 to 15,8 and leaves c, on
    // another layer, at 0. After a is deleted, b is tile 0 of 2. Deleting at (1, 1) on layer 50
    // removes c, leaving 1.
    const std::string lines = "1 3\n1-11\n15,8 0\n01 2 1\n1\nERROR!!! :: ";
    EXPECT_EQ(out.compare(0, lines.size(), lines), 0) << out;
    EXPECT_NE(out.find("\n\n\nTile does not exist.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\n\nBackground does not exist.\n"), std::string::npos) << out;
    // The failed tile_add on the missing background 3 returns -1.
    EXPECT_NE(out.find("\n-1\n"), std::string::npos) << out;
}

TEST_P(PackedRooms, ARoomRecordAsRead)
{
    // Background 2 is 64 x 32: a stretched layer takes its scale from it.
    ScratchFolder folder("rooms");
    fixtures::PNGSpec spec;
    spec.width = 64;
    spec.height = 32;
    // Each of the 32 rows is 64 pixels of four bytes, all 255.
    spec.rows.assign(32, fixtures::Bytes(64 * 4, 255));
    WriteRaw(folder.path + "/bg.png", fixtures::MakePNG(spec));
    LoadGame(R"({
      "images": {"img": {"file": ")" + folder.path + R"(/bg.png"}},
      "backgrounds": {"bg0": {"image": "img"}, "bg1": {"image": "img"}, "bg2": {"image": "img"}},
      "objects": {"obj": {}},
      "rooms": {
        "rm_a": {"caption": "Level", "width": 640, "height": 480, "speed": 45, "persistent": true,
                 "colour": "#102030", "show_colour": false, "clear_display_buffer": false,
                 "physics": {"gravity_x": -1.5, "gravity_y": 9.8, "pixels_to_metres": 0.25},
                 "backgrounds": [{"visible": true, "background": 2, "x": 3, "y": 4, "speed_h": 2, "stretch": true},
                                 {"background": 7, "tile_h": false}],
                 "views_enabled": true,
                 "views": [{"visible": true, "x": 10, "y": 20, "width": 320, "height": 240, "port_x": 1,
                            "port_width": 300, "port_height": 200, "follow": "obj"}],
                 "instances": [{"object": "obj", "x": 5, "y": 6, "scale_x": 2, "scale_y": 0.5,
                                "colour": "#80FF0000", "rotation": 30}]},
        "rm_empty": {}
      },
      "room_order": ["rm_empty", "rm_a"]
    })");
    CRoom* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->caption, "Level");
    EXPECT_STREQ(Room_Name(0), "rm_a");
    EXPECT_EQ(r->speed, 45);
    EXPECT_TRUE(r->persistent);
    // "#102030" is stored with its bytes reversed: red 0x10 ends in the low byte.
    EXPECT_EQ(r->colour, 0x302010u);
    EXPECT_FALSE(r->showColour);
    EXPECT_TRUE(r->viewsEnabled);
    EXPECT_FALSE(r->clearViewBackground);
    EXPECT_FALSE(r->clearDisplayBuffer);
    EXPECT_TRUE(r->usesPhysics);
    // Gravity is held as whole numbers: -1.5 and 9.8 truncate toward zero to -1 and 9.
    EXPECT_EQ(r->gravityX, -1);
    EXPECT_EQ(r->gravityY, 9);
    EXPECT_FLOAT_EQ(r->pixelsToMetres, 0.25f);
    const RoomBackground& b = r->backgrounds[0];
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.background, 2);
    EXPECT_EQ(b.x, 3.0f);
    EXPECT_EQ(b.hspeed, 2.0f);
    // The stretched layer scales background 2 to the room: 640 / 64 = 10 and 480 / 32 = 15.
    EXPECT_EQ(b.xscale, 10.0f);
    EXPECT_EQ(b.yscale, 15.0f);
    EXPECT_EQ(r->backgrounds[1].background, 7);
    EXPECT_FALSE(r->backgrounds[1].tileH);
    // The second layer is not stretched, so its scale stays 1.
    EXPECT_EQ(r->backgrounds[1].xscale, 1.0f);
    const RoomView& v = r->views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 10.0f);
    EXPECT_EQ(v.viewW, 320.0f);
    EXPECT_EQ(v.portX, 1);
    EXPECT_EQ(v.portW, 300);
    // The view follows "obj", object index 0.
    EXPECT_EQ(v.object, 0);
    EXPECT_EQ(v.surface, -1);
    EXPECT_EQ(r->code, nullptr);

    // The empty room's record lost its instance list.
    CRoom* empty = Room_Data(1);
    EXPECT_EQ(empty->storedInstances, nullptr);
    u32 field;
    // Offset 48 of the empty room's stored record reads as zero, matching its null instance list.
    std::memcpy(&field, empty->stored + 48, 4);
    EXPECT_EQ(field, 0u);
    EXPECT_TRUE(empty->clearDisplayBuffer);

    // The order starts with rm_empty; the instance of rm_a as its record says.
    EXPECT_EQ(Room_First(), 1);
    auto* run = new CRoom;
    // Copying with true makes the record's instance in the copy. It joins the id map (checked
    // below), and deleting the copy takes it out again.
    run->CopyFrom(r, true);
    ASSERT_EQ(run->activeCount, 1);
    CInstance* i = run->activeHead;
    EXPECT_EQ(i->x, 5.0f);
    EXPECT_EQ(i->imageXScale, 2.0f);
    EXPECT_EQ(i->imageYScale, 0.5f);
    // In "#80FF0000" the 0x80 becomes the alpha, 128 / 255, and the red channel lands in the low
    // byte of the blend, 0xFF.
    EXPECT_EQ(i->imageBlend, 0xFFu);
    EXPECT_FLOAT_EQ(i->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(i->imageAngle, 30.0f);
    EXPECT_EQ(i->creationCode, nullptr);
    EXPECT_EQ(Instance_Find(i->id), i);
    // The copy points at the same code and stored record as the room it copies.
    EXPECT_EQ(run->code, r->code);
    EXPECT_EQ(run->stored, r->stored);
    delete run;
    EXPECT_EQ(g_Object.idMap.Count(), 0);
}

class RoomLoad : public GameTest {};

TEST_F(RoomLoad, ListsLongerThanEightAreCutAndCompileErrorsReported)
{
    twpack::Game game;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::ReadManifest(R"({"rooms": {"rm": {"backgrounds": [{"x": 1}], "views": [{"x": 2}]}}})", "",
                                     "game.json", &game, &errors));
    twpack::PackSettings settings;
    twpack::PackOutput out;
    ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors));
    // The background and view lists claim a million records.
    u32 payload = 0;
    // The ROOM chunk's payload is taken to begin 8 bytes past the chunk's offset.
    for (const auto& c : out.chunks)
        if (c.tag == "ROOM") payload = c.offset + 8;
    u32 record, list;
    // The word at payload + 4 is used as the room record's offset. Fields 40 and 44 of that record
    // give the offsets of the background and view lists, whose first word, the count, is
    // overwritten.
    std::memcpy(&record, &out.data[payload + 4], 4);
    for (int field : {40, 44}) {
        std::memcpy(&list, &out.data[record + field], 4);
        u32 huge = 1000000;
        std::memcpy(&out.data[list], &huge, 4);
    }
    // Room for one byte beyond the packed data is allocated, and the packed bytes are copied into
    // it before they are handed to Code_Load.
    u8* data = (u8*)MEM_ALLOC(out.data.size() + 1);
    std::memcpy(data, out.data.data(), out.data.size());
    testing::internal::CaptureStdout();
    Code_Load(data, (u32)out.data.size());
    bool ok = LoadGameData();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    // The load still succeeds and the first background and view keep their values, despite the
    // claimed count.
    EXPECT_EQ(Room_Data(0)->backgrounds[0].x, 1.0f);
    EXPECT_EQ(Room_Data(0)->views[0].viewX, 2.0f);

    // Creation codes that do not compile.
    for (const char* json : {R"({"rooms": {"rm": {"creation_code": "a = ;"}}})",
                             R"({"objects": {"o": {}}, "rooms": {"rm": {"instances": [{"object": "o", "creation_code": "b = ;"}]}}})"}) {
        // Tearing down and setting up again gives each broken game a fresh runner.
        TearDown();
        SetUp();
        std::string text;
        EXPECT_FALSE(Load(json, twpack::CodeMode::Source, &text, false)) << json;
        // A failed compile of room code and of an instance's creation code is reported with the
        // same room script header.
        EXPECT_NE(text.find("ERROR!!! :: COMPILATION ERROR in room script\nError in code at line 1:\n"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace gametest
