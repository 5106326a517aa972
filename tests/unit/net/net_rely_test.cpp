// Reliable datagrams: the checks on what arrives, duplicates, batched
// acknowledgements, resends and the bounds on what a peer can make the
// runner keep.
#include "Base/CRC32.h"
#include "NetTest.h"
#include "Networking/Network_Protocol.h"
#include "support/HarnessTest.h"

using namespace nettest;
using VMHarness::CaptureConsole;
using std::string;

namespace {

// A reliable datagram is laid out as a CRC word, then type, id and body, with the CRC taken over
// everything after itself. Rely(1, 5, "hello") is 12 + 5 = 17 bytes.
string Rely(u32 type, u32 id, const string& body)
{
    string rest = Words({type, id}) + body;
    return Words({Crc32_Buffer((const u8*)rest.data(), (int)rest.size())}) + rest;
}

// A datagram with the 8-byte header (CRC and type) and body: an unreliable
// one, or (other types) one shorter than its header.
string Short(u32 type, const string& body)
{
    // The same layout without an id: a CRC over type and body, so Short(0, "ab") is 10 bytes.
    string rest = Words({type}) + body;
    return Words({Crc32_Buffer((const u8*)rest.data(), (int)rest.size())}) + rest;
}

// A peer's UDP socket on loopback.
struct UdpPeer {
    int fd = -1;
    int port = 0;
    UdpPeer()
    {
        // LoopbackSocket reports the bound port through its second argument, and the runner sends
        // to that port.
        fd = LoopbackSocket(SOCK_DGRAM, &port);
        // A 300 ms receive timeout makes Next return "" instead of blocking when nothing was sent.
        timeval t{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~UdpPeer() { close(fd); }
    // The next datagram, "" after 0.3 s.
    string Next()
    {
        // 64 KiB is enough for any UDP datagram.
        char b[65536];
        ssize_t n = recv(fd, b, sizeof b, 0);
        return n > 0 ? string(b, (size_t)n) : string();
    }
};

// Reads the 32-bit word at a byte offset. In a reliable datagram, offset 0 holds the CRC, 4 the
// type, 8 the id, and 12 onward the body (for an acknowledgement, the acknowledged ids).
u32 Word(const string& s, size_t at)
{
    return Wire_ReadU32((const u8*)s.data() + at);
}

class RelyTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        slot = Network_CreateSocket(eSocket_UDP, true, 0);
        // Every test passes slot 0 to the Rely functions, so the socket must land there.
        ASSERT_EQ(slot, 0);
    }

    // What Rely_ProcessIncoming gives for bytes from the peer.
    string Incoming(const string& bytes, int port, bool* gotPayload = nullptr)
    {
        // length is only meaningful when a pointer comes back.
        int length = -1;
        const u8* p = Rely_ProcessIncoming(slot, (const u8*)bytes.data(), (int)bytes.size(), "127.0.0.1", port,
                                           &length);
        // gotPayload separates an empty payload (pointer, length 0) from no payload (null), since
        // both return "".
        if (gotPayload != nullptr) *gotPayload = p != nullptr;
        return p != nullptr ? string((const char*)p, (size_t)length) : string();
    }

    int slot = -1;
    UdpPeer peer;
};

TEST_F(RelyTest, WhatArrivesIsCheckedAndBooked)
{
    struct Case {
        const char* name;
        string bytes;
        bool payload;
        string expected;
        const char* log;
    };
    string damaged = Rely(1, 9, "data");
    // Flipping a bit of byte 5, inside the type word, after the CRC was computed makes the CRC
    // mismatch.
    damaged[5] ^= 1;
    // Changing byte 4 after the CRC was taken is reported as a CRC error rather than a short
    // header, so the CRC is checked before each type's length. Anything under 8 bytes is too
    // short. A data datagram needs 12 bytes, and an acknowledgement's 17 bytes (12 + one id + one
    // stray byte) give nothing without a log.
    const Case cases[] = {
        {"empty", "", false, "", "RELY: malformed packet from 127.0.0.1:9000 (too short).  discarding!"},
        {"seven bytes", "1234567", false, "", "(too short)"},
        {"data with a short header", Short(0, "ab").replace(4, 1, "\x01"), false, "", "crc"},
        {"data shorter than its header", Short(1, "ab"), false, "", "(too short)"},
        {"an acknowledgement shorter than its header", Short(2, ""), false, "", "(too short)"},
        {"damaged", damaged, false, "", "RELY: crc on incoming packet from 127.0.0.1:9000 does not match, discarding!"},
        {"unknown type", Rely(7, 1, "x"), false, "",
         "RELY: malformed packet from 127.0.0.1:9000 (unknown type).  discarding!"},
        {"unreliable", Short(0, "free"), true, "free", nullptr},
        {"unreliable and empty", Short(0, ""), true, "", nullptr},
        {"data", Rely(1, 5, "hello"), true, "hello", nullptr},
        {"the same id again", Rely(1, 5, "hello"), false, "", "Already received packet 5 from 127.0.0.1:9000"},
        {"only the type's low byte counts", Rely(0x101, 6, "six"), true, "six", nullptr},
        {"data without payload", Rely(1, 7, ""), true, "", nullptr},
        {"an acknowledgement with a stray byte", Rely(2, 8, Words({99}) + "z"), false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool payload = false;
        string got;
        string out = CaptureConsole([&] { got = Incoming(c.bytes, 9000, &payload); });
        EXPECT_EQ(payload, c.payload);
        EXPECT_EQ(got, c.expected);
        if (c.log != nullptr) {
            EXPECT_NE(out.find(c.log), string::npos) << out;
        } else {
            // Cases that expect no log must leave the console empty.
            EXPECT_EQ(out, "");
        }
    }
    // Every case came from port 9000, so exactly one peer is booked.
    EXPECT_EQ(Rely_PeerCount(), 1);
}

TEST_F(RelyTest, AcknowledgementsComeBatchedAndRemoveOnlyWhatTheirSenderGot)
{
    // The first delay is the acknowledgement delay (20 ms) and the second the resend delay. The 10
    // s resend delay keeps resends out of this test.
    Rely_SetDelays(20000, 10000000);
    Incoming(Rely(1, 11, "a"), peer.port);
    Incoming(Rely(1, 12, "b"), peer.port);
    // An immediate tick sends nothing, because the 20 ms have not passed.
    Network_RelyTick();
    EXPECT_EQ(peer.Next(), "") << "not before the ack delay";
    // 30 ms is past the 20 ms acknowledgement delay.
    usleep(30000);
    Network_RelyTick();
    string ack = peer.Next();
    // 20 bytes is the 12-byte header plus two acknowledged ids of 4 bytes each.
    ASSERT_EQ(ack.size(), 20u);
    EXPECT_EQ(Word(ack, 4), (u32)eRely_Ack);
    // Both ids come in one acknowledgement, in the order they arrived.
    EXPECT_EQ(ack.substr(12), Words({11, 12}));
    // The CRC covers the 16 bytes after itself.
    EXPECT_EQ(Word(ack, 0), Crc32_Buffer((const u8*)ack.data() + 4, 16));
    // The acknowledgement is itself reliable, so it stays pending until the peer acknowledges it.
    EXPECT_EQ(Rely_PendingCount(), 1) << "the acknowledgement waits for its own";

    // Acknowledging it from elsewhere removes nothing; from the peer it goes.
    u32 ackId = Word(ack, 8);
    // The sender is identified by address and port, so the same id acknowledged from port + 1
    // leaves the pending entry in place.
    Incoming(Rely(2, 70, Words({ackId})), peer.port + 1);
    EXPECT_EQ(Rely_PendingCount(), 1);
    Incoming(Rely(2, 71, Words({ackId})), peer.port);
    EXPECT_EQ(Rely_PendingCount(), 0);
}

TEST_F(RelyTest, TwoHundredFiftyFourPendingAreAcknowledgedAtOnce)
{
    // 253 unacknowledged ids do not trigger an acknowledgement, and the runner is never ticked
    // here.
    for (u32 id = 1; id <= 253; ++id) Incoming(Rely(1, id, ""), peer.port);
    EXPECT_EQ(peer.Next(), "");
    // The 254th pending id makes the acknowledgement go out at once, without a tick.
    Incoming(Rely(1, 254, ""), peer.port);
    string ack = peer.Next();
    // 12 + 254 × 4 = 1028 bytes.
    ASSERT_EQ(ack.size(), 12u + 254 * 4);
    // The ids appear in arrival order, 1 through 254.
    for (u32 i = 0; i < 254; ++i) ASSERT_EQ(Word(ack, 12 + i * 4), i + 1);
    // The ring remembers the last 255 ids, acknowledged or not.
    string out = CaptureConsole([&] { Incoming(Rely(1, 1, ""), peer.port); });
    EXPECT_NE(out.find("Already received packet 1 from"), string::npos);
}

TEST_F(RelyTest, UnacknowledgedDatagramsAreResentUntilAcknowledged)
{
    // Here the acknowledgement delay is 10 s and the resend delay 30 ms, so only resends can
    // appear.
    Rely_SetDelays(10000000, 30000);
    // On success, SendPacket returns the payload length.
    EXPECT_EQ(Rely_SendPacket(slot, "localhost", peer.port, (const u8*)"hello", 5), 5);
    string first = peer.Next();
    // 17 = 12-byte header + 5 bytes of "hello".
    ASSERT_EQ(first.size(), 17u);
    EXPECT_EQ(first.substr(12), "hello");
    Network_RelyTick();
    EXPECT_EQ(peer.Next(), "") << "not before the resend delay";
    for (int i = 0; i < 2; ++i) {
        // Each tick after 40 ms (past the 30 ms delay) resends the same bytes, with the same id
        // and CRC.
        usleep(40000);
        Network_RelyTick();
        EXPECT_EQ(peer.Next(), first) << "resend " << i;
    }
    // An acknowledgement from the peer's port naming the id at offset 8 removes the pending
    // datagram.
    Incoming(Rely(2, 1, Words({Word(first, 8)})), peer.port);
    usleep(40000);
    Network_RelyTick();
    EXPECT_NE(Word(peer.Next(), 4), (u32)eRely_Data) << "no more resends once acknowledged";
    // A host name that cannot be resolved fails the send with kRelySendFailed.
    EXPECT_EQ(Rely_SendPacket(slot, "no-such-host.invalid", peer.port, (const u8*)"x", 1), kRelySendFailed);
}

TEST_F(RelyTest, WhatAPeerCanMakeTheRunnerKeepIsBounded)
{
    CaptureConsole([&] {
        // Each port counts as a separate peer. The capture keeps the console quiet.
        for (int port = 1; port <= kRelyMaxPeers + 100; ++port) Incoming(Rely(1, 1, ""), port);
    });
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
    bool payload = false;
    // Port 1 was heard first, so it was evicted along with its record of seen ids, and id 1 is
    // accepted again instead of being reported as a duplicate.
    Incoming(Rely(1, 1, "again"), 1, &payload);
    EXPECT_TRUE(payload) << "the least recently heard peer was forgotten";

    string out = CaptureConsole([&] {
        for (int i = 0; i < kRelyMaxPendingPerSocket + 3; ++i)
            Rely_SendPacket(slot, "127.0.0.1", 9, (const u8*)"x", 1);
    });
    // Past the cap, the oldest pending datagram is given up (packet 1 in the log), so the count
    // stays at kRelyMaxPendingPerSocket.
    EXPECT_EQ(Rely_PendingCount(), kRelyMaxPendingPerSocket);
    EXPECT_NE(out.find("RELY: giving up packet 1 to 127.0.0.1:9 (too many waiting for acknowledgement)"),
              string::npos);

    // Destroying the socket drops both its pending datagrams and its peers.
    Network_DestroySocket(slot);
    EXPECT_EQ(Rely_PendingCount(), 0) << "a destroyed socket's datagrams are dropped";
    EXPECT_EQ(Rely_PeerCount(), 0);
}

}  // namespace
