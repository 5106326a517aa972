// The asynchronous stage: delivery order, async_load during and after the
// event, map and request lifetime, poll and clean-up callbacks, the
// sub-events raised, and requests started by event code.
#include "AsyncTest.h"

namespace asynctest {
namespace {

using AsyncStage = AsyncTest;

// A request completed with a map {"n": tag} and raising sub; the clean-up
// callback counts into the global below.
int g_cleanups = 0;

struct Spec {
    int sub;
    int tag;
    bool map = true;
};

int CompleteSpec(HTTP_REQ_CONTEXT*, void* userData, int* map)
{
    auto* spec = (Spec*)userData;
    if (spec->map) *map = CreateDsMap({{"n", (double)spec->tag, nullptr}});
    return spec->sub;
}

void CleanupSpec(HTTP_REQ_CONTEXT* request)
{
    ++g_cleanups;
    delete (Spec*)request->userData;
}

HTTP_REQ_CONTEXT* Finished(int sub, int tag, bool map = true)
{
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteSpec, CleanupSpec, new Spec{sub, tag, map});
    r->status = eAsyncState_Complete;
    return r;
}

int LiveMaps()
{
    int n = 0;
    for (int i = 0; i < g_DSMaps.count; ++i) n += g_DSMaps.Get(i) != nullptr;
    return n;
}

TEST_F(AsyncStage, DeliversEachFinishedRequestNewestFirstWithItsMap)
{
    g_cleanups = 0;
    Finished(kAsyncEventHttp, 1);
    auto* pending = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteSpec, CleanupSpec, new Spec{kAsyncEventDialog, 9});
    Finished(kAsyncEventSaveLoad, 2);
    Finished(kAsyncEventSocial, 3);

    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 3u);
    // Each map is fresh: the one slot is taken again by the next event.
    EXPECT_EQ(deliveries[0].sub, kAsyncEventSocial);
    EXPECT_EQ(deliveries[0].map, "n=3");
    EXPECT_EQ(deliveries[1].sub, kAsyncEventSaveLoad);
    EXPECT_EQ(deliveries[1].map, "n=2");
    EXPECT_EQ(deliveries[2].sub, kAsyncEventHttp);
    EXPECT_EQ(deliveries[2].map, "n=1");
    for (const Delivery& d : deliveries) EXPECT_EQ(d.asyncLoad, 0);

    // Afterwards: async_load is -1, the maps are gone, the finished requests
    // were cleaned up and freed; the pending one stays.
    EXPECT_EQ(AsyncLoad_Get(), -1);
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(g_cleanups, 3);
    EXPECT_EQ(AsyncRequest_Head(), pending);
    EXPECT_EQ(pending->next, nullptr);

    pending->status = eAsyncState_Complete;
    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[3].map, "n=9");
    EXPECT_EQ(AsyncRequest_Head(), nullptr);
}

TEST_F(AsyncStage, BelowSixtyRaisesNothingButFreesEverything)
{
    g_cleanups = 0;
    Finished(59, 1);
    Finished(0, 2);
    Finished(-1, 3, false);
    ProcessAsyncEvents();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(g_cleanups, 3);
    EXPECT_EQ(AsyncRequest_Head(), nullptr);
    EXPECT_EQ(AsyncLoad_Get(), -1);
}

TEST_F(AsyncStage, WithoutAMapAsyncLoadStaysMinusOne)
{
    Finished(kAsyncEventHttp, 1, false);
    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].asyncLoad, -1);
    EXPECT_EQ(deliveries[0].map, "-");
}

TEST_F(AsyncStage, OnlyTheAsynchronousSubEventsOfThisLayerAreRaised)
{
    std::vector<int> raised;
    for (int sub = 55; sub <= 80; ++sub) {
        deliveries.clear();
        PerformAsyncEvent(sub);
        if (!deliveries.empty()) raised.push_back(sub);
    }
    EXPECT_EQ(raised, (std::vector<int>{60, 61, 62, 63, 64, 67, 69, 70, 71, 72, 73, 74, 75}));
}

TEST_F(AsyncStage, InactiveRequestsArePassedOverAndPollsRunFirst)
{
    HTTP_REQ_CONTEXT* idle = Finished(kAsyncEventHttp, 1);
    idle->active = 0;
    static int polls;
    polls = 0;
    auto* polled = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteSpec, CleanupSpec, new Spec{kAsyncEventDialog, 2});
    polled->poll = [](HTTP_REQ_CONTEXT* r) {
        if (++polls == 2) r->status = eAsyncState_Complete;  // done on the second stage
    };
    idle->poll = [](HTTP_REQ_CONTEXT*) { ADD_FAILURE() << "inactive request polled"; };

    ProcessAsyncEvents();
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(deliveries.empty());
    ProcessAsyncEvents();
    EXPECT_EQ(polls, 2);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].map, "n=2");
    EXPECT_EQ(AsyncRequest_Head(), idle);

    idle->active = 1;
    idle->poll = nullptr;
    ProcessAsyncEvents();
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(AsyncStage, QueueDrainsRunBeforeTheWalk)
{
    static std::string order;
    order.clear();
    // The drains are wiring, which resets keep: put them back for later tests.
    struct Unset {
        ~Unset() { AsyncEvent_SetQueueDrains(nullptr, nullptr); }
    } unset;
    AsyncEvent_SetQueueDrains(
        [] {
            order += "store ";
            CreateAsyncEventWithDSMap(CreateDsMap({{"from", 0, "store"}}), kAsyncEventSteam);
        },
        [] { order += "notifications "; });
    onEvent = [](int) { order += "event "; };
    ProcessAsyncEvents();
    EXPECT_EQ(order, "store notifications event ");
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].map, "from='store'");
}

TEST_F(AsyncStage, ReadyMadeEventsHandTheirMapAndBufferOver)
{
    int map = CreateDsMap({{"k", 1, nullptr}});
    int buffer = MakeBuffer("xyz");
    CreateAsyncEventWithDSMapAndBuffer(map, buffer, kAsyncEventAudioRecording);
    int kept = CreateDsMap({{"other", 0, "x"}});
    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].sub, kAsyncEventAudioRecording);
    EXPECT_EQ(deliveries[0].asyncLoad, map);
    EXPECT_EQ(deliveries[0].map, "k=1");
    EXPECT_EQ(g_DSMaps.Get(map), nullptr);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(MapText(kept), "other='x'");
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(AsyncStage, ARequestInProgressRaisesProgressAndStays)
{
    auto* r = new HTTP_REQ_CONTEXT("http://h/f", 8, CompleteSpec, CleanupSpec, new Spec{kAsyncEventHttp, 0});
    r->status = eAsyncState_InProgress;
    r->contentLength = 100;
    r->receivedLength = 40;
    Finished(kAsyncEventDialog, 5);  // newer, finished: the walk restarts after it
    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].map, "n=5");
    EXPECT_EQ(deliveries[1].sub, kAsyncEventHttp);
    EXPECT_EQ(deliveries[1].map, "contentLength=100 id=0 sizeDownloaded=40 status=1 url='http://h/f'");
    EXPECT_EQ(AsyncRequest_Head(), r);
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(AsyncLoad_Get(), -1);
}

TEST_F(AsyncStage, RequestsStartedByAnEventWaitForTheNextStage)
{
    // An event that starts another request each time would otherwise never
    // let the stage end.
    onEvent = [](int) { CreateAsyncEventWithDSMap(CreateDsMap({{"again", 1, nullptr}}), kAsyncEventSocial); };
    CreateAsyncEventWithDSMap(CreateDsMap({}), kAsyncEventSocial);
    ProcessAsyncEvents();
    EXPECT_EQ(deliveries.size(), 1u);
    ProcessAsyncEvents();
    EXPECT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].map, "again=1");
    onEvent = nullptr;
}

TEST_F(AsyncStage, AMapGameCodeDestroyedIsNotDestroyedAgain)
{
    // The event destroys async_load and makes a map of its own, which takes
    // the freed slot: that map must survive the end of the event.
    static int made;
    onEvent = [](int) {
        DSMap_DestroyC(AsyncLoad_Get());
        made = CreateDsMap({{"mine", 1, nullptr}});
    };
    Finished(kAsyncEventHttp, 1);
    ProcessAsyncEvents();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(made, deliveries[0].asyncLoad);
    EXPECT_EQ(MapText(made), "mine=1");
    EXPECT_EQ(AsyncLoad_Get(), -1);
}

// Game code as the event's handler reads async_load and its map; after the
// stage async_load reads -1 again.
TEST_F(AsyncStage, GameCodeSeesAsyncLoadOnlyDuringTheEvent)
{
    static std::vector<std::string> seen;
    seen.clear();
    onEvent = [](int) {
        seen.push_back(Game("string(async_load) + \":\" + string(ds_map_find_value(async_load, \"n\"))", true));
    };
    DSMap_CreateC();  // slot 0 taken: the event map gets 1
    Finished(kAsyncEventHttp, 7);
    EXPECT_EQ(Game("async_load", true), "-1");
    ProcessAsyncEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:7"}));
    EXPECT_EQ(Game("async_load", true), "-1");
    // It is read-only.
    EXPECT_EQ(Variable_BuiltinEntry(Variable_FindBuiltin("async_load"))->canSet, false);
}

}  // namespace
}  // namespace asynctest
