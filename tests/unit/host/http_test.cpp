// The host's HTTP library against a loopback server: what a request sends,
// what an answer holds, the bounds, redirects and protocols, failures, file
// transfers with progress, concurrency and cancellation; and the simulation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <string>

#include "host/HostHttp.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

namespace {

// Header lines of a raw request, without the request line.
bool HasLine(const std::string& request, const std::string& line)
{
    // Cuts the request after the CRLF that ends its last header line, so each header line sits
    // between two CRLFs. The request line has no CRLF before it and never matches. With no blank
    // line, npos + 2 wraps to 1 and only the first character is kept.
    std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

bool HasHeader(const std::string& request, const std::string& name)
{
    std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
    // Matches the name at the start of a header line, case-sensitively, whatever the value.
    return head.find("\r\n" + name + ":") != std::string::npos;
}

class HostHttpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both calls run after each test, so transfers left running and any simulation installed
        // by a test do not carry into the next one.
        HostHttp_Shutdown();
        HostHttp_UseLibrary();
    }

    // Delivers until done says so; false after 20 s.
    static bool WaitFor(const std::function<bool()>& done)
    {
        // Answers reach their callbacks only inside HostHttp_Deliver, so the loop delivers before
        // each check. 20000 rounds of at least 1 ms each give the 20 s.
        for (int i = 0; i < 20000; ++i) {
            HostHttp_Deliver();
            if (done()) return true;
            usleep(1000);
        }
        return false;
    }

    static HostHttpAnswer Fetch(HostHttpRequest request)
    {
        bool answered = false;
        HostHttpAnswer out;
        // The callback copies the answer into a local. On a timeout the caller gets a default
        // answer along with the failed expectation.
        HostHttp_Start(std::move(request), [&](const HostHttpAnswer& a) {
            out = a;
            answered = true;
        });
        EXPECT_TRUE(WaitFor([&] { return answered; })) << "no answer";
        return out;
    }

    static HostHttpAnswer Get(const std::string& url)
    {
        HostHttpRequest r;
        r.url = url;
        return Fetch(r);
    }
};

TEST_F(HostHttpTest, AnAnswerHoldsTheLastResponseAfterRedirects)
{
    LoopbackHttpServer server([](const std::string& request) {
        std::string line = LoopbackHttpServer::RequestLine(request);
        if (line.find(" /start ") != std::string::npos)
            return LoopbackHttpServer::Response(302, "moved", "Location: /final\r\nX-Old: 1\r\n");
        // The value "a", a CRLF, then three spaces and "b" is a folded continuation of X-Fold.
        // X-One appears twice, to check that both lines are kept in order.
        return LoopbackHttpServer::Response(200, "payload", "X-One: 1\r\nX-Fold: a\r\n   b\r\nX-One: 2\r\n");
    });
    HostHttpAnswer a = Get(server.Url("/start"));
    EXPECT_TRUE(a.completed) << a.error;
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "payload");
    // received counts the body's bytes: "payload" is 7.
    EXPECT_EQ(a.received, 7u);
    EXPECT_EQ(a.url, server.Url("/final"));
    // No status line, nothing of the redirect, a folded line joined.
    EXPECT_EQ(a.headers, "X-One: 1\r\nX-Fold: a b\r\nX-One: 2\r\nContent-Length: 7\r\nConnection: close\r\n");
}

TEST_F(HostHttpTest, RequestsSendTheirMethodBodyAndHeadersAsGiven)
{
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Response(200, "ok"); });
    struct Case {
        const char* method;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<std::string> lines;    // header lines that must be sent
        std::vector<std::string> absent;   // header names that must not
    } cases[] = {
        {"GET", "", {}, {}, {"Content-Type", "Content-Length", "Expect"}},
        {"POST", "a=1", {{"Content-Type", "application/x-www-form-urlencoded"}},
         {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"}, {"Expect"}},
        // No form type of the library's own, no 100-continue for big bodies.
        {"PUT", std::string(5000, 'x'), {}, {"Content-Length: 5000"}, {"Content-Type", "Expect"}},
        {"DELETE", "", {{"Accept", "text/plain"}, {"X-Empty", ""}}, {"Accept: text/plain", "X-Empty:"}, {}},
        {"PATCH", "p", {{"X-A", "a: b"}}, {"X-A: a: b"}, {"Content-Type"}},
    };
    for (const Case& c : cases) {
        HostHttpRequest r;
        r.url = server.Url("/p");
        r.method = c.method;
        r.body = c.body;
        r.headers = c.headers;
        HostHttpAnswer a = Fetch(r);
        EXPECT_TRUE(a.completed) << c.method << ": " << a.error;
        // The server keeps every request it received; the last one is this case's.
        std::string sent = server.Requests().back();
        EXPECT_EQ(LoopbackHttpServer::RequestLine(sent), std::string(c.method) + " /p HTTP/1.1");
        EXPECT_EQ(LoopbackHttpServer::Body(sent), c.body) << c.method;
        // "X-Empty:" with no trailing space shows that an empty value is sent as the name and
        // colon alone. "X-A: a: b" shows that a colon inside a value is passed through.
        for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(sent, line)) << c.method << ": " << line << "\n" << sent;
        for (const std::string& name : c.absent) EXPECT_FALSE(HasHeader(sent, name)) << c.method << ": " << name;
        // A given header replaces the library's: one Accept line.
        size_t first = sent.find("\r\nAccept:");
        // Searching again from just past the first Accept must find nothing. With no Accept line
        // at all, npos + 1 wraps to 0 and the search also finds nothing.
        EXPECT_EQ(sent.find("\r\nAccept:", first + 1), std::string::npos) << c.method;
    }

    HostHttpRequest head;
    head.url = server.Url("/p");
    head.method = "HEAD";
    HostHttpAnswer a = Fetch(head);
    EXPECT_TRUE(a.completed) << a.error;
    // The server's handler still answers with "ok", but the answer to HEAD carries no body.
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(LoopbackHttpServer::RequestLine(server.Requests().back()), "HEAD /p HTTP/1.1");
}

TEST_F(HostHttpTest, UnsafeMethodsAndHeadersAreRefusedBeforeAnythingIsSent)
{
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Response(200, "ok"); });
    struct Case {
        std::string method;
        std::pair<std::string, std::string> header;
    } cases[] = {
        {"GE T", {"X", "1"}},
        {"", {"X", "1"}},
        {"GET /other HTTP/1.1\r\nX", {"X", "1"}},
        {"GET", {"Bad Name", "1"}},
        {"GET", {"X:Y", "1"}},
        {"GET", {"X", "a\r\nInjected: 1"}},
        {"GET", {"X", "a\nb"}},
        {"GET", {"X", "a\rb"}},
        {"GET", {"X", std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        HostHttpRequest r;
        r.url = server.Url("/p");
        r.method = c.method;
        r.headers = {c.header};
        HostHttpAnswer a = Fetch(r);
        // Each bad method or header fails the transfer with an error and no status.
        EXPECT_FALSE(a.completed) << c.method;
        EXPECT_NE(a.error, "");
        EXPECT_EQ(a.status, 0);
    }
    // None of the refused requests reached the server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HostHttpTest, OnlyHttpIsFetchedAlsoAfterRedirectsAndAtMostTenRedirects)
{
    LoopbackHttpServer server([](const std::string& request) {
        std::string line = LoopbackHttpServer::RequestLine(request);
        if (line.find(" /to-file ") != std::string::npos)
            return LoopbackHttpServer::Response(302, "", "Location: file:///etc/hostname\r\n");
        // /chain/N redirects to /chain/N-1; /chain/0 answers.
        size_t at = line.find("/chain/");
        // The 7 skips "/chain/", so atoi reads N. A path without it gives 0, which answers.
        int n = at != std::string::npos ? std::atoi(line.c_str() + at + 7) : 0;
        if (n > 0) return LoopbackHttpServer::Response(302, "", "Location: /chain/" + std::to_string(n - 1) + "\r\n");
        return LoopbackHttpServer::Response(200, "end");
    });
    for (std::string url : {"ftp://127.0.0.1:" + std::to_string(server.port) + "/x", std::string("file:///etc/hostname"),
                            server.Url("/to-file")}) {
        HostHttpAnswer a = Get(url);
        EXPECT_FALSE(a.completed) << url;
        EXPECT_EQ(a.body, "") << url;
    }
    // Only the redirect itself was fetched.
    EXPECT_EQ(server.Requests().size(), 1u);

    // Ten redirects are followed: /chain/10 through /chain/1 each redirect once, and /chain/0
    // answers.
    HostHttpAnswer ten = Get(server.Url("/chain/10"));
    EXPECT_TRUE(ten.completed) << ten.error;
    EXPECT_EQ(ten.body, "end");
    EXPECT_EQ(ten.url, server.Url("/chain/0"));
    HostHttpAnswer eleven = Get(server.Url("/chain/11"));
    // /chain/11 needs an eleventh redirect, which fails the transfer.
    EXPECT_FALSE(eleven.completed);
}

TEST_F(HostHttpTest, BodiesAndHeaderTextsAboveTheirBoundsFailTheTransfer)
{
    LoopbackHttpServer server([](const std::string& request) {
        std::string line = LoopbackHttpServer::RequestLine(request);
        if (line.find(" /unsized ") != std::string::npos)
            return std::string("HTTP/1.1 200 X\r\nConnection: close\r\n\r\n") + std::string(11, 'u');
        if (line.find(" /headers ") != std::string::npos) {
            std::string many;
            // Adds header lines until the text passes the bound, so it ends at most one line over
            // it.
            for (int i = 0; many.size() <= kHostHttpMaxHeaderText; ++i) many += "X-H" + std::to_string(i) + ": value\r\n";
            return LoopbackHttpServer::Response(200, "ok", many);
        }
        return LoopbackHttpServer::Response(200, line.find(" /big ") != std::string::npos ? std::string(11, 'b')
                                                                                          : std::string(10, 's'));
    });
    HostHttpRequest r;
    r.maxBody = 10;
    r.url = server.Url("/small");
    // A body of exactly maxBody bytes still fits; the bound allows equality.
    HostHttpAnswer fits = Fetch(r);
    EXPECT_TRUE(fits.completed) << fits.error;
    EXPECT_EQ(fits.body.size(), 10u);
    for (const char* path : {"/big", "/unsized"}) {
        r.url = server.Url(path);
        HostHttpAnswer a = Fetch(r);
        EXPECT_FALSE(a.completed) << path;
        // Both the declared 11-byte body and the unsized one fail with the same message, which
        // names the bound, and the partial body is dropped.
        EXPECT_EQ(a.error, "the body of the answer is larger than 10 bytes") << path;
        EXPECT_EQ(a.body, "");
    }
    HostHttpAnswer headers = Get(server.Url("/headers"));
    EXPECT_FALSE(headers.completed);
    EXPECT_EQ(headers.error, "the header text of the answer is larger than 65536 bytes");
}

TEST_F(HostHttpTest, FailedTransfersTellWhatCameOfTheResponse)
{
    // A port where nothing listens: that of a server already gone.
    std::string gone;
    {
        LoopbackHttpServer server([](const std::string&) { return std::string(); });
        // The port is read while the server lives. Once the block ends, nothing listens there, so
        // the connection is refused.
        gone = server.Url("/x");
    }
    HostHttpAnswer refused = Get(gone);
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.error, "");

    LoopbackHttpServer server([](const std::string&) {
        // Declares 100 bytes but sends 5, so the transfer ends short.
        return std::string("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\nhello");
    });
    HostHttpAnswer cut = Get(server.Url("/cut"));
    EXPECT_FALSE(cut.completed);
    // The status already received is kept on failure, but the partial body is dropped.
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, "");
}

TEST_F(HostHttpTest, FileTransfersWriteTheBodyAndReportProgress)
{
    std::string body(300000, 'z');
    // Varying every seventh byte makes a chunk written out of place show in the file comparison.
    for (size_t i = 0; i < body.size(); i += 7) body[i] = (char)('a' + i % 26);
    LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::Response(200, body); });
    ScratchFolder folder("http");
    std::string file = folder.path + "/out.bin";
    HostHttpRequest r;
    r.url = server.Url("/f");
    r.file = file;
    size_t lastReceived = 0, lastExpected = 0;
    int calls = 0;
    bool answered = false;
    HostHttpAnswer out;
    HostHttp_Start(
        r,
        [&](const HostHttpAnswer& a) {
            out = a;
            answered = true;
        },
        [&](size_t received, size_t expected) {
            // Progress never goes backwards.
            EXPECT_GE(received, lastReceived);
            lastReceived = received;
            lastExpected = expected;
            ++calls;
        });
    ASSERT_TRUE(WaitFor([&] { return answered; }));
    EXPECT_TRUE(out.completed) << out.error;
    // With a file set, the body goes to the file; the answer reports its size in received and
    // keeps no body.
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(out.received, body.size());
    EXPECT_EQ(ReadRaw(file), body);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(lastReceived, body.size());
    // The last progress call reports the whole body, and expected matches it because the response
    // declares its length.
    EXPECT_EQ(lastExpected, body.size());
}

TEST_F(HostHttpTest, TransfersRunSideBySideAndACancelledOneNeverAnswers)
{
    std::promise<void> gate;
    // A shared_future can be copied into the handler. Every wait on it blocks until set_value
    // opens the gate.
    std::shared_future<void> opened = gate.get_future().share();
    LoopbackHttpServer server([opened](const std::string& request) {
        if (LoopbackHttpServer::RequestLine(request).find(" /slow ") != std::string::npos) opened.wait();
        return LoopbackHttpServer::Response(200, "done");
    });
    int slowAnswers = 0;
    HostHttpRequest slow;
    slow.url = server.Url("/slow");
    int slowId = HostHttp_Start(slow, [&](const HostHttpAnswer&) { ++slowAnswers; });
    // The slow transfer stays pending while its handler waits at the gate.
    EXPECT_EQ(HostHttp_Pending(), 1);

    // The fast one answers while the slow one is held.
    HostHttpAnswer fast = Get(server.Url("/fast"));
    EXPECT_TRUE(fast.completed) << fast.error;
    // Waits until the server has both requests, so the slow transfer is under way when it is
    // cancelled.
    EXPECT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));
    HostHttp_Cancel(slowId);
    // Cancelling removes the transfer from the pending count at once, before its response arrives.
    EXPECT_EQ(HostHttp_Pending(), 0);
    gate.set_value();
    // A later transfer through the same worker: the cancelled one stays silent.
    EXPECT_TRUE(Get(server.Url("/after")).completed);
    // One more delivery after the released slow response, so any answer it still produced would
    // have been counted.
    HostHttp_Deliver();
    EXPECT_EQ(slowAnswers, 0);
}

TEST_F(HostHttpTest, TheSimulationAnswersAtTheNextDeliveryWithoutNetwork)
{
    std::vector<HostHttpRequest> seen;
    // The responder sees each request and returns its answer; no network is used.
    HostHttp_Simulate([&](const HostHttpRequest& r) {
        seen.push_back(r);
        HostHttpAnswer a;
        a.completed = true;
        a.status = 201;
        a.headers = "X: y\r\n";
        a.body = "simulated " + r.method;
        return a;
    });
    HostHttpRequest r;
    r.url = "http://example.invalid/a";
    r.method = "PUT";
    int answers = 0;
    HostHttpAnswer out;
    HostHttp_Start(r, [&](const HostHttpAnswer& a) {
        out = a;
        ++answers;
    });
    EXPECT_EQ(answers, 0) << "never inside the start";
    // HostHttp_Deliver returns how many answers it handed out.
    EXPECT_EQ(HostHttp_Deliver(), 1);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(out.body, "simulated PUT");
    EXPECT_EQ(out.status, 201);
    // The answer's url is the request's url, as no redirect is simulated.
    EXPECT_EQ(out.url, r.url);
    ASSERT_EQ(seen.size(), 1u);

    // File requests get the body in their file; the bounds hold here too.
    ScratchFolder folder("http");
    r.file = folder.path + "/sim.txt";
    HostHttp_Start(r, [&](const HostHttpAnswer& a) { out = a; });
    HostHttp_Deliver();
    EXPECT_EQ(ReadRaw(r.file), "simulated PUT");
    EXPECT_EQ(out.body, "");
    // 13 is the length of "simulated PUT", the body written to the file.
    EXPECT_EQ(out.received, 13u);
    r.maxBody = 5;
    HostHttp_Start(r, [&](const HostHttpAnswer& a) { out = a; });
    HostHttp_Deliver();
    // The 13-byte simulated body exceeds maxBody 5, so the bound fails the transfer as it does
    // over the network.
    EXPECT_FALSE(out.completed);

    // Without a responder every transfer fails.
    HostHttp_Simulate(nullptr);
    HostHttp_Start(r, [&](const HostHttpAnswer& a) { out = a; });
    HostHttp_Deliver();
    EXPECT_FALSE(out.completed);
    // TearDown's HostHttp_UseLibrary switches back from this failing state after the test.
    EXPECT_EQ(out.error, "HTTP transfers are not available");
}

}  // namespace
