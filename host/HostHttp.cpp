/*
 * Runs the front of the HTTP library: it gives each transfer an id, keeps its callbacks on the
 * main thread, and hands the request to the simulation or the libcurl backend. Answers and
 * progress come back through HostHttp_Finished and HostHttp_Progress. Any thread may call these,
 * and they only queue under the lock. HostHttp_Deliver drains both queues and runs the callbacks
 * on the main thread. A run-loop timer calls it while any transfer is pending and is dropped once
 * none is.
 */
#include "host/HostHttp.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "host/HostApp.h"
#include "host/HostHttp_Backend.h"

namespace {

// The last progress reported for one transfer; changed marks it as not yet delivered.
struct Progress {
    size_t received = 0;
    size_t expected = 0;
    bool changed = false;
};

struct Callbacks {
    HostHttpAnswerFn answer;
    HostHttpProgressFn progress;
};

struct HttpState {
    // Shared with the worker thread.
    std::mutex lock;
    // Answers queued by HostHttp_Finished in arrival order, until the next HostHttp_Deliver takes
    // them.
    std::vector<std::pair<int, HostHttpAnswer>> finished;
    std::map<int, Progress> progress;

    // Main thread only.
    std::map<int, Callbacks> pending;
    int nextId = 1;
    // The run loop's id for the delivery timer; 0 when none is scheduled.
    int timer = 0;
    bool simulated = false;
    HostHttpResponder responder;
};

HttpState s_http;

void OnDeliverTimer(void*)
{
    HostHttp_Deliver();
}

void StopTimerWhenIdle()
{
    if (s_http.timer != 0 && s_http.pending.empty()) {
        HostTimer_Invalidate(s_http.timer);
        s_http.timer = 0;
    }
}

bool HeaderValueIsSafe(const std::string& value)
{
    // The length 3 keeps the NUL in the set; built from a plain C string, the set would end before
    // it.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Why the request cannot be sent, or "" when it can.
std::string Refusal(const HostHttpRequest& r)
{
    if (!HostHttp_IsToken(r.method)) return "the method \"" + r.method + "\" is not an HTTP token";
    for (const auto& [name, value] : r.headers) {
        if (!HostHttp_IsToken(name)) return "the header name \"" + name + "\" is not an HTTP token";
        if (!HeaderValueIsSafe(value)) return "the value of the header " + name + " holds a line break";
    }
    return "";
}

void Fail(int id, const std::string& error, const std::string& url)
{
    HostHttpAnswer answer;
    answer.error = error;
    answer.url = url;
    // Queued rather than called, so even a refused request is answered from HostHttp_Deliver.
    HostHttp_Finished(id, std::move(answer));
}

// The simulation's answer, with the body written to the request's file.
HostHttpAnswer Simulate(const HostHttpRequest& request)
{
    if (!s_http.responder) {
        HostHttpAnswer answer;
        answer.error = "HTTP transfers are not available";
        answer.url = request.url;
        return answer;
    }
    HostHttpAnswer answer = s_http.responder(request);
    if (answer.url.empty()) answer.url = request.url;
    // The limit applies only to a completed answer; for example, maxBody 10 with a 12-byte body
    // becomes a failure with no status or headers.
    if (answer.completed && answer.body.size() > request.maxBody) {
        answer = HostHttpAnswer();
        answer.url = request.url;
        answer.error = "the body of the answer is larger than " + std::to_string(request.maxBody) + " bytes";
        return answer;
    }
    answer.received = answer.body.size();
    if (!request.file.empty()) {
        std::FILE* f = std::fopen(request.file.c_str(), "wb");
        bool ok = f != nullptr && std::fwrite(answer.body.data(), 1, answer.body.size(), f) == answer.body.size();
        if (f != nullptr && std::fclose(f) != 0) ok = false;
        // A failed write only turns a completed answer into a failure; an answer that already
        // failed keeps its own error.
        if (!ok && answer.completed) {
            answer.completed = false;
            answer.error = "cannot write " + request.file;
        }
        // File requests carry no body in memory; received still counts its bytes.
        answer.body.clear();
    }
    return answer;
}

}  // namespace

bool HostHttp_IsToken(const std::string& text)
{
    if (text.empty()) return false;
    for (unsigned char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        if (!ok) return false;
    }
    return true;
}

int HostHttp_Start(HostHttpRequest request, HostHttpAnswerFn answer, HostHttpProgressFn progress)
{
    int id = s_http.nextId++;
    if (s_http.nextId <= 0) s_http.nextId = 1;
    s_http.pending[id] = Callbacks{std::move(answer), std::move(progress)};
    // Scheduled before the request is handed on, so an answer queued straight away is still
    // delivered by the timer.
    if (s_http.timer == 0) s_http.timer = HostTimer_Schedule(kHostHttpDeliverInterval, OnDeliverTimer, nullptr);

    std::string refusal = Refusal(request);
    if (!refusal.empty()) Fail(id, refusal, request.url);
    else if (s_http.simulated) {
        HostHttpAnswer answer = Simulate(request);
        // The simulation reports its whole body at once, as one progress call with received equal
        // to expected.
        if (answer.received > 0) HostHttp_Progress(id, answer.received, answer.received);
        HostHttp_Finished(id, std::move(answer));
    }
    else HostHttpCurl_Start(id, std::move(request));
    return id;
}

void HostHttp_Cancel(int id)
{
    // Unknown ids, and transfers already answered or cancelled, stop here.
    if (s_http.pending.erase(id) == 0) return;
    if (!s_http.simulated) HostHttpCurl_Cancel(id);
    // An answer already in finished stays there; HostHttp_Deliver skips it because the id is no
    // longer pending.
    std::lock_guard<std::mutex> guard(s_http.lock);
    s_http.progress.erase(id);
    StopTimerWhenIdle();
}

int HostHttp_Deliver()
{
    std::vector<std::pair<int, HostHttpAnswer>> finished;
    std::vector<std::pair<int, Progress>> progress;
    {
        std::lock_guard<std::mutex> guard(s_http.lock);
        // Both queues are taken under the lock and the callbacks run after it is released, so a
        // callback can start or cancel transfers, which take the lock again.
        finished.swap(s_http.finished);
        for (auto it = s_http.progress.begin(); it != s_http.progress.end();) {
            // Progress of a cancelled transfer may still come in.
            if (s_http.pending.count(it->first) == 0) {
                it = s_http.progress.erase(it);
                continue;
            }
            if (it->second.changed) {
                it->second.changed = false;
                progress.emplace_back(it->first, it->second);
            }
            ++it;
        }
        // A finished transfer's progress record is removed so the map does not keep it; progress
        // collected in this same round is still delivered before its answer.
        for (const auto& [id, answer] : finished) s_http.progress.erase(id);
    }
    // A callback may start or cancel transfers: look each one up afresh.
    for (const auto& [id, p] : progress) {
        auto it = s_http.pending.find(id);
        if (it != s_http.pending.end() && it->second.progress) {
            // Copied before the call, because a callback that cancels its own transfer would
            // destroy the stored function.
            HostHttpProgressFn fn = it->second.progress;
            fn(p.received, p.expected);
        }
    }
    int delivered = 0;
    for (const auto& [id, answer] : finished) {
        auto it = s_http.pending.find(id);
        if (it == s_http.pending.end()) continue;
        HostHttpAnswerFn fn = std::move(it->second.answer);
        // Erased before calling, so inside the callback the transfer no longer counts as pending
        // and cancelling it is ignored.
        s_http.pending.erase(it);
        ++delivered;
        if (fn) fn(answer);
    }
    StopTimerWhenIdle();
    return delivered;
}

int HostHttp_Pending()
{
    return (int)s_http.pending.size();
}

void HostHttp_Shutdown()
{
    // The worker is joined first, so no answer or progress arrives after the queues are cleared.
    HostHttpCurl_Shutdown();
    s_http.pending.clear();
    {
        std::lock_guard<std::mutex> guard(s_http.lock);
        s_http.finished.clear();
        s_http.progress.clear();
    }
    // pending is empty by now, so this always stops a running timer.
    StopTimerWhenIdle();
}

void HostHttp_Simulate(HostHttpResponder responder)
{
    s_http.simulated = true;
    s_http.responder = std::move(responder);
}

void HostHttp_UseLibrary()
{
    s_http.simulated = false;
    s_http.responder = nullptr;
}

void HostHttp_Finished(int id, HostHttpAnswer answer)
{
    std::lock_guard<std::mutex> guard(s_http.lock);
    s_http.finished.emplace_back(id, std::move(answer));
}

void HostHttp_Progress(int id, size_t received, size_t expected)
{
    std::lock_guard<std::mutex> guard(s_http.lock);
    Progress& p = s_http.progress[id];
    // Unchanged counts are not marked again, so repeated reports of the same values give a single
    // callback.
    if (p.received == received && p.expected == expected) return;
    p.received = received;
    p.expected = expected;
    p.changed = true;
}
