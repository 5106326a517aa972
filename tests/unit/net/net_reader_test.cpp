// The framed reader over a stream pair: messages however the bytes are
// segmented, unframed bursts, the limits a peer is held to, and PostData's
// handling of datagram headers.
#include <fcntl.h>

#include "Base/Console.h"
#include "NetTest.h"
#include "Networking/Network_Protocol.h"
#include "support/HarnessTest.h"

using namespace nettest;
using VMHarness::CaptureConsole;
using std::string;

namespace {

class Reader : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The 7 passed here is the id that appears as id=7 in every data event's map checked
        // below.
        socket = StreamPair(&peer, 7);
    }
    void TearDown() override
    {
        // The socket is deleted before the peer's descriptor is closed, and the base fixture is
        // torn down last.
        delete socket;
        close(peer);
        NetTest::TearDown();
    }

    // The payloads of the data events so far.
    std::vector<string> Payloads()
    {
        std::vector<string> out;
        for (const Event& e : events) out.push_back(e.bytes);
        return out;
    }

    vxSocket* socket = nullptr;
    int peer = -1;
};

TEST_F(Reader, MessagesComeWholeHoweverSegmented)
{
    struct Case {
        const char* name;
        std::vector<string> writes;  // one poll after each
        std::vector<string> payloads;
    };
    // A frame is a 12-byte header (three words, the third being the payload length) followed by
    // the payload, so one is 15 bytes and three is 17.
    const string one = Frame("one"), two = Frame("two"), three = Frame("three");
    // The pieces cut "three" at byte 5 (inside the header) and at byte 14 (past it). They cut
    // "one" at bytes 1, 12 and 13, so the second piece ends exactly on the header. The expected
    // payloads show that an empty frame raises no event and that bytes without a header come out
    // as they arrived.
    const Case cases[] = {
        {"two frames in one write", {one + two}, {"one", "two"}},
        {"a frame in three pieces, cut inside the header", {three.substr(0, 5), three.substr(5, 9), three.substr(14)},
         {"three"}},
        {"a frame byte by byte", {one.substr(0, 1), one.substr(1, 11), one.substr(12, 1), one.substr(13)}, {"one"}},
        {"an unframed burst, then another", {"raw bytes", "more"}, {"raw bytes", "more"}},
        {"a frame, then unframed bytes in the same write", {one + "tail"}, {"one", "tail"}},
        {"an empty frame gives nothing", {Frame("") + one}, {"one"}},
        {"a debugger request on a game socket is data", {Words({0xBE11C0DE, 44, 20, 14}) + "abcd"},
         {Words({0xBE11C0DE, 44, 20, 14}) + "abcd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one socket, so each case starts with an empty event list and relies on
        // the previous case leaving no partial frame behind.
        events.clear();
        for (const string& w : c.writes) {
            Write(peer, w);
            // Every poll after a write reports Some, even when only part of a header has come in.
            EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Some);
        }
        EXPECT_EQ(Payloads(), c.payloads);
        // Every data event carries the peer's address and the payload length in its size key, e.g.
        // size=5 for "three".
        for (const Event& e : events)
            EXPECT_EQ(e.map, "buffer=0 id=7 ip='127.0.0.1' port=4000 size=" + std::to_string(e.bytes.size()) +
                                 " type=3");
        // After each case, expected and collected are back to 0, which shows that no half-read
        // frame is carried into the next case.
        EXPECT_EQ(socket->expected, 0);
        EXPECT_EQ(socket->collected, 0);
    }
    // With every write consumed, a further poll finds nothing to read.
    EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Nothing);
}

TEST_F(Reader, AnnouncedSizesOutsideTheLimitsCloseTheConnection)
{
    struct Case {
        const char* name;
        string header;
    };
    // The header's third word is the payload length, so kMaxFrameSize - 11 plus the 12 header
    // bytes is one byte over kMaxFrameSize, and 0xFFFFFFFF is far beyond it.
    const Case cases[] = {
        {"4 GiB payload", Words({0xDEADC0DE, 12, 0xFFFFFFFF})},
        {"one byte past 16 MiB", Words({0xDEADC0DE, 12, kMaxFrameSize - 11})},
        {"a debugger request below its header", Words({0xBE11C0DE, 44, 15})},
        {"a debugger request of 0 bytes", Words({0xBE11C0DE, 44, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the header is written. The refusal must come from the announced size alone, before
        // any payload arrives.
        Write(peer, c.header);
        string out = CaptureConsole([&] { EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Closed); });
        EXPECT_NE(out.find("Closing the connection of 127.0.0.1:4000: it announced a message of"), string::npos);
        EXPECT_TRUE(events.empty());
        // The read buffer stays within one read budget and is not grown toward the announced size.
        EXPECT_LE(socket->bufferSize, kReadBudget);
    }
    // Exactly 16 MiB in all is allowed: the reader waits for the payload.
    Write(peer, Words({0xDEADC0DE, 12, kMaxFrameSize - 12}));
    EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Some);
    // The expected count is header plus payload: 12 + (kMaxFrameSize - 12) = kMaxFrameSize.
    EXPECT_EQ(socket->expected, (int)kMaxFrameSize);
}

TEST_F(Reader, UnframedFloodIsReadInBoundedPieces)
{
    // The peer is made non-blocking so that writing 3 MiB only puts in what the stream takes now,
    // and the rest is written on later passes.
    fcntl(peer, F_SETFL, O_NONBLOCK);
    string flood(3 << 20, 'x');
    size_t written = 0;
    size_t delivered = 0;
    // The test allows at most 64 polls and stops early once every byte has been delivered.
    for (int poll = 0; poll < 64 && delivered < flood.size(); ++poll) {
        if (written < flood.size()) {
            ssize_t n = write(peer, flood.data() + written, flood.size() - written);
            // A failed or zero-length write leaves written unchanged, and the next pass tries
            // again.
            if (n > 0) written += (size_t)n;
        }
        size_t before = delivered;
        socket->ProcessPackets(nullptr);
        for (size_t i = 0; i < events.size(); ++i) {
            // With no header to size a message, each unframed burst is cut at kReadBudget bytes.
            EXPECT_LE(events[i].bytes.size(), (size_t)kReadBudget);
            delivered += events[i].bytes.size();
        }
        events.clear();
        // The sum over one poll is checked too, so a poll cannot raise several events that
        // together exceed the budget.
        EXPECT_LE(delivered - before, (size_t)kReadBudget) << "one poll read more than its budget";
    }
    // Nothing is lost or duplicated: the delivered byte count matches the flood exactly.
    EXPECT_EQ(delivered, flood.size());
    EXPECT_LE(socket->bufferSize, kReadBudget);
}

TEST_F(Reader, PeerCloseDeliversTheLastBurst)
{
    Write(peer, "last words");
    shutdown(peer, SHUT_WR);
    // The same poll reads the last bytes and sees the end of the stream. It reports Closed but
    // still raises the data event.
    EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Closed);
    EXPECT_EQ(Payloads(), std::vector<string>{"last words"});
}

TEST_F(Reader, PostDataTakesTheHeadersPayload)
{
    struct Case {
        const char* name;
        string message;
        std::vector<string> payloads;
        const char* log;
    };
    // A datagram that carries a header yields only the announced payload, so trailing bytes are
    // dropped. A claim larger than what arrived drops the datagram with a log line. Input too
    // short for a header, or with no header, is passed on whole.
    const Case cases[] = {
        {"framed datagram", Frame("hello"), {"hello"}, nullptr},
        {"extra bytes after the announced payload", Frame("hi") + "zz", {"hi"}, nullptr},
        {"a header claiming more than arrived", Words({0xDEADC0DE, 12, 100}) + "abc", {},
         "Dropped a packet from 127.0.0.1:4000: its header claims 100 bytes but 3 arrived"},
        {"a header claiming 4 GiB", Words({0xDEADC0DE, 12, 0xFFFFFFFF}), {},
         "Dropped a packet from 127.0.0.1:4000: its header claims 4294967295 bytes but 0 arrived"},
        {"header only", Frame(""), {}, nullptr},
        {"no header", "plain", {"plain"}, nullptr},
        {"shorter than a header", "\xde\xc0\xad\xde", {"\xde\xc0\xad\xde"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Each case goes straight into PostData, with no stream read involved.
        string out = CaptureConsole([&] { socket->PostData((const u8*)c.message.data(), (int)c.message.size()); });
        EXPECT_EQ(Payloads(), c.payloads);
        // Cases without a log text do not check the console.
        if (c.log != nullptr) {
            EXPECT_NE(out.find(c.log), string::npos) << out;
        }
    }
}

TEST_F(Reader, TrafficDumpShowsWhatArrives)
{
    // The flag is cleared again after the capture so that later tests print no dump.
    g_NetworkDebug = true;
    string out = CaptureConsole([&] {
        string m = Frame("0123456789abcdefXYZ!");
        socket->PostData((const u8*)m.data(), (int)m.size());
        // A zero-length dump prints nothing, as the exact expected output below shows.
        vxSocket::HexDump(DebugConsole, (const u8*)"", 0);
    });
    g_NetworkDebug = false;
    // Each dump line shows an 8-digit hex offset, 16 bytes in hex, a tab, then the bytes as
    // characters. The header's third word is 0x14, which is 20, the length of the payload. Bytes
    // such as the header's and the final '!' print as '.'.
    EXPECT_EQ(out,
              "RCV : \n"
              "00000000 ::  de c0 ad de 0c 00 00 00 14 00 00 00 30 31 32 33\t . . . . . . . . . . . . 0 1 2 3\n"
              "00000010 ::  34 35 36 37 38 39 61 62 63 64 65 66 58 59 5a 21\t 4 5 6 7 8 9 a b c d e f X Y Z .\n");
}

}  // namespace

namespace {

// A peer that takes nothing: the send gives up after the wait, the
// connection is shut down, and the next send fails at once.
TEST_F(Reader, APeerThatTakesNothingIsCutOff)
{
    // 50000 µs is the 50 ms named in the log line checked below.
    g_Network.sendWaitUs = 50000;
    string big(8 << 20, 'x');
    int sent = 0;
    // The peer never reads, so only part of the 8 MiB can be taken before the wait runs out.
    string out = VMHarness::CaptureConsole([&] { sent = socket->Send(big.data(), (int)big.size()); });
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, (int)big.size());
    EXPECT_NE(out.find("Closing the connection of 127.0.0.1:4000: it took nothing for 50 ms"), string::npos) << out;
    // Once the connection has been cut off, a send fails at once with -1 instead of waiting again.
    EXPECT_EQ(socket->Send("y", 1), -1);
    // The next poll then reports the connection as closed.
    EXPECT_EQ(socket->ProcessPackets(nullptr), eSocketRead_Closed);
}

}  // namespace
