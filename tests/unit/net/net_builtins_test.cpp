// The network_* built-ins through the registry: argument checks with their
// messages and preset results, the settings, resolving, and connect
// time-outs against a server that never answers.
#include <fcntl.h>

#include "NetTest.h"
#include "Platform/Timing.h"
#include "support/BuiltinCall.h"

using namespace nettest;
using std::string;

namespace {

// Wraps a number as a VM real through Value_SetReal, so the value's kind is set the same way the
// runtime sets it.
VMValue Real(double d)
{
    VMValue v{};
    Value_SetReal(&v, d);
    return v;
}

// The string is copied with MEM_STRDUP so each argument value owns its text rather than pointing
// at the literal.
VMValue Text(const char* s)
{
    VMValue v{};
    v.str = MEM_STRDUP(s);
    v.kind = VALUE_STRING;
    return v;
}

// Renders a result as '…' for strings (a null string shows as '') or as the real truncated to an
// int, e.g. -1.0 gives "-1". It frees the value, so each result must pass through here once.
string Show(VMValue v)
{
    string s = v.Kind() == VALUE_STRING ? string("'") + (v.str != nullptr ? v.str : "") + "'"
                                        : std::to_string((int)v.real);
    Value_Free(&v);
    return s;
}

// A listening socket that never accepts, its queue full: connects to it
// stay unanswered.
struct SilentServer {
    // The listener, made with a backlog of 0 so its accept queue is as short as the system allows.
    int fd;
    int port;
    // Client descriptors whose connects occupy the listen queue; they stay open until the
    // destructor so the queue stays full.
    std::vector<int> fillers;
    SilentServer()
    {
        fd = LoopbackSocket(SOCK_STREAM, &port, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((u16)port);
        // Four non-blocking connects: none can hang when the queue is already full, and their
        // results are left unchecked because later ones are expected to stay pending.
        for (int i = 0; i < 4; ++i) {
            int c = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(c, F_SETFL, O_NONBLOCK);
            connect(c, (sockaddr*)&a, sizeof a);
            fillers.push_back(c);
        }
        // A 50 ms pause lets the filler connects reach the queue before a test connects.
        usleep(50000);
    }
    ~SilentServer()
    {
        for (int c : fillers) close(c);
        close(fd);
    }
};

using Builtins = NetTest;

TEST_F(Builtins, ArgumentChecks)
{
    // This call makes handle 0, which the cases below use as `udp`.
    ASSERT_EQ(Show(Builtin_Call("network_create_socket", {Real(1)})), "0");
    int udp = 0;
    // A server handle, used to show that network_connect_raw rejects a server as an illegal socket
    // index.
    int server = Network_CreateServer(eSocket_TCP, 0, 2, false);
    // A 4-byte buffer, so sending 5 bytes from it is refused with -1 and no message.
    int buffer = Buffer_Create(4, eBufferKind_Fixed, 1);
    struct Case {
        const char* name;
        std::vector<VMValue> args;
        string result;
        string message;  // "" none
    };
    Case cases[] = {
        {"network_create_socket", {}, "-1", "Illegal argument count"},
        {"network_create_socket", {Text("tcp")}, "-1", "Illegal argument type"},
        {"network_create_server", {Real(0), Real(0), Real(1015)}, "-1",
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {Real(0), Real(0), Real(0)}, "-1",
         "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {Real(7), Real(0), Real(4)}, "-1", ""},
        {"network_connect", {Real(99), Text("127.0.0.1"), Real(1)}, "-1", "Illegal socket index"},
        {"network_connect", {Real(-1), Text("127.0.0.1"), Real(1)}, "-1", "Illegal socket index"},
        {"network_connect_raw", {Real(40), Text("127.0.0.1"), Real(1)}, "-1", "Illegal socket index"},
        {"network_connect_raw", {Real(server), Text("127.0.0.1"), Real(1)}, "-1", "Illegal socket index"},
        {"network_connect", {Real(udp), Real(1), Real(1)}, "-1", "Illegal argument type"},
        {"network_send_packet", {Real(udp), Real(buffer), Real(5)}, "-1", ""},
        {"network_send_packet", {Real(udp), Real(buffer), Real(-1)}, "-1", ""},
        {"network_send_raw", {Real(63), Real(buffer), Real(1)}, "-1", ""},
        {"network_send_udp", {Real(udp), Text("127.0.0.1"), Real(9), Real(buffer), Real(5)}, "-1", ""},
        {"network_send_udp_raw", {Real(udp), Real(0), Real(9), Real(buffer), Real(1)}, "-1", "Illegal argument type"},
        {"network_send_udp", {Real(udp), Text("no-such-host.invalid"), Real(9), Real(buffer), Real(1)}, "-2", ""},
        {"network_send_broadcast", {Real(udp), Real(9), Real(77), Real(1)}, "-1", "Illegal Buffer ID"},
        {"network_receive_packet", {Real(0), Real(77), Real(0)}, "0", "Illegal Buffer ID"},
        {"network_receive_packet", {Real(0), Real(buffer), Real(0)}, "0", ""},
        {"network_resolve", {Real(1)}, "''", "Illegal argument type"},
        {"network_resolve", {Text("localhost")}, "'127.0.0.1'", ""},
        {"network_resolve", {Text("10.1.2.3")}, "'10.1.2.3'", ""},
        {"network_resolve", {Text("no-such-host.invalid")}, "''", ""},
        {"network_set_config", {Real(9), Real(0)}, "-1", "network_set_config : unknown parameter"},
        {"network_set_config", {Real(0), Text("5")}, "0", "Illegal argument type"},
        {"network_set_timeout", {Real(udp), Real(1000), Real(1000)}, "0", ""},
        {"network_destroy", {Text("0")}, "-1", "Illegal argument type"},
        // A port past 16 bits names none: nothing listens on, is bound to or
        // is sent to its low 16 bits.
        {"network_create_server", {Real(0), Real(65536), Real(1)}, "-1", ""},
        {"network_create_server_raw", {Real(1), Real(-1), Real(1)}, "-1", ""},
        {"network_create_socket_ext", {Real(1), Real(4294967296.0)}, "-1", ""},
        {"network_connect_raw", {Real(udp), Text("127.0.0.1"), Real(65536 + 9)}, "-1", ""},
        {"network_send_udp_raw", {Real(udp), Text("127.0.0.1"), Real(2147483647), Real(buffer), Real(1)}, "-1", ""},
        {"network_send_broadcast", {Real(udp), Real(-65536), Real(buffer), Real(1)}, "-1", ""},
    };
    // Errors are reset before each call so Error_LastMessage holds only that case's message; an
    // empty expected message means the call must report nothing.
    for (Case& c : cases) {
        // The case index is the pointer difference from the start of the array.
        SCOPED_TRACE(string(c.name) + " case " + std::to_string(&c - cases));
        Error_Reset();
        EXPECT_EQ(Show(Builtin_Call(c.name, std::move(c.args))), c.result);
        EXPECT_EQ(Error_LastMessage(), c.message);
    }
    // Bluetooth is reported, and the socket is still made.
    Error_Reset();
    // Handle 2 follows 0 and 1, which shows that none of the failing cases above used up a handle.
    EXPECT_EQ(Show(Builtin_Call("network_create_socket", {Real(2)})), "2");
    EXPECT_EQ(Error_LastMessage(), "Error: Bluetooth not yet implemented");
    // 1014 clients is accepted, while 1015 was refused above.
    EXPECT_EQ(Show(Builtin_Call("network_create_server", {Real(0), Real(0), Real(1014)})), "3");
}

TEST_F(Builtins, Settings)
{
    int udp = Network_CreateSocket(eSocket_UDP, false, 0);
    // Parameter 0 is the connect time-out in ms: 2000.9 is truncated to 2000, and a negative value
    // is clamped to 0.
    Builtin_Call("network_set_config", {Real(0), Real(2000.9)});
    EXPECT_EQ(g_Network.connectTimeoutMs, 2000);
    Builtin_Call("network_set_config", {Real(0), Real(-5)});
    EXPECT_EQ(g_Network.connectTimeoutMs, 0);
    // Parameter 1 is a flag: 0.6 turns asynchronous connects on and 0.5 turns them off, so only
    // values above one half count as true.
    Builtin_Call("network_set_config", {Real(1), Real(0.6)});
    EXPECT_TRUE(g_Network.asyncConnectMode);
    Builtin_Call("network_set_config", {Real(1), Real(0.5)});
    EXPECT_FALSE(g_Network.asyncConnectMode);
    // Parameters 2 and 3 set and clear the reliable flag of the socket whose handle is given as
    // the value.
    Builtin_Call("network_set_config", {Real(2), Real(udp)});
    EXPECT_TRUE(Network_SocketOf(udp)->reliable);
    Builtin_Call("network_set_config", {Real(3), Real(udp)});
    EXPECT_FALSE(Network_SocketOf(udp)->reliable);
    Builtin_Call("network_set_config", {Real(2), Real(64)});  // ignored
}

TEST_F(Builtins, ConnectTimeOuts)
{
    SilentServer silent;
    int a = Network_CreateSocket(eSocket_TCP, false, 0);
    // With a 200 ms time-out, a connect to the silent server returns -5. Timing_Time counts
    // microseconds here, so the bound of 190000 allows 10 ms of slack.
    Builtin_Call("network_set_config", {Real(0), Real(200)});
    s64 start = Timing_Time();
    EXPECT_EQ(Show(Builtin_Call("network_connect", {Real(a), Text("127.0.0.1"), Real(silent.port)})), "-5");
    s64 took = Timing_Time() - start;
    EXPECT_GE(took, 190000);
    EXPECT_LT(took, 2000000);

    // Asynchronous: 0 at once, then event type 4 with "succeeded" 0.
    Builtin_Call("network_set_config", {Real(1), Real(1)});
    int b = Network_CreateSocket(eSocket_TCP, false, 0);
    // Socket b is handle 1 because a is handle 0, which is why the event map reads socket=1.
    EXPECT_EQ(Show(Builtin_Call("network_connect", {Real(b), Text("127.0.0.1"), Real(silent.port)})), "0");
    EXPECT_TRUE(PollUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].map, "ip='127.0.0.1' port=" + std::to_string(silent.port) + " socket=1 succeeded=0 type=4");

    // A server that sends part of the greeting and stalls: the asynchronous
    // handshake fails once the time-out has passed.
    int port = 0;
    // A real listener that accepts, unlike the silent server, so the TCP connect itself succeeds.
    int listener = LoopbackSocket(SOCK_STREAM, &port);
    events.clear();
    int c = Network_CreateSocket(eSocket_TCP, false, 0);
    start = Timing_Time();
    // Asynchronous mode is still on from above, so the call returns 0 at once.
    EXPECT_EQ(Show(Builtin_Call("network_connect", {Real(c), Text("127.0.0.1"), Real(port)})), "0");
    // The blocking accept returns because the client's connect has already reached the queue.
    int accepted = accept(listener, nullptr, nullptr);
    // Only 10 of the 18 greeting bytes are sent, so the handshake can never complete.
    Write(accepted, Greeting().substr(0, 10));
    EXPECT_TRUE(PollUntil([&] { return !events.empty(); }));
    // The failure event must not arrive before the 200 ms time-out has passed.
    EXPECT_GE(Timing_Time() - start, 190000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].map.find("succeeded=0"), string::npos) << events[0].map;
    close(accepted);
    close(listener);
}

}  // namespace
