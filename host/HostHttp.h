// The HTTP request library of the host: asynchronous transfers whose answers
// reach the main thread between callbacks of the run loop (host/HostApp.h).
//
// HostHttp_Start hands a transfer over and returns at once; the answer comes
// later, exactly once, from HostHttp_Deliver on the main thread (never from
// inside HostHttp_Start). While transfers are pending a repeating timer of
// the run loop calls HostHttp_Deliver every few milliseconds; outside the
// run loop (tests) call it directly.
//
// Two backends:
//  - the library (the start): libcurl on one worker thread running every
//    transfer concurrently. Only http:// and https:// URLs are fetched, also
//    after redirects (at most kHostHttpMaxRedirects, followed); certificates
//    and host names are checked; nothing is cached; proxies come from the
//    environment as libcurl reads them. A connection that takes longer than
//    kHostHttpConnectTimeout seconds, or a transfer that receives nothing
//    for kHostHttpIdleTimeout seconds, fails.
//  - the simulation (tests): a responder function answers each request
//    (deterministic, no network); without one every transfer fails with
//    "HTTP transfers are not available".
//
// Bounds: a body above the request's maxBody bytes, or the header text of
// one response above kHostHttpMaxHeaderText bytes, fails the transfer. A
// method that is not an HTTP token, or a header whose name is not a token or
// whose value holds a CR, LF or NUL, fails it before anything is sent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kHostHttpMaxBody = 64u << 20;
constexpr size_t kHostHttpMaxHeaderText = 64u << 10;
constexpr long kHostHttpMaxRedirects = 10;
constexpr long kHostHttpConnectTimeout = 30;  // seconds
constexpr long kHostHttpIdleTimeout = 60;     // seconds
// How often the run loop delivers answers while transfers are pending.
constexpr double kHostHttpDeliverInterval = 0.004;  // seconds

struct HostHttpRequest {
    std::string url;
    std::string method = "GET";
    // Sent as given, after the library's own; a name given here replaces
    // the library's header of that name. No "Content-Type" is sent unless
    // given here.
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent when not empty, and always (possibly empty) with any method other
    // than GET and HEAD.
    std::string body;
    // When not empty the body of the answer is written to this file (created
    // or emptied) instead of being kept in memory.
    std::string file;
    size_t maxBody = kHostHttpMaxBody;
};

struct HostHttpAnswer {
    // True when a whole response arrived, whatever its status.
    bool completed = false;
    // Why the transfer failed (completed false).
    std::string error;
    // The status code of the last response, 0 when none arrived.
    long status = 0;
    // The headers of the last response, "Name: value\r\n" each in the order
    // received (no status line); lines folded onto the next are joined.
    std::string headers;
    // The body (memory transfers) and the bytes received (both kinds).
    std::string body;
    size_t received = 0;
    // The URL of the last request made (after redirects).
    std::string url;
};

using HostHttpAnswerFn = std::function<void(const HostHttpAnswer&)>;
// Bytes of the body received so far and expected in all (0: not known).
using HostHttpProgressFn = std::function<void(size_t received, size_t expected)>;

// Starts a transfer; returns its id (> 0). progress (may be empty) is called
// on the main thread, from HostHttp_Deliver, when more of the body arrived.
int HostHttp_Start(HostHttpRequest request, HostHttpAnswerFn answer, HostHttpProgressFn progress = nullptr);
// Stops a transfer: neither its answer nor its progress comes any more.
// Unknown ids are ignored.
void HostHttp_Cancel(int id);
// Main thread: the progress and the answers that arrived since the last
// call. Returns the number of answers given.
int HostHttp_Deliver();
// Transfers started and not yet answered or cancelled.
int HostHttp_Pending();

// Cancels every transfer and stops the worker thread (the process's end, or
// a test's); the library backend stays chosen and starts again when needed.
void HostHttp_Shutdown();

// The simulation: responder answers every request started from now on (its
// file requests get the answer's body written to their file). An empty
// responder fails every transfer.
using HostHttpResponder = std::function<HostHttpAnswer(const HostHttpRequest&)>;
void HostHttp_Simulate(HostHttpResponder responder);
// Back to the library (after HostHttp_Shutdown: tests).
void HostHttp_UseLibrary();

// Whether text is an HTTP token (one or more of the letters, digits and
// "!#$%&'*+-.^_`|~").
bool HostHttp_IsToken(const std::string& text);
