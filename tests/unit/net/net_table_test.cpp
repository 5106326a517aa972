// The socket table, servers and the events: game code destroying sockets and
// servers from inside events, what a destroyed server leaves, logins, the
// one reused event map, nested events and the data event's buffer.
#include "NetTest.h"
#include "Support/Support_DSNative.h"
#include "support/HarnessTest.h"

using namespace nettest;
using VMHarness::CaptureConsole;
using std::string;

namespace {

using Table = NetTest;

// Returns the number after "key=" in the event's map text, or NaN when the key is absent.
double Real(const Event& e, const char* key)
{
    // The map text is "key=value ..." sorted by key.
    string k = string(key) + "=";
    size_t at = e.map.find(k);
    return at == string::npos ? NAN : std::atof(e.map.c_str() + at + k.size());
}

TEST_F(Table, SixtyFourSlotsThenNone)
{
    // Slots are handed out in order, from 0 up to kNetworkSlotCount - 1.
    for (int i = 0; i < kNetworkSlotCount; ++i) ASSERT_EQ(Network_CreateSocket(eSocket_UDP, false, 0), i);
    EXPECT_EQ(Network_CreateSocket(eSocket_UDP, false, 0), -1);
    // With the table full, CreateSocket returns -1 and CreateServer returns kNetNoFreeSlot.
    EXPECT_EQ(Network_CreateServer(eSocket_TCP, 0, 4, false), kNetNoFreeSlot);
    Network_DestroySocket(17);
    EXPECT_EQ(Network_Slot(17), nullptr);
    // Slot 17 is then the only free one, so it is reused.
    EXPECT_EQ(Network_CreateSocket(eSocket_TCP, false, 0), 17);
    // Handles outside the table or not in use are ignored.
    Network_DestroySocket(-1);
    Network_DestroySocket(64);
}

TEST_F(Table, AcceptedClientIsRefusedWhenNoSlotIsFree)
{
    int server = Network_CreateServer(eSocket_TCP, 0, 4, true);
    // Every remaining slot is taken, so the accepted client finds none.
    while (Network_CreateSocket(eSocket_UDP, false, 0) >= 0) {
    }
    int client = ConnectTo(BoundPort(server));
    string out = CaptureConsole([&] { Network_Update(); });
    EXPECT_NE(out.find("Client Refused: 127.0.0.1"), string::npos) << out;
    // The refused client is sent TW:BYE and raises no event.
    EXPECT_EQ(ReadUpTo(client, 64), "TW:BYE");
    EXPECT_EQ(Network_Slot(server)->server->ClientCount(), 0);
    EXPECT_TRUE(events.empty());
    close(client);
}

TEST_F(Table, LoginsOfAFramedServer)
{
    struct Case {
        const char* name;
        std::vector<string> writes;  // the client's, after the greeting
        bool loggedIn;
        std::vector<string> payloads;  // data events after the connect event
    };
    // Only the first 12 bytes of the login are checked, as the fourth case shows. A third word of
    // 17 fails, and so does a frame sent in place of the login.
    const string login = Login();
    const Case cases[] = {
        {"one write", {login}, true, {}},
        {"three pieces", {login.substr(0, 5), login.substr(5, 6), login.substr(11)}, true, {}},
        {"login and a frame in one write", {login + Frame("first")}, true, {"first"}},
        {"the fourth word is not read", {login.substr(0, 12) + "ABCD" + Frame("x")}, true, {"x"}},
        {"garbage", {string(16, '\xff')}, false, {}},
        {"a wrong size word", {Words({0x6A6E4C31, 0x0B57C0DE, 17, 0})}, false, {}},
        {"a frame instead", {Frame("hello there!")}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restart gives each case a fresh table, so the server takes slot 0 and the client slot 1.
        Restart();
        int server = Network_CreateServer(eSocket_TCP, 0, 4, false);
        int client = ConnectTo(BoundPort(server));
        Network_Update();
        ASSERT_EQ(ReadUpTo(client, 18), Greeting());
        string out = CaptureConsole([&] {
            for (const string& w : c.writes) {
                Write(client, w);
                // The 20 ms pause makes each piece arrive in its own read.
                usleep(20000);
                Network_Update();
            }
            // For failing logins the condition holds at once (size >= 0), so the wait returns
            // immediately.
            PollUntil([&] { return events.size() >= (c.loggedIn ? 1 + c.payloads.size() : 0); });
        });
        if (c.loggedIn) {
            EXPECT_EQ(ReadUpTo(client, 12), Answer());
            ASSERT_GE(events.size(), 1u);
            // In the connect event, id is the server's slot, socket is the new client's slot, and
            // port is the server's bound port.
            EXPECT_EQ(events[0].map, "id=0 ip='127.0.0.1' port=" + std::to_string(BoundPort(server)) +
                                         " socket=1 type=1");
            std::vector<string> payloads;
            for (size_t i = 1; i < events.size(); ++i) payloads.push_back(events[i].bytes);
            EXPECT_EQ(payloads, c.payloads);
        } else {
            EXPECT_NE(out.find("ERROR: login failed"), string::npos) << out;
            // An empty read means the client was closed without being sent an answer.
            EXPECT_EQ(ReadUpTo(client, 64), "");  // closed without an answer
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(Network_Slot(1), nullptr) << "the client's slot is freed";
            EXPECT_EQ(Network_Slot(server)->server->ClientCount(), 0);
        }
        close(client);
    }
}

TEST_F(Table, ClientGoneBeforeItsLoginRaisesNothing)
{
    int server = Network_CreateServer(eSocket_TCP, 0, 4, false);
    int client = ConnectTo(BoundPort(server));
    // The update accepts and greets the client, which then goes away without logging in.
    Network_Update();
    close(client);
    string out = CaptureConsole([&] { PollUntil([&] { return Network_Slot(1) == nullptr; }); });
    // The disconnect is logged, but no event is raised, because the client never logged in.
    EXPECT_NE(out.find("Client(1) Disconnected: 127.0.0.1"), string::npos) << out;
    EXPECT_TRUE(events.empty());
}

TEST_F(Table, DestroyedServerLeavesLoggedInClientsUsable)
{
    // The server takes slot 0, the logged-in client slot 1, and the client that only waits slot 2.
    int server = Network_CreateServer(eSocket_TCP, 0, 4, false);
    int port = BoundPort(server);
    int in = ConnectTo(port);
    Network_Update();
    Write(in, Login());
    ASSERT_TRUE(PollUntil([&] { return events.size() == 1; }));
    int waiting = ConnectTo(port);  // greeted, never logs in
    Network_Update();
    ASSERT_NE(Network_Slot(2), nullptr);

    Network_DestroySocket(server);
    EXPECT_EQ(Network_Slot(server), nullptr);
    EXPECT_EQ(Network_Slot(2), nullptr) << "a client that never logged in is closed";
    ASSERT_NE(Network_Slot(1), nullptr);
    // The surviving client no longer counts as accepted by a server.
    EXPECT_FALSE(Network_Slot(1)->acceptedClient);

    Write(in, Frame("still here"));
    ASSERT_TRUE(PollUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].bytes, "still here");
    // Its data events now carry its own slot as id.
    EXPECT_EQ(Real(events[1], "id"), 1);
    // The waiting client got its greeting, then the end of the stream.
    EXPECT_EQ(ReadUpTo(waiting, 64), Greeting());  // then closed
    close(in);
    close(waiting);
}

// Game code may destroy anything from inside an event; the sanitizers watch
// for use after free.
TEST_F(Table, DestroyingFromInsideEvents)
{
    struct Case {
        const char* name;
        bool destroyServer;  // else the client
        bool onConnect;      // else on the first data event
    };
    const Case cases[] = {
        {"the client in its data event", false, false},
        {"the server in its client's data event", true, false},
        {"the server in its connect event", true, true},
        {"the client in its connect event", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        int server = Network_CreateServer(eSocket_TCP, 0, 4, true);
        int client = ConnectTo(BoundPort(server));
        // Two frames are sent so that a second data event could follow the one that destroys.
        Write(client, Frame("a") + Frame("b"));
        usleep(20000);
        // The handler runs after each event and destroys only on the first event of the chosen
        // kind, within the first two events.
        handler = [&] {
            const Event& e = events.back();
            bool connect = Real(e, "type") == (double)eNetEvent_Connect;
            if (connect != c.onConnect || events.size() > 2) return;
            // The client's slot comes from socket in a connect event and from id in a data event.
            Network_DestroySocket(c.destroyServer ? server : (int)Real(e, connect ? "socket" : "id"));
        };
        Network_Update();
        Network_Update();
        if (c.destroyServer) {
            EXPECT_EQ(Network_Slot(server), nullptr);
        } else {
            EXPECT_EQ(Network_Slot(1), nullptr);
            EXPECT_EQ(Network_Slot(server)->server->ClientCount(), 0);
        }
        size_t dataEvents = 0;
        for (const Event& e : events) dataEvents += Real(e, "type") == (double)eNetEvent_Data;
        if (!c.destroyServer) {
            // When the client is destroyed on connect, no data events follow. When it is destroyed
            // in its first data event, the second frame is not delivered.
            EXPECT_EQ(dataEvents, c.onConnect ? 0u : 1u) << "nothing is read after the destroy";
        }
        // The deferred-destroy lists are empty once the updates return.
        EXPECT_EQ(g_Network.deadSockets, nullptr);
        EXPECT_EQ(g_Network.deadServers, nullptr);
        close(client);
    }
}

TEST_F(Table, OneMapForTheRunAndOwnMapsForNestedEvents)
{
    // Bare sockets with slots set by hand are enough for dispatching events.
    vxSocket* a = new vxSocket(eSocket_TCP);
    a->slot = 5;
    vxSocket* b = new vxSocket(eSocket_TCP);
    b->slot = 6;
    std::vector<int> loads;
    std::vector<string> outerAfter;
    handler = [&] {
        loads.push_back(AsyncLoad_Get());
        if (events.size() == 1) {
            // This dispatch runs inside the outer event's handler.
            Network_DispatchConnectResult(b, false);  // nested
            // The outer event's map still holds its own keys after the nested event has run.
            outerAfter.push_back(MapText(AsyncLoad_Get()));
        }
    };
    // async_load is set to 42 so that the test can check it is restored afterwards.
    int before = AsyncLoad_Exchange(42);
    Network_DispatchConnectResult(a, true);
    EXPECT_EQ(AsyncLoad_Get(), 42) << "async_load goes back to what it was";
    AsyncLoad_Exchange(before);
    ASSERT_EQ(loads.size(), 2u);
    // The nested event got a map of its own.
    EXPECT_NE(loads[0], loads[1]);
    EXPECT_EQ(outerAfter, std::vector<string>{"ip='' port=0 socket=5 succeeded=1 type=4"});
    EXPECT_EQ(events[1].map, "ip='' port=0 socket=6 succeeded=0 type=4");
    EXPECT_EQ(g_DSMaps.Get(loads[1]), nullptr) << "the nested event's map is destroyed";
    EXPECT_NE(g_DSMaps.Get(loads[0]), nullptr) << "the run's map stays";

    // The next event reuses the run's map, emptied.
    Network_DispatchConnectResult(b, true);
    // A later top-level event uses the run's map again, and its text shows only the new event's
    // keys.
    EXPECT_EQ(loads.back(), loads[0]);
    EXPECT_EQ(events.back().map, "ip='' port=0 socket=6 succeeded=1 type=4");
    delete a;
    delete b;
}

TEST_F(Table, GameCodeDestroyingTheMapOrTheBuffer)
{
    vxSocket* s = new vxSocket(eSocket_UDP);
    s->slot = 3;
    int gameMap = -1;
    int buffer = -1;
    bool deleted = true;
    handler = [&] {
        if (events.size() == 1) {
            // The run's map is destroyed from inside the event, and the game's new map reuses its
            // index. The runner must not clear or delete that map afterwards.
            DSMap_Destroy(AsyncLoad_Get());
            gameMap = DSMap_CreateC();  // takes the freed slot
            DSMap_AddRealByIndex(gameMap, "mine", 1);
        } else {
            buffer = (int)MapReal(AsyncLoad_Get(), "buffer");
            // The result is false because the event's buffer cannot be freed while its event is
            // running.
            deleted = Buffer_Free(buffer);
        }
    };
    Network_DispatchConnectResult(s, true);
    s->PostData((const u8*)"abc", 3);
    EXPECT_EQ(MapText(gameMap), "mine=1") << "the game's map is left alone";
    EXPECT_FALSE(deleted) << "the event's buffer is kept while the event runs";
    EXPECT_EQ(Buffer_Get(buffer), nullptr) << "and deleted after it";
    EXPECT_EQ(events[1].bytes, "abc");
    delete s;
}

}  // namespace
