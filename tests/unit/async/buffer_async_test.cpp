// Asynchronous buffer saves and loads: files written and read at the next
// stage, the Save-Load events with ids and statuses, groups, the search
// order of loads, options, misuse, and buffers deleted while a request is
// pending.
#include <sys/stat.h>

#include "AsyncTest.h"
#include "Code/Code_State.h"

namespace asynctest {
namespace {

// Each helper goes through Number, which expects a real result and an empty message, so every
// helper call also checks that no non-fatal report was raised.
class BufferAsync : public AsyncTest {
protected:
    // Returns the request id, or -1 while a group is open; the default size of -1 asks for the
    // rest of the buffer from offset.
    double SaveAsync(int buffer, const char* name, int offset = 0, int size = -1)
    {
        return Number("buffer_save_async", {R(buffer), S(name), R(offset), R(size)});
    }
    double LoadAsync(int buffer, const char* name, int offset = 0, int size = -1)
    {
        return Number("buffer_load_async", {R(buffer), S(name), R(offset), R(size)});
    }
    // A successful begin returns 0; End returns the id of the single request the group became.
    void Begin(const char* group) { EXPECT_EQ(Number("buffer_async_group_begin", {S(group)}), 0); }
    double End() { return Number("buffer_async_group_end", {}); }

    // The Save-Load events raised so far, as "id:status:error" texts.
    std::vector<std::string> Events()
    {
        // Every delivery so far must be a Save-Load event; the texts come out in delivery order,
        // so newest-first requests appear newest first here.
        std::vector<std::string> out;
        for (const Delivery& d : deliveries) {
            EXPECT_EQ(d.sub, kAsyncEventSaveLoad);
            out.push_back(d.map);
        }
        return out;
    }

    // Writes a file, making its folder first.
    static void Put(const std::string& path, const std::string& bytes)
    {
        // Only the last folder level is made: for save + "g/one.dat" that is save + "g". An
        // existing folder just makes mkdir fail, and that failure is ignored.
        mkdir(path.substr(0, path.rfind('/')).c_str(), 0775);
        WriteRaw(path, bytes);
    }

    // Matches MapText of the event map, keys in that order: Event(2, 0) gives "error=0 id=2
    // status=0". Status 1 means every file of the request succeeded, 0 that at least one failed.
    static std::string Event(int id, int status)
    {
        return "error=0 id=" + std::to_string(id) + " status=" + std::to_string(status);
    }
};

TEST_F(BufferAsync, ASaveIsWrittenAtTheNextStageFromTheBytesOfTheCall)
{
    int b = MakeBuffer("hello");
    double id = SaveAsync(b, "a.dat");
    EXPECT_EQ(id, 0);
    // Later changes to the buffer do not reach the file.
    std::memcpy(Buffer_Get(b)->Data(), "HELLO", 5);
    EXPECT_FALSE(Exists(save + "default/a.dat"));

    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "default/a.dat"), "hello");
    EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, 1)}));
    EXPECT_EQ(AsyncRequest_Head(), nullptr);
    EXPECT_EQ(AsyncLoad_Get(), -1);

    // A range is cut to the buffer.
    SaveAsync(b, "part.dat", 3, 100);
    SaveAsync(b, "mid.dat", 1, 2);
    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "default/part.dat"), "LO");
    EXPECT_EQ(ReadRaw(save + "default/mid.dat"), "EL");
}

TEST_F(BufferAsync, ALoadLooksInTheGroupFolderThenForTheBareName)
{
    // Where the file lies, and which copy the load must take.
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // path under root, content
        const char* want;
    } cases[] = {
        {{{"save/default/f.dat", "S1"}, {"bundle/default/f.dat", "B1"}, {"save/f.dat", "S2"}}, "S1"},
        {{{"bundle/default/f.dat", "B1"}, {"save/f.dat", "S2"}, {"bundle/f.dat", "B2"}}, "B1"},
        {{{"save/f.dat", "S2"}, {"bundle/f.dat", "B2"}}, "S2"},
        {{{"bundle/f.dat", "B2"}}, "B2"},
    };
    for (const Case& c : cases) {
        for (const char* dir : {"save/default", "bundle/default"}) mkdir((root + "/" + dir).c_str(), 0775);
        for (const auto& [path, bytes] : c.files) WriteRaw(root + "/" + path, bytes);
        deliveries.clear();
        // A two-byte grow buffer, so the loaded content shows whether the load resized it.
        int b = MakeBuffer("", 2, eBufferKind_Grow);
        double id = LoadAsync(b, "f.dat");
        ProcessAsyncEvents();
        EXPECT_EQ(Content(b), c.want);
        EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)id, 1)}));
        // Only the files go; the folders stay, so the next case sees just its own files.
        for (const auto& [path, bytes] : c.files) std::remove((root + "/" + path).c_str());
    }
}

TEST_F(BufferAsync, ALoadGrowsAnyBufferToFit)
{
    WriteRaw(save + "ten.dat", "0123456789");
    int fixed = MakeBuffer("abcd");
    int wrap = MakeBuffer("wxyz", 4, eBufferKind_Wrap);
    LoadAsync(fixed, "ten.dat", 0, 10);
    ProcessAsyncEvents();
    // The wrap buffer keeps its first two bytes, "wx", and the ten file bytes follow, twelve bytes
    // in all.
    LoadAsync(wrap, "ten.dat", 2, -1);  // the whole file at offset 2
    ProcessAsyncEvents();
    EXPECT_EQ(Content(fixed), "0123456789");
    EXPECT_EQ(Content(wrap), "wx0123456789");
    EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, 1), Event(1, 1)}));
}

TEST_F(BufferAsync, AGroupOfSavesIsOneRequest)
{
    int a = MakeBuffer("first"), b = MakeBuffer("second");
    Begin("slot1");
    // Inside a group a save returns -1 and queues nothing; the request exists only after End.
    EXPECT_EQ(SaveAsync(a, "a.dat"), -1);
    EXPECT_EQ(SaveAsync(b, "b.dat"), -1);
    EXPECT_EQ(AsyncRequest_Head(), nullptr);
    double id = End();
    EXPECT_EQ(id, 0);
    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "slot1/a.dat"), "first");
    EXPECT_EQ(ReadRaw(save + "slot1/b.dat"), "second");
    EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, 1)}));

    // The group closed: single saves go to "default" again.
    EXPECT_EQ(SaveAsync(a, "c.dat"), 1);
    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "default/c.dat"), "first");
}

TEST_F(BufferAsync, AFailedFileTurnsTheStatusToZeroWithoutStoppingTheOthers)
{
    Put(save + "g/one.dat", "1");
    Put(save + "g/three.dat", "333");
    int one = MakeBuffer("."), two = MakeBuffer("."), three = MakeBuffer("...");
    Begin("g");
    LoadAsync(one, "one.dat");
    LoadAsync(two, "missing.dat");
    LoadAsync(three, "three.dat");
    double loads = End();
    ProcessAsyncEvents();
    EXPECT_EQ(Content(one), "1");
    // The missing file leaves its buffer as it was, while the two files around it still load.
    EXPECT_EQ(Content(two), ".");
    EXPECT_EQ(Content(three), "333");

    // A save that cannot be written (a folder stands in its place).
    mkdir((save + "h").c_str(), 0775);
    mkdir((save + "h/taken.dat").c_str(), 0775);
    Begin("h");
    SaveAsync(one, "taken.dat");
    SaveAsync(three, "ok.dat");
    double saves = End();
    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "h/ok.dat"), "333");
    // Two events, loads then saves, since each group finished in its own stage; both have status 0
    // because one file of each failed.
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)loads, 0), Event((int)saves, 0)}));
}

TEST_F(BufferAsync, SeveralRequestsFinishingInOneStepAreDeliveredNewestFirst)
{
    Put(save + "default/in.dat", "in");
    int b = MakeBuffer("out");
    double first = SaveAsync(b, "out.dat");
    double second = LoadAsync(b, "in.dat");
    double third = LoadAsync(b, "absent.dat");
    ProcessAsyncEvents();
    // All three finish in one stage and come out newest first: the failed load, then the load,
    // then the save.
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)third, 0), Event((int)second, 1), Event((int)first, 1)}));
}

TEST_F(BufferAsync, GroupOptions)
{
    struct Case {
        const char* option;
        VMValue value;
        // want is what the call returns; it is not whether the value was taken, since saveslotsize
        // returns 0 yet is applied.
        double want;
    } cases[] = {
        {"showdialog", R(0), 1},     {"subtitle", S("Sub"), 1}, {"slottitle", S("Slot"), 1},
        {"saveslotsize", R(8.7), 0}, {"savepadindex", R(-2), 0}, {"temprloc", S("tmp"), 0},
        {"subtitle", R(5), 0},  // a number is no text: nothing changes
        {"showdialog", S("1"), 0},
    };
    for (Case& c : cases) EXPECT_EQ(Number("buffer_async_group_option", {S(c.option), c.value}), c.want) << c.option;
    const BufferAsyncOptions& o = BufferAsync_Options();
    EXPECT_FALSE(o.showDialog);
    EXPECT_STREQ(o.subtitle, "Sub");
    EXPECT_STREQ(o.slotTitle, "Slot");
    // 8.7 was stored as 8.
    EXPECT_EQ(o.saveSlotSize, 8);
    EXPECT_EQ(o.savePadIndex, -2);
    // temprloc added one temporary location.
    ASSERT_EQ(o.tempLocationCount, 1);
    EXPECT_STREQ(o.tempLocations[0], "tmp");

    // A first argument that is no text, and an unknown option.
    EXPECT_EQ(Number("buffer_async_group_option", {R(1), R(1)}), 0);
    // The unknown option is reported on standard output, not as a message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("buffer_async_group_option", {S("colour"), R(1)}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown option colour passed to F_BUFFER_Async_Group_Option\n");
}

// ---- Misuse ------------------------------------------------------------------

TEST_F(BufferAsync, MisuseIsFatal)
{
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"var b; b = buffer_create(4, 0, 1); buffer_async_group_begin(\"g\");"
         "buffer_save_async(b, \"a\", 0, 4); buffer_load_async(b, \"a\", 0, 4);",
         "mixing async save and loads in the same group"},
        {"var b; b = buffer_create(4, 0, 1); buffer_async_group_begin(\"g\");"
         "buffer_load_async(b, \"a\", 0, 4); buffer_save_async(b, \"a\", 0, 4);",
         "mixing async save and loads in the same group"},
        {"buffer_async_group_begin(\"a\"); buffer_async_group_begin(\"b\");", "only one buffer group at a time"},
        {"buffer_async_group_begin(\"my slot\");", "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_begin(\"a/b\");", "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_begin(\"a\\\\b\");", "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_end();", "no matching buffer_group_begin"},
        {"buffer_async_group_begin(\"a\"); buffer_async_group_end();", "no content in group to save"},
        {"buffer_async_group_begin(3);", "buffer_async_group_begin argument 1 incorrect type expecting a String"},
    };
    for (const Case& c : cases) {
        // Resetting clears any group an earlier case left open, or the next begin would stop with
        // "only one buffer group at a time".
        ResetTables();
        EXPECT_TRUE(EndedWithText(VMHarness::RunToEnd(c.code), EXIT_STATUS_RUNTIME_ERROR, c.message)) << c.code;
    }
}

TEST_F(BufferAsync, AfterASilencedMisuseTheGroupStillCloses)
{
    g_Code.silentErrors = true;
    Begin("empty");
    // With errors silenced the empty group's end returns -1, and the group name is still cleared,
    // so a new begin works.
    EXPECT_EQ(Number("buffer_async_group_end", {}), -1);
    EXPECT_EQ(BufferAsync_GroupName(), nullptr);
    // errorFlag is cleared by hand before reporting resumes.
    g_Code.errorFlag = false;
    g_Code.silentErrors = false;
    Begin("again");
    EXPECT_STREQ(BufferAsync_GroupName(), "again");
}

// ---- Buffers that go away ------------------------------------------------------

TEST_F(BufferAsync, ABufferDeletedBeforeItsLoadRunsFailsTheRequest)
{
    Put(save + "default/x.dat", "payload");
    int b = MakeBuffer("....");
    double id = LoadAsync(b, "x.dat");
    // A pending load holds one use of its buffer.
    EXPECT_EQ(Buffer_Get(b)->InUseCount(), 1);
    // Deleting it is allowed and frees it now; the load has nothing to write to.
    EXPECT_EQ(Number("buffer_delete", {R(b)}), 0);
    EXPECT_EQ(Buffer_Get(b), nullptr);
    int reused = MakeBuffer("....");
    // The freed slot is handed to the next buffer, same handle; the load must not write into this
    // new buffer.
    EXPECT_EQ(reused, b);
    ProcessAsyncEvents();
    EXPECT_EQ(Content(reused), "....");
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)id, 0)}));

    // Inside an open group: the other entries still load.
    int kept = MakeBuffer(""), gone = MakeBuffer("");
    Begin("default");
    LoadAsync(kept, "x.dat");
    LoadAsync(gone, "x.dat");
    // One deleted buffer inside the group fails the whole request's status, but the other entry
    // still loads.
    Number("buffer_delete", {R(gone)});
    double group = End();
    ProcessAsyncEvents();
    EXPECT_EQ(Content(kept), "payload");
    EXPECT_EQ(deliveries.back().map, Event((int)group, 0));
}

TEST_F(BufferAsync, ABufferWithOtherUsersStaysAndStillLoads)
{
    Put(save + "default/x.dat", "xy");
    int b = MakeBuffer("..");
    // Two uses now, so buffer_delete refuses and reports a message instead of freeing.
    Buffer_Get(b)->AddUse();  // as a buffer sound does
    double id = LoadAsync(b, "x.dat");
    VMValue r = Call("buffer_delete", {R(b)});
    EXPECT_EQ(message, "Cannot delete buffer, it's in use");
    ASSERT_NE(Buffer_Get(b), nullptr);
    EXPECT_EQ(Buffer_Get(b)->InUseCount(), 2);
    ProcessAsyncEvents();
    EXPECT_EQ(Content(b), "xy");
    // Finishing the load gave back its use; the remaining use is the one added above.
    EXPECT_EQ(Buffer_Get(b)->InUseCount(), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)id, 1)}));
    // Balances the AddUse so the fixture's reset finds no user left.
    Buffer_Get(b)->ReleaseUse();
    (void)r;
}

TEST_F(BufferAsync, ASaveDoesNotNeedItsBufferAfterTheCall)
{
    int b = MakeBuffer("kept bytes");
    double id = SaveAsync(b, "s.dat");
    // A save holds no use of its buffer, so deleting it right away is allowed and the file still
    // gets the bytes.
    EXPECT_EQ(Buffer_Get(b)->InUseCount(), 0);
    EXPECT_EQ(Number("buffer_delete", {R(b)}), 0);
    ProcessAsyncEvents();
    EXPECT_EQ(ReadRaw(save + "default/s.dat"), "kept bytes");
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)id, 1)}));
}

TEST_F(BufferAsync, NoBufferOrNoNameFailsTheRequest)
{
    // Handle 42 names no buffer: the calls still return ids, and the failure shows only at the
    // stage as status 0.
    double save1 = SaveAsync(42, "none.dat");
    double load1 = LoadAsync(42, "none.dat");
    g_Code.silentErrors = true;  // the readers report a name that is no text
    // The name 7 is no text; the request is still queued and fails at the stage.
    double save2 = Number("buffer_save_async", {R(MakeBuffer("z")), R(7), R(0), R(1)});
    g_Code.errorFlag = false;
    g_Code.silentErrors = false;
    ProcessAsyncEvents();
    EXPECT_FALSE(Exists(save + "default/none.dat"));
    // Newest first: the bad-name save, then the load, then the first save.
    EXPECT_EQ(Events(), (std::vector<std::string>{Event((int)save2, 0), Event((int)load1, 0), Event((int)save1, 0)}));
}

// The Save-Load event seen by game code: async_load names the event's map
// while it runs, and -1 afterwards.
TEST_F(BufferAsync, GameCodeSavesAndLoadsAGroup)
{
    static std::vector<std::string> seen;
    seen.clear();
    onEvent = [](int) {
        seen.push_back(Game("string(ds_map_find_value(async_load, \"id\")) + \"/\""
                            " + string(ds_map_find_value(async_load, \"status\"))",
                            true));
    };
    // Kinds and types by number: 1 grow, 0 fixed; 11 string, 1 u8.
    EXPECT_EQ(Game("global.b = buffer_create(8, 1, 1);"
                   "buffer_write(global.b, 11, \"saved\");"
                   "buffer_async_group_begin(\"slot\");"
                   "buffer_save_async(global.b, \"one.bin\", 0, 6);"
                   "buffer_save_async(global.b, \"two.bin\", 0, 3);"
                   "global.id = buffer_async_group_end();"),
              "0");
    ProcessAsyncEvents();
    // Writing type 11 stored "saved" with a terminating zero, so the first six bytes include it.
    EXPECT_EQ(ReadRaw(save + "slot/one.bin"), std::string("saved\0", 6));
    EXPECT_EQ(ReadRaw(save + "slot/two.bin"), "sav");
    // The one-byte fixed buffer grows to fit; gone.bin is missing, so this group, id 1, ends with
    // status 0.
    Game("global.c = buffer_create(1, 0, 1);"
         "buffer_async_group_begin(\"slot\");"
         "buffer_load_async(global.c, \"two.bin\", 0, -1);"
         "buffer_load_async(global.c, \"gone.bin\", 0, -1);"
         "buffer_async_group_end();");
    ProcessAsyncEvents();
    // The save group, id 0, succeeded; the load group, id 1, did not.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/1", "1/0"}));
    // Type 1 reads unsigned bytes: 's' is 115 and 'a' is 97, and their sum is 212.
    EXPECT_EQ(Game("buffer_read(global.c, 1) + buffer_read(global.c, 1)", true), "212");
    EXPECT_EQ(Game("async_load", true), "-1");
}

}  // namespace
}  // namespace asynctest
