// The profiler: the tree of zones by call path, the capture the state reply
// carries (its frame records included), measuring only while enabled and not
// paused, and the text dump.
#include "DebugTest.h"

#include <sstream>

#include "Code/Builtin.h"
#include "Debug/Debug_Wire.h"
#include "support/TempFolder.h"

using namespace debugtest;

namespace {

// Profiler_Reset runs after the base fixture's setup, so no zones, nodes or counted frames carry
// over from one test to the next.
class ProfilerTest : public DebugTest {
protected:
    void SetUp() override
    {
        DebugTest::SetUp();
        Profiler_Reset();
    }

    // One measured frame: zones opened and closed as given (kind, id; -1
    // closes).
    static void Frame(std::initializer_list<std::pair<int, int>> zones)
    {
        // Opens reach the hook only while g_Base.profileMeasuring is set, which
        // Profiler_BeginFrame sets when the profiler is enabled; closes (-1) go to the hook
        // whatever the state.
        Profiler_BeginFrame();
        for (auto [kind, id] : zones) {
            if (kind < 0) g_ProfileHooks.end();
            else if (g_Base.profileMeasuring) g_ProfileHooks.begin(kind, id);
        }
        Profiler_EndFrame();
    }

    static Reply Capture()
    {
        DebugWriter w;
        g_Profiler->WriteCapture(w);
        // The reply covers exactly the Position() bytes written, so Done() at the end of a read
        // shows that no fields were left unread.
        return Reply(std::vector<u8>(w.Data(), w.Data() + w.Position()));
    }
};

TEST_F(ProfilerTest, ZonesFormATreeByCallPath)
{
    // Capture is started before enabling; the reply later gives mode 1 and carries per-frame
    // records after the tree.
    Profiler_StartCapture();
    Profiler_SetEnabled(true);
    // A step calling a built-in directly and through a script.
    Frame({{kZoneRunner, eZone_DoAStep}, {kZoneBuiltin, 7}, {-1, 0}, {kZoneCode, 3}, {kZoneBuiltin, 7}, {-1, 0},
           {-1, 0}, {kZoneBuiltin, 7}, {-1, 0}, {-1, 0}});
    // Node 0 is the root, then come the step, the direct built-in, the script and the built-in
    // under the script; the second direct call to built-in 7 reuses node 2, so five nodes in all.
    ASSERT_EQ(g_Profiler->NodeCount(), 5);
    // A node key is the kind shifted left 28 bits, OR'd with the id.
    auto key = [](int kind, int id) { return ((u32)kind << 28) | (u32)id; };
    const ProfilerNode& step = g_Profiler->Node(1);
    EXPECT_EQ(step.key, key(kZoneRunner, eZone_DoAStep));
    EXPECT_EQ(step.calls, 1u);
    EXPECT_EQ(g_Profiler->Node(2).key, key(kZoneBuiltin, 7));
    EXPECT_EQ(g_Profiler->Node(2).calls, 2u) << "one node for the same call path";
    EXPECT_EQ(g_Profiler->Node(3).key, key(kZoneCode, 3));
    EXPECT_EQ(g_Profiler->Node(4).key, key(kZoneBuiltin, 7));
    // Children chain through firstChild, then nextSibling: the step's first child is node 2, whose
    // sibling is the script node 3, whose own first child is node 4.
    EXPECT_EQ(step.firstChild, 2);
    EXPECT_EQ(g_Profiler->Node(2).nextSibling, 3);
    EXPECT_EQ(g_Profiler->Node(3).firstChild, 4);
    EXPECT_EQ(g_Profiler->Node(0).firstChild, 1);

    // Capture consumes the data: afterwards the tree is back to the root alone and the frame count
    // to zero, as checked at the end.
    Reply r = Capture();
    // The header is the frame count, three f32 figures, then the node count.
    EXPECT_EQ(r.S32(), 1);  // frames
    r.F32();
    r.F32();
    r.F32();
    EXPECT_EQ(r.S32(), 5);
    const u32 keys[] = {0, 600021, 7, 100003, 7};
    // Each pair is a node's firstChild, then its nextSibling, -1 for none; keys are the values the
    // reply gives, not the packed keys checked above.
    const s32 links[][2] = {{1, -1}, {2, -1}, {-1, 3}, {4, -1}, {-1, -1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.U32(), keys[i]);
        r.U32();  // calls
        r.U32();  // time
        EXPECT_EQ(r.S32(), links[i][0]);
        EXPECT_EQ(r.S32(), links[i][1]);
    }
    EXPECT_EQ(r.U32(), 1u);  // capture mode: the frame records follow
    r.U32();                 // frame time
    r.U32();                 // step time
    EXPECT_EQ(r.U32(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.U32(), keys[i]);
        r.U32();  // time in the frame
        // A frame record packs both links into one word, nextSibling high and firstChild low, with
        // -1 becoming 0xFFFF: node 2's {-1, 3} gives 0x0003FFFF.
        EXPECT_EQ(r.U32(), ((u32)links[i][1] & 0xFFFF) << 16 | ((u32)links[i][0] & 0xFFFF));
    }
    EXPECT_TRUE(r.Done());

    // The capture starts over.
    EXPECT_EQ(g_Profiler->NodeCount(), 1);
    EXPECT_EQ(Capture().S32(), 0);
}

TEST_F(ProfilerTest, MeasuringOnlyWhileEnabledAndNotPaused)
{
    Profiler_StartCapture();
    Frame({});
    // Not yet enabled, so nothing is counted; a reply with no frames stops after the s32 0, four
    // bytes in all.
    EXPECT_EQ(Capture().Bytes().size(), 4u) << "no frame measured: s32 0 alone";

    Profiler_SetEnabled(true);
    Frame({});
    Reply r = Capture();
    EXPECT_EQ(r.S32(), 1);
    // Skips the three f32 figures after the frame count.
    r.Skip(12);
    EXPECT_EQ(r.S32(), 1) << "the root alone";
    // Skips the root's key, calls, time and two links, five 4-byte fields; capture mode 1 follows.
    r.Skip(20);
    EXPECT_EQ(r.U32(), 1u);
    // Skips frame time and step time; then one record, the root's, with key 0.
    r.Skip(8);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    r.U32();
    // Both links are -1, so each 16-bit half is 0xFFFF.
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no sibling, no child";
    EXPECT_TRUE(r.Done());

    // Paused frames are not measured; disabling stops at once and keeps the
    // frames counted.
    Profiler_SetPaused(true);
    // While paused, this frame is not counted and its built-in zone never opens.
    Frame({{kZoneBuiltin, 1}, {-1, 0}});
    Profiler_SetPaused(false);
    Frame({});
    Profiler_BeginFrame();
    EXPECT_TRUE(g_Base.profileMeasuring);
    // Disabling mid-frame clears profileMeasuring at once, and the frame under way is left out of
    // the count.
    Profiler_SetEnabled(false);
    EXPECT_FALSE(g_Base.profileMeasuring);
    Profiler_EndFrame();
    r = Capture();
    // Only the unpaused, fully enabled frame counts: the paused one and the one disabled midway
    // are both left out.
    EXPECT_EQ(r.S32(), 1);

    // An open frame (a state request from the break loop) gives s32 0.
    Profiler_SetEnabled(true);
    Frame({});
    Profiler_BeginFrame();
    // While a frame is open, the capture reports no frames and does not start over, so once the
    // frame closes both frames are counted.
    EXPECT_EQ(Capture().Bytes().size(), 4u);
    Profiler_EndFrame();
    EXPECT_EQ(Capture().S32(), 2);
}

TEST_F(ProfilerTest, TheDumpMergesACallFromTwoPlaces)
{
    ScratchFolder folder;
    // The save root decides where a bare dump name lands.
    ASSERT_TRUE(HostPaths_SetSaveRoot(folder.path.c_str()));
    // A registered built-in gives its zone a name in the dump; its id comes from Builtin_Find.
    Builtin_Register("profiled_builtin", [](VMValue*, CInstance*, CInstance*, int, VMValue*) {}, 0);
    int id = -1;
    ASSERT_TRUE(Builtin_Find("profiled_builtin", &id));
    Profiler_SetGamePath("/games/some.ios");
    Profiler_StartDump("prof.txt", 1);
    EXPECT_EQ(g_Profiler->DumpFile(), folder.path + "/prof.txt") << "a bare name goes to the save area";
    // Each of three frames calls the built-in once under code 11 and once under code 12, so two
    // tree nodes hold the same built-in.
    for (int i = 0; i < 3; ++i)
        Frame({{kZoneCode, 11}, {kZoneBuiltin, id}, {-1, 0}, {-1, 0}, {kZoneCode, 12}, {kZoneBuiltin, id}, {-1, 0},
               {-1, 0}});
    // Dump returns true on success and logs the path it writes to.
    std::string log = VMHarness::CaptureConsole([] { EXPECT_TRUE(g_Profiler->Dump()); });
    EXPECT_EQ(log, "Dumping profile data to " + folder.path + "/prof.txt\n");

    std::istringstream in(ReadRaw(folder.path + "/prof.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 9u);
    // The first line is the game path set above, followed by the platform name.
    EXPECT_EQ(lines[0], "/games/some.ios (iOS)");
    EXPECT_EQ(lines[1], "Frame Count:                   3");
    EXPECT_EQ(lines[2].substr(0, 31), "Frame total ms:                ");
    EXPECT_EQ(lines[3].substr(0, 31), "Average frame time(ms):        ");
    EXPECT_EQ(lines[4].substr(0, 31), "Average step time(ms):         ");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME");
    int rows = 0;
    for (size_t i = 7; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        std::string name, perFrame, perCall, callsPerFrame;
        row >> name >> perFrame >> perCall >> callsPerFrame;
        // The built-in's two nodes merge into one row by name: 6 calls over 3 frames gives 2.000
        // per frame, while each nameless code zone shows 1.000.
        if (name == "profiled_builtin") {
            ++rows;
            EXPECT_EQ(callsPerFrame, "2.000");
        } else {
            EXPECT_EQ(name, "<?>") << "code without a name";
            EXPECT_EQ(callsPerFrame, "1.000");
        }
    }
    // Exactly one row for the built-in, although it sat under two call paths.
    EXPECT_EQ(rows, 1);

    // A missing folder makes Dump fail; the log adds the system error text after the path.
    Profiler_StartDump("/nonexistent-folder/prof.txt", 1);
    log = VMHarness::CaptureConsole([] { EXPECT_FALSE(g_Profiler->Dump()); });
    EXPECT_EQ(log, "Dumping profile data to /nonexistent-folder/prof.txt\n"
                   "...FAILED to open file /nonexistent-folder/prof.txt: No such file or directory\n");
}

}  // namespace
