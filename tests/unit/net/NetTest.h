// Fixture of the networking tests: the socket table, buffer and container
// tables reset; the network, buffer and container built-ins registered once;
// every networking event recorded with its map as text (keys in the order
// they were added) and async_load meanwhile, and optionally handed to a
// handler standing for game code.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_DS.h"
#include "Function/Function_Network.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Rely.h"
#include "Support/Support_Async.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"
#include "support/FakeWorld.h"
#include "support/MapText.h"

namespace nettest {


// The value of a key of a map as a real (NaN when absent or not a real).
inline double MapReal(int handle, const char* key)
{
    CDS_Map* map = g_DSMaps.Get(handle);
    if (map == nullptr) return NAN;
    VMValue k{};
    k.str = const_cast<char*>(key);
    k.kind = VALUE_STRING;
    const VMValue* p = map->FindValue(&k);
    return p != nullptr && p->Kind() == VALUE_REAL ? p->real : NAN;
}

struct Event {
    int asyncLoad;
    std::string map;
    std::string bytes;  // a data event's payload, read from its buffer
};

class NetTest : public testing::Test {
protected:
    static std::vector<Event>* s_Events;
    static std::function<void()>* s_Handler;

    static void Record(int sub)
    {
        ASSERT_EQ(sub, kAsyncEventNetworking);
        int map = AsyncLoad_Get();
        Event e{map, MapText(map), ""};
        double buffer = MapReal(map, "buffer");  // NaN when the map has none
        IBuffer* b = std::isnan(buffer) ? nullptr : Buffer_Get((int)buffer);
        if (MapReal(map, "type") == (double)eNetEvent_Data && b != nullptr)
            e.bytes.assign((const char*)b->Data(), (size_t)b->Size());
        s_Events->push_back(e);
        if (*s_Handler) (*s_Handler)();
    }

    void SetUp() override
    {
        MemoryManager::Init();
        static bool registered = false;
        if (!registered) {
            InitBufferFunctions();
            InitDSFunctions();
            InitNetworkingFunctions();
            registered = true;
        }
        World_Set(&world);
        Error_Reset();
        g_Code.showErrors = true;
        g_Code.headless = true;
        g_Code.errorsAbort = false;
        Network_Reset();
        Buffer_Reset();
        DS_Reset();
        Network_SetDispatch(Record);
        events.clear();
        handler = nullptr;
        s_Events = &events;
        s_Handler = &handler;
    }

    void TearDown() override
    {
        Network_Reset();
        World_Set(nullptr);
    }

    // Starts over with an empty table and no events (cases of one test).
    void Restart()
    {
        Network_Reset();
        Network_SetDispatch(Record);
        events.clear();
    }

    // A connected pair of stream sockets: the runner's end (a vxSocket with
    // the receive buffer of accepted clients, in slot `slot` when given) and
    // the test's descriptor.
    vxSocket* StreamPair(int* peer, int slot = -1)
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        vxSocket* s = new vxSocket(fds[0], eSocket_TCP, true);
        std::strcpy(s->peerText, "127.0.0.1");
        s->port = 4000;
        s->slot = slot;
        *peer = fds[1];
        return s;
    }

    std::vector<Event> events;
    std::function<void()> handler;
    FakeWorld world;
};

inline std::vector<Event>* NetTest::s_Events = nullptr;
inline std::function<void()>* NetTest::s_Handler = nullptr;

// Little-endian words.
inline std::string Words(std::initializer_list<u32> words)
{
    std::string s;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i) s += (char)(u8)(w >> (8 * i));
    return s;
}

inline std::string Frame(const std::string& payload)
{
    return Words({0xDEADC0DE, 12, (u32)payload.size()}) + payload;
}

inline void Write(int fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

}  // namespace nettest

namespace nettest {

// A socket of type bound to 127.0.0.1 at a port of the system's choice
// (given in *port); stream sockets listen with backlog.
inline int LoopbackSocket(int type, int* port, int backlog = 1)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
    if (type == SOCK_STREAM) listen(fd, backlog);
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr*)&a, &n);
    *port = ntohs(a.sin_port);
    return fd;
}

// The port a handle's listening or bound socket got (ports given as 0).
inline int BoundPort(int handle)
{
    vxSocket* s = Network_SocketOf(handle);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (s == nullptr || getsockname(s->descriptor, (sockaddr*)&a, &n) != 0) return -1;
    return ntohs(a.sin_port);
}

// A blocking TCP client of 127.0.0.1:port (reads time out after 2 s).
inline int ConnectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((u16)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, (sockaddr*)&a, sizeof a), 0);
    timeval t{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return fd;
}

// Reads up to n bytes (fewer when the peer closes or 2 s pass).
inline std::string ReadUpTo(int fd, size_t n)
{
    std::string s;
    char b[4096];
    while (s.size() < n) {
        ssize_t r = recv(fd, b, std::min(sizeof b, n - s.size()), 0);
        if (r <= 0) break;
        s.append(b, (size_t)r);
    }
    return s;
}

// Runs the network poll until done() or about 2 s passed.
template <class Done>
bool PollUntil(Done done)
{
    for (int i = 0; i < 400; ++i) {
        Network_Update();
        if (done()) return true;
        usleep(5000);
    }
    return false;
}

inline const std::string& Greeting()
{
    static const std::string g("LN:Yabuql-Immqpbg\0", 18);
    return g;
}

inline std::string Login()
{
    return Words({0x6A6E4C31, 0x0B57C0DE, 16, 0});
}

inline std::string Answer()
{
    return Words({0x7D3AE29F, 0x00A11CE5, 12});
}

}  // namespace nettest
