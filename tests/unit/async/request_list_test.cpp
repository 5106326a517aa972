// The request record and list: ids shared by every kind of request, the
// record's start values, header parsing and the platform's HTTP answer.
#include "AsyncTest.h"

namespace asynctest {
namespace {

using RequestList = AsyncTest;

// A completion callback that does nothing and returns 0, for tests that only need a request
// record.
int NoEvent(HTTP_REQ_CONTEXT*, void*, int*)
{
    return 0;
}

// Walks the list from its head through next, so the newest request comes first.
std::vector<int> ListedIds()
{
    std::vector<int> ids;
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) ids.push_back(r->id);
    return ids;
}

TEST_F(RequestList, IdsComeFromOneCounterAndTheNewestIsFirst)
{
    // The counter starts at 0 in each test.
    EXPECT_EQ(AsyncRequest_NextId(), 0);
    // Constructing a record is enough to link it into the list and take an id.
    auto* plain = new HTTP_REQ_CONTEXT("name", 0, NoEvent, nullptr, nullptr);
    HTTP_REQ_CONTEXT* ready = CreateAsyncEventWithDSMap(DSMap_CreateC(), kAsyncEventSocial);
    // A buffer save draws its id from the same counter as HTTP records and ready events.
    int save = (int)Number("buffer_save_async", {R(MakeBuffer("ab")), S("a.dat"), R(0), R(2)});
    EXPECT_EQ(plain->id, 0);
    EXPECT_EQ(ready->id, 1);
    EXPECT_EQ(save, 2);
    EXPECT_EQ(AsyncRequest_NextId(), 3);
    EXPECT_EQ(ListedIds(), (std::vector<int>{2, 1, 0}));

    // Ids are never reused within a run.
    ProcessAsyncEvents();
    // After one stage the ready event and the save are gone; the plain record is still listed.
    EXPECT_EQ(ListedIds(), (std::vector<int>{0}));
    // Id 3 comes next even though ids 1 and 2 were freed.
    EXPECT_EQ((new HTTP_REQ_CONTEXT(nullptr, 0, NoEvent, nullptr, nullptr))->id, 3);
}

TEST_F(RequestList, ANewRequestStartsPendingWithItsBuffer)
{
    int tag = 0;
    // A 16-byte buffer is allocated and filled with 0xFF bytes.
    auto* r = new HTTP_REQ_CONTEXT("http://host/x", 16, NoEvent, nullptr, &tag);
    EXPECT_EQ(r->active, 1);
    EXPECT_EQ(r->status, eAsyncState_Pending);
    // A new record assumes status 200, no header map (-1) and an unknown content length (-1).
    EXPECT_EQ(r->httpStatus, 200);
    EXPECT_EQ(r->headerMap, -1);
    EXPECT_EQ(r->receivedLength, 0);
    EXPECT_EQ(r->contentLength, -1);
    EXPECT_EQ(r->poll, nullptr);
    EXPECT_EQ(r->userData, &tag);
    EXPECT_STREQ(r->name, "http://host/x");
    ASSERT_EQ(r->bufferSize, 16);
    EXPECT_EQ(std::string((const char*)r->resultBuffer, 16), std::string(16, '\xFF'));

    // With no name and a size of 0, the record has neither a name nor a buffer.
    auto* bare = new HTTP_REQ_CONTEXT(nullptr, 0, NoEvent, nullptr, nullptr);
    EXPECT_EQ(bare->name, nullptr);
    EXPECT_EQ(bare->resultBuffer, nullptr);
}

TEST_F(RequestList, HeadersBecomeAMap)
{
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "Content-Type='text/plain'"},
        {"A: 1\nB:2\r\n\r\nC: x: y\rA: again", "A='1' C='x: y'"},  // no space: skipped; first A stays
        {"", ""},
    };
    // One record is reused, so each parse replaces the map the previous one made.
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, NoEvent, nullptr, nullptr);
    for (const Case& c : cases) {
        HTTP_REQ_CONTEXT::ParseHeaders(r, c.text);
        EXPECT_EQ(MapText(r->headerMap), c.want) << c.text;
    }
    // A new text replaces the map; no text leaves it.
    int old = r->headerMap;
    HTTP_REQ_CONTEXT::ParseHeaders(r, nullptr);
    EXPECT_EQ(r->headerMap, old);
    // Only one map exists, so each replaced map was destroyed.
    EXPECT_EQ(g_DSMaps.count, 1);
}

TEST_F(RequestList, TheHttpAnswerCompletesTheRequestOfItsId)
{
    auto* ok = new HTTP_REQ_CONTEXT("http://a/", kHttpResultBufferSize, NoEvent, nullptr, nullptr);
    auto* failed = new HTTP_REQ_CONTEXT("http://b/", kHttpResultBufferSize, NoEvent, nullptr, nullptr);
    auto* other = new HTTP_REQ_CONTEXT("http://c/", 0, NoEvent, nullptr, nullptr);

    // Length 4 for "body" gives a 5-byte buffer, the data plus a terminating zero. The final URL
    // becomes the record's name.
    LoadSave_HttpComplete("body", 201, "X-A: 1\r\n", ok->id, 4, "http://a/final");
    EXPECT_EQ(ok->status, eAsyncState_Complete);
    EXPECT_EQ(ok->httpStatus, 201);
    EXPECT_STREQ(ok->name, "http://a/final");
    EXPECT_EQ(ok->bufferSize, 5);
    EXPECT_EQ(ok->receivedLength, 5);
    EXPECT_EQ(std::string((const char*)ok->resultBuffer, 5), std::string("body\0", 5));
    EXPECT_EQ(MapText(ok->headerMap), "X-A='1'");

    // No data: the buffer and the received length stay.
    LoadSave_HttpComplete(nullptr, 404, nullptr, failed->id, 0, nullptr);
    EXPECT_EQ(failed->status, eAsyncState_Complete);
    EXPECT_EQ(failed->httpStatus, 404);
    EXPECT_STREQ(failed->name, "http://b/");
    EXPECT_EQ(failed->bufferSize, kHttpResultBufferSize);
    EXPECT_EQ(failed->receivedLength, 0);
    EXPECT_EQ(failed->headerMap, -1);

    // An unknown id changes nothing.
    LoadSave_HttpComplete("x", 200, "", 99, 1, nullptr);
    EXPECT_EQ(other->status, eAsyncState_Pending);

    // A second answer replaces the header map rather than leaking it.
    LoadSave_HttpComplete("again", 200, "X-B: 2\r\n", ok->id, 5, nullptr);
    EXPECT_EQ(MapText(ok->headerMap), "X-B='2'");
    int maps = 0;
    // Counts the occupied slots below the table's count.
    for (int i = 0; i < g_DSMaps.count; ++i) maps += g_DSMaps.Get(i) != nullptr;
    EXPECT_EQ(maps, 1);
}

TEST_F(RequestList, DeletingARequestDestroysItsHeaderMap)
{
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, NoEvent, nullptr, nullptr);
    // Completing the request with header text creates a map that the record then holds.
    LoadSave_HttpComplete(nullptr, 200, "K: v\r\n", r->id, 0, nullptr);
    int map = r->headerMap;
    ASSERT_NE(g_DSMaps.Get(map), nullptr);
    // The completed request is removed in this stage, and its header map goes with it.
    ProcessAsyncEvents();
    EXPECT_EQ(AsyncRequest_Head(), nullptr);
    EXPECT_EQ(g_DSMaps.Get(map), nullptr);
}

TEST_F(RequestList, HttpGetNamesTheRequestByItsUrl)
{
    // The id returned is the record's, and the new record is at the head of the list, named after
    // the URL.
    int id = LoadSave_HttpGet("http://example.invalid/a", 0, NoEvent, nullptr, nullptr);
    HTTP_REQ_CONTEXT* r = AsyncRequest_Head();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, id);
    EXPECT_STREQ(r->name, "http://example.invalid/a");
    // Asking for a size of 0 still yields a buffer of at least one byte.
    EXPECT_GE(r->bufferSize, 1);
}

}  // namespace
}  // namespace asynctest
