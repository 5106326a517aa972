// The HTTP built-ins over the simulated HTTP library: refused URLs and data,
// ids, what the platform is asked to send, and the event maps of text,
// buffer and file answers, successful or not, with the response headers'
// map and its lifetime.
#include "AsyncTest.h"
#include "Function/Function_FileArgs.h"
#include "host/HostHttp.h"
#include "Platform/iPad/Platform_Http.h"

namespace asynctest {
namespace {

// Fixture that swaps the HTTP library for a simulator: every request the platform sends is kept in
// sent, and the simulator answers with a copy of reply as it stands when it is called. Tests shape
// the next answer by calling Succeed or Fail, or by editing reply, before Answer.
class HttpBuiltins : public AsyncTest {
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        // A function-local static outlives each fixture instance, so the HTTP built-ins are
        // registered once per process rather than once per test.
        static bool registered = false;
        if (!registered) {
            InitHttpFunctions();
            registered = true;
        }
        // The lambda captures this, so it must not outlive the fixture; TearDown shuts the
        // simulator down and switches back to the library before the fixture goes away.
        HostHttp_Simulate([this](const HostHttpRequest& r) {
            sent.push_back(r);
            return reply;
        });
        // Every test starts from a successful answer, so a test that never calls Fail gets "hello"
        // with status 200.
        Succeed();
    }
    void TearDown() override
    {
        // Shutdown comes before the base TearDown, and the real library is restored, so no later
        // test reaches this fixture's lambda.
        HostHttp_Shutdown();
        HostHttp_UseLibrary();
        AsyncTest::TearDown();
    }

    // The answers in, then the asynchronous stage.
    void Answer()
    {
        // Delivery comes first so the requests are complete when the asynchronous stage looks at
        // them; in the reverse order the stage would find them still pending.
        HostHttp_Deliver();
        ProcessAsyncEvents();
    }

    // "hello" with status 200 and two headers.
    void Succeed()
    {
        // Starting from a fresh answer drops the error a previous Fail left behind.
        reply = HostHttpAnswer();
        reply.completed = true;
        reply.status = 200;
        reply.headers = "Content-Type: text/plain\r\nX-Test: yes\r\n";
        reply.body = "hello";
    }

    // A failed transfer whose last response had status.
    void Fail(long status)
    {
        // completed keeps its constructed value, which the text-answer test reads as a failed
        // transfer when it checks !reply.completed.
        reply = HostHttpAnswer();
        reply.error = "no luck";
        reply.status = status;
    }

    // Flattens the headers in their stored order into "name=value;" pairs, e.g. Accept/text/plain
    // gives "Accept=text/plain;", and no headers give "".
    std::string Headers(const HostHttpRequest& r)
    {
        std::string text;
        for (const auto& [name, value] : r.headers) text += name + "=" + value + ";";
        return text;
    }

    // The answer the simulator returns; tests edit it between requests.
    HostHttpAnswer reply;
    // Every request handed to the simulator, in send order.
    std::vector<HostHttpRequest> sent;
};

TEST_F(HttpBuiltins, RefusedUrlsAndDataStartNothingAndIdsFollowTheCalls)
{
    // An array is not a valid body, so the last refused case fails on its data rather than its
    // URL.
    VMValue array = OfKind(VALUE_ARRAY, 0);
    struct Case {
        const char* name;
        std::vector<VMValue> args;
    };
    std::vector<Case> refused;
    refused.push_back({"http_get", {S("ftp://x")}});
    refused.push_back({"http_get", {S("HTTP://x")}});
    refused.push_back({"http_get", {S("")}});
    refused.push_back({"http_post_string", {S("https:/x"), S("b")}});
    refused.push_back({"http_get_file", {S("file:///etc/passwd"), S("f")}});
    refused.push_back({"http_request", {S("http://h/"), S("GET"), R(-1), OfKind(VALUE_UNDEFINED, 0)}});
    refused.push_back({"http_request", {S("http://h/"), S("GET"), R(-1), array}});
    // Each refused call returns -1; the next check proves none of them left a record on the
    // request list.
    for (Case& c : refused) EXPECT_EQ(Number(c.name, std::move(c.args)), -1) << c.name;
    EXPECT_EQ(AsyncRequest_Head(), nullptr);

    // A growable one-byte buffer used as a request body, for the fifth accepted call.
    int b = MakeBuffer("", 1, eBufferKind_Grow);
    // Accepted calls take ids 0, 1, 2, … in call order whatever the built-in, because the refused
    // calls above took none.
    EXPECT_EQ(Number("http_get", {S("http://h/a")}), 0);
    EXPECT_EQ(Number("http_post_string", {S("https://h/b"), S("x")}), 1);
    EXPECT_EQ(Number("http_request", {S("http://h/c"), S("PUT"), R(-1), S("d")}), 2);
    EXPECT_EQ(Number("http_get_file", {S("http://h/d"), S("d.txt")}), 3);
    EXPECT_EQ(Number("http_request", {S("http://h/e"), S("GET"), R(-1), R(b)}), 4);
    Answer();
    ASSERT_EQ(sent.size(), 5u);
    ASSERT_EQ(deliveries.size(), 5u);
    // Answered in the same stage: newest first.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(deliveries[(size_t)i].sub, kAsyncEventHttp);
        // deliveries[0] carries id 4 and deliveries[4] id 0. The surrounding spaces keep "id=1"
        // from matching inside another key or a longer number.
        EXPECT_NE(deliveries[(size_t)i].map.find(" id=" + std::to_string(4 - i) + " "), std::string::npos);
    }
}

TEST_F(HttpBuiltins, ThePlatformSendsTheGamesMethodHeadersAndBody)
{
    Number("http_get", {S("http://h/get")});
    Number("http_post_string", {S("http://h/post"), S("a=1&b=2")});
    // The header map is built with the game's own built-ins, so http_request reads it like any
    // game map.
    int map = (int)Number("ds_map_create", {});
    Number("ds_map_add", {R(map), S("Accept"), S("text/plain")});
    // A value holding ": " is dropped from the sent headers; the set check below expects no X-Bad
    // at all.
    Number("ds_map_add", {R(map), S("X-Bad"), S("a: b")});
    // A real value is sent as text: 5 becomes "5".
    Number("ds_map_add", {R(map), S("X-Num"), R(5)});
    Number("http_request", {S("http://h/req"), S("PATCH"), R(map), S("data")});
    // A buffer whose position is past 0 is the body, up to its first zero;
    // one without a zero gives its whole size and no more.
    int withZero = MakeBuffer(std::string("abc\0def", 7));
    // The body is taken from the buffer's start, not its position: position 4 lies past the zero
    // at index 3, yet the body is "abc". In noZero, position 2 still sends all four bytes.
    Number("buffer_seek", {R(withZero), R(0), R(4)});
    int noZero = MakeBuffer("wxyz");
    Number("buffer_seek", {R(noZero), R(0), R(2)});
    Number("http_request", {S("http://h/b1"), S("POST"), R(-1), R(withZero)});
    Number("http_request", {S("http://h/b2"), S("POST"), R(-1), R(noZero)});
    Answer();

    ASSERT_EQ(sent.size(), 5u);
    struct Want {
        const char* url;
        const char* method;
        const char* headers;
        const char* body;
    } want[] = {
        {"http://h/get", "GET", "", ""},
        {"http://h/post", "POST", "Content-Type=application/x-www-form-urlencoded;", "a=1&b=2"},
        {"http://h/req", "PATCH", "Accept=text/plain;X-Num=5;", "data"},
        {"http://h/b1", "POST", "", "abc"},
        {"http://h/b2", "POST", "", "wxyz"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[i].url, want[i].url);
        EXPECT_EQ(sent[i].method, want[i].method) << want[i].url;
        EXPECT_EQ(sent[i].body, want[i].body) << want[i].url;
        // Index 2 is the PATCH whose headers came from a map.
        if (i != 2) {
            EXPECT_EQ(Headers(sent[i]), want[i].headers) << want[i].url;
        } else {
            // The map's order is its own: compare as a set.
            std::string h = Headers(sent[i]);
            EXPECT_NE(h.find("Accept=text/plain;"), std::string::npos) << h;
            EXPECT_NE(h.find("X-Num=5;"), std::string::npos) << h;
            EXPECT_EQ(h.find("X-Bad"), std::string::npos) << h;
        }
    }
}

TEST_F(HttpBuiltins, TextAnswersCarryStatusResultHeadersAndTheFinalUrl)
{
    std::string headerMap;
    // The event map is read during dispatch, because the header map it points to is gone once the
    // stage ends.
    onEvent = [&](int) {
        CDS_Map* m = g_DSMaps.Get(AsyncLoad_Get());
        for (int i = 0; i < m->Size(); ++i)
            if (std::strcmp(m->PairAt(i)->key.str, "response_headers") == 0)
                headerMap = MapText((int)m->PairAt(i)->value.real);
    };
    reply.url = "http://h/final";
    Number("http_get", {S("http://h/start")});
    Answer();
    ASSERT_EQ(deliveries.size(), 1u);
    // response_headers is 0 because the header map took slot 0 before the event map was made.
    EXPECT_EQ(deliveries[0].map,
              "http_status=200 id=0 response_headers=0 result='hello' status=0 url='http://h/final'");
    EXPECT_EQ(headerMap, "Content-Type='text/plain' X-Test='yes'");
    // The header map goes with the request.
    EXPECT_EQ(g_DSMaps.Get(0), nullptr);

    struct Case {
        std::function<void()> set;
        std::string map;
    } cases[] = {
        {[&] { reply.status = 404, reply.body = "nope", reply.url = ""; }, "http_status=404 id=1 response_headers=0 result='nope' status=0 url='http://h/x'"},
        // An empty body is an answer.
        {[&] { reply.body = ""; }, "http_status=404 id=2 response_headers=0 result='' status=0 url='http://h/x'"},
        {[&] { Fail(0); }, "http_status=0 id=3 response_headers=0 result='' status=-1 url='http://h/x'"},
        // Cut short after a 200.
        {[&] { Fail(200); }, "http_status=500 id=4 response_headers=0 result='' status=-1 url='http://h/x'"},
        {[&] { Fail(503); }, "http_status=503 id=5 response_headers=0 result='' status=-1 url='http://h/x'"},
    };
    for (Case& c : cases) {
        deliveries.clear();
        c.set();
        Number("http_get", {S("http://h/x")});
        // Console output is captured during delivery so failed cases can look for the download
        // error line.
        std::string log = VMHarness::CaptureConsole([&] { Answer(); });
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].map, c.map);
        // Only the Fail cases leave completed false, so only they expect the error in the log.
        if (!reply.completed) {
            EXPECT_NE(log.find("Download Error : no luck"), std::string::npos) << log;
        }
    }
}

// The answer is "hello" plus a terminating zero, 6 bytes. A growable buffer takes all 6 and ends
// at position 6. A fixed buffer of 4 takes "hell" and a wrapping buffer of 3 takes "hel", both
// stopping at their size without wrapping. A failure writes nothing. A deleted buffer gives status
// -1 even after a 200.
TEST_F(HttpBuiltins, BufferAnswersFillTheBufferFromItsPositionAsFarAsItMayGo)
{
    struct Case {
        const char* what;
        int kind, size;
        bool failed, deleted;
        const char* map;
        int position;
        std::string content;
    } cases[] = {
        {"grow", eBufferKind_Grow, 1, false, false,
         "contentLength=6 http_status=200 id=%d response_headers=0 result=6 sizeDownloaded=6 status=0 url='http://h/'", 6,
         std::string("hello\0", 6)},
        {"fixed, too small", eBufferKind_Fixed, 4, false, false,
         "contentLength=6 http_status=200 id=%d response_headers=0 result=4 sizeDownloaded=6 status=0 url='http://h/'", 4,
         "hell"},
        {"wrap, too small", eBufferKind_Wrap, 3, false, false,
         "contentLength=6 http_status=200 id=%d response_headers=0 result=3 sizeDownloaded=6 status=0 url='http://h/'", 3,
         "hel"},
        {"failed", eBufferKind_Grow, 2, true, false,
         "contentLength=0 http_status=0 id=%d response_headers=0 result=0 sizeDownloaded=0 status=-1 url='http://h/'", 0,
         std::string("\0\0", 2)},
        {"deleted", eBufferKind_Grow, 2, false, true,
         "contentLength=6 http_status=200 id=%d response_headers=0 result=0 sizeDownloaded=6 status=-1 url='http://h/'", 0,
         "<none>"},
    };
    // The fixture starts each test from a fresh counter, and this loop makes the only requests, so
    // the expected id simply counts up.
    int id = 0;
    for (const Case& c : cases) {
        deliveries.clear();
        // Succeed is set again each time because reply keeps whatever the previous case left in
        // it.
        if (c.failed) Fail(0);
        else Succeed();
        int b = MakeBuffer("", c.size, c.kind);
        EXPECT_EQ(Number("http_request", {S("http://h/"), S("GET"), R(-1), R(b)}), id);
        // The buffer is deleted between sending and answering, which is the "deleted" case.
        if (c.deleted) Number("buffer_delete", {R(b)});
        Answer();
        char map[256];
        // The expected map is a format string whose %d takes this case's id.
        std::snprintf(map, sizeof map, c.map, id);
        ASSERT_EQ(deliveries.size(), 1u) << c.what;
        EXPECT_EQ(deliveries[0].map, map) << c.what;
        EXPECT_EQ(Content(b), c.content) << c.what;
        // A deleted buffer has no position to check.
        if (Buffer_Get(b) != nullptr) {
            EXPECT_EQ(Buffer_Get(b)->Position(), c.position) << c.what;
        }
        // Each case deletes its buffer so none is left behind for later cases.
        if (Buffer_Get(b) != nullptr) Number("buffer_delete", {R(b)});
        ++id;
    }
}

TEST_F(HttpBuiltins, FileAnswersWriteExactlyTheBodyAndNothingWhenTheTransferFailed)
{
    EXPECT_EQ(Number("http_get_file", {S("http://h/f"), S("dl/sub/out.txt")}), 0);
    // save is the fixture's save directory; the event's result is the full path, not the name
    // given.
    std::string path = save + "dl/sub/out.txt";
    Answer();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].map, "http_status=200 id=0 response_headers=0 result='" + path + "' status=0 url='http://h/f'");
    // The file holds the bare five-byte body, without the terminating zero that buffer answers
    // count.
    EXPECT_EQ(ReadRaw(path), "hello");

    // A failed transfer leaves the file as it was.
    deliveries.clear();
    Fail(0);
    Number("http_get_file", {S("http://h/f"), S("dl/sub/out.txt")});
    Answer();
    // Even on failure the result names the target path, though nothing was written to it.
    EXPECT_EQ(deliveries[0].map, "http_status=0 id=1 response_headers=0 result='" + path + "' status=-1 url='http://h/f'");
    EXPECT_EQ(ReadRaw(path), "hello");
}

TEST_F(HttpBuiltins, GameCodeMayDestroyTheHeaderMapAndReuseItsSlot)
{
    int kept = -1;
    onEvent = [&](int) {
        // The response headers' map is 0; the event's map is 1.
        Number("ds_map_destroy", {R(0)});
        // The new map takes the freed slot 0, which then belongs to the game.
        kept = (int)Number("ds_map_create", {});
    };
    Number("http_get", {S("http://h/")});
    Answer();
    ASSERT_EQ(kept, 0);
    // The request's cleanup must not destroy slot 0 again, now that it holds the game's map.
    EXPECT_NE(g_DSMaps.Get(kept), nullptr) << "the game's new map outlives the request";
}

// A header line is kept only when its name has no space and ": " separates it from a value with no
// further ": ". A line holding a bare \n or \r is dropped whole, while the line after it is still
// read. A last line without a CRLF counts, and an empty value ("C: ") is kept.
TEST(HttpHeaderLines, OnlyLinesOfOneNameAndOneValueAreSent)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> headers;
    } cases[] = {
        {"Accept: text/plain\r\nX-Two: a: b\r\n", {{"Accept", "text/plain"}}},
        {"\r\n\r\nA: 1\r\nnocolon\r\nB:2\r\nC: \r\n", {{"A", "1"}, {"C", ""}}},
        {"A: 1\nInjected: yes\r\nB: 2", {{"B", "2"}}},
        {"A: 1\rX\r\nB: 2\r\n", {{"B", "2"}}},
        {"Bad Name: 1\r\nOk-Name: 2\r\n", {{"Ok-Name", "2"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Http_SplitHeaderLines(c.text), c.headers) << c.text;
    // A null text gives no headers rather than failing.
    EXPECT_TRUE(Http_SplitHeaderLines(nullptr).empty());
}

}  // namespace
}  // namespace asynctest
