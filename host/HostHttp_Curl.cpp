// The libcurl backend of host/HostHttp.h: one worker thread drives a multi
// handle; the main thread hands it transfers and cancellations through a
// locked queue and wakes it. libcurl is opened at the first transfer.
#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/HostHttp_Backend.h"
#include "host/HostLibrary.h"

// The libcurl entry points called through s_lib, which CurlApi_Load fills in at the first
// transfer.
#define CURL_FUNCTIONS(X)                                                                                        \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)          \
    X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_multi_init) X(curl_multi_cleanup)    \
    X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)            \
    X(curl_multi_poll) X(curl_multi_wakeup)
HOST_LIBRARY(CurlApi, CURL_FUNCTIONS, "libcurl.so.4")

namespace {

CurlApi s_lib;

// One transfer, owned by the worker once it leaves starting; libcurl's callbacks receive it as
// their user pointer.
struct Transfer {
    int id = 0;
    HostHttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::FILE* file = nullptr;
    std::string headers;       // of the response being received
    // Counted per response and checked against kHostHttpMaxHeaderText.
    size_t headerBytes = 0;    // its raw size
    std::string body;
    size_t received = 0;
    // Set by a callback that aborts the transfer, or by Answer; it takes precedence over libcurl's
    // error text.
    std::string failure;       // our own reason to stop it
    // libcurl writes its message here for as long as the easy handle lives, so the buffer lives in
    // the same object.
    char errorText[CURL_ERROR_SIZE] = "";

    // Frees what Prepare allocated; the easy handle must already be out of the multi handle, which
    // RemoveActive ensures.
    ~Transfer()
    {
        if (easy != nullptr) s_lib.curl_easy_cleanup(easy);
        if (headerList != nullptr) s_lib.curl_slist_free_all(headerList);
        if (file != nullptr) std::fclose(file);
    }
};

struct CurlState {
    std::mutex lock;  // guards the three fields below and the multi's start
    std::vector<std::unique_ptr<Transfer>> starting;
    std::vector<int> cancelling;
    bool stop = false;

    CURLM* multi = nullptr;
    std::thread worker;
    std::vector<std::unique_ptr<Transfer>> active;  // worker only
    // Whether ShutdownAtExit is registered; it is set only when atexit succeeded, so registration
    // happens at most once.
    bool exitHook = false;
};

CurlState s_curl;
// libcurl's global setup runs once per process, even when the worker is shut down and started
// again.
std::once_flag s_globalInit;

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirect or an interim answer).
        t->headers.clear();
        t->headerBytes = 0;
    }
    t->headerBytes += length;
    // Returning fewer bytes than were given makes libcurl abort the transfer; failure tells Answer
    // why.
    if (t->headerBytes > kHostHttpMaxHeaderText) {
        t->failure = "the header text of the answer is larger than " + std::to_string(kHostHttpMaxHeaderText) + " bytes";
        return 0;
    }
    if (line.empty() || line.compare(0, 5, "HTTP/") == 0) return length;
    // For example, the entry "X-A: one\r\n" followed by the line " two" becomes "X-A: one
    // two\r\n"; a folded line with no header before it is dropped.
    if (line[0] == ' ' || line[0] == '\t') {
        // Folded onto the previous header.
        if (t->headers.size() >= 2) {
            t->headers.resize(t->headers.size() - 2);
            t->headers += ' ';
            t->headers += Trim(line);
            t->headers += "\r\n";
        }
        return length;
    }
    size_t colon = line.find(':');
    // Lines without a colon, or with an empty name, are skipped.
    if (colon == std::string::npos || colon == 0) return length;
    // Normalised to one space after the colon, so "Age:  12 " is stored as "Age: 12\r\n".
    t->headers += line.substr(0, colon) + ": " + Trim(line.substr(colon + 1)) + "\r\n";
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    // Checked before anything is written: with maxBody 100, 90 bytes received and 20 arriving, the
    // transfer fails and none of the 20 bytes is kept.
    if (t->received + length > t->request.maxBody) {
        t->failure = "the body of the answer is larger than " + std::to_string(t->request.maxBody) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    if (t->file != nullptr) {
        if (std::fwrite(data, 1, length, t->file) != length) {
            t->failure = "cannot write " + t->request.file;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        t->body.append(data, length);
    }
    t->received += length;
    return length;
}

// libcurl passes the download total, the download so far, then the upload pair, which is ignored
// here.
int OnProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // Nothing is reported until body bytes arrive; an unknown total (0 or less) is passed on as 0.
    if (received > 0) HostHttp_Progress(t->id, (size_t)received, expected > 0 ? (size_t)expected : 0);
    // Returning 0 lets the transfer continue.
    return 0;
}

bool HasHeader(const HostHttpRequest& r, const char* name)
{
    for (const auto& h : r.headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return true;
    return false;
}

// Sets the easy handle up; "" or why it cannot run.
std::string Prepare(Transfer* t)
{
    const HostHttpRequest& r = t->request;
    t->easy = s_lib.curl_easy_init();
    if (t->easy == nullptr) return "the HTTP library cannot make a transfer";
    // Opened on the worker before any option is set, so a file that cannot be created fails the
    // transfer before a request goes out; opening creates or empties it.
    if (!r.file.empty()) {
        t->file = std::fopen(r.file.c_str(), "wb");
        if (t->file == nullptr) return "cannot write " + r.file;
    }
    CURL* e = t->easy;
    s_lib.curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Limiting both the first URL and redirects to http and https keeps every other scheme libcurl
    // supports out.
    s_lib.curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    s_lib.curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_lib.curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    s_lib.curl_easy_setopt(e, CURLOPT_MAXREDIRS, kHostHttpMaxRedirects);
    s_lib.curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kHostHttpConnectTimeout);
    // Less than 1 byte per second over kHostHttpIdleTimeout seconds aborts the transfer.
    s_lib.curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s_lib.curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kHostHttpIdleTimeout);
    // Lets libcurl refuse an announced size above maxBody early, which Answer sees as
    // CURLE_FILESIZE_EXCEEDED; OnBody catches bodies whose size is not announced.
    s_lib.curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)r.maxBody);
    // Keeps libcurl from using signals, since it runs on the worker thread.
    s_lib.curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    s_lib.curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    s_lib.curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    s_lib.curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    s_lib.curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    s_lib.curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    s_lib.curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    s_lib.curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
    // Turns the progress callback on.
    s_lib.curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    if (r.method == "HEAD") {
        s_lib.curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method == "GET" && r.body.empty()) {
        s_lib.curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        s_lib.curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)r.body.size());
        // libcurl keeps this pointer rather than a copy; the request lives inside the Transfer, so
        // the body stays valid, and setting the size first lets the body contain NUL bytes.
        s_lib.curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        // Any other method, including a GET with a body, sends the body under its own method name.
        if (r.method != "POST") s_lib.curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    // The library's own form type and "Expect: 100-continue" stay out.
    std::vector<std::string> lines;
    // "Content-Type:" removes the form type libcurl adds to a posted body and "Expect:" its
    // 100-continue, unless the request gives that header itself.
    if (!HasHeader(r, "Content-Type")) lines.push_back("Content-Type:");
    if (!HasHeader(r, "Expect")) lines.push_back("Expect:");
    for (const auto& [name, value] : r.headers) {
        // "Name:" would remove the header; "Name;" sends it empty.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const std::string& line : lines) {
        curl_slist* next = s_lib.curl_slist_append(t->headerList, line.c_str());
        // The list built so far stays in headerList, and the destructor frees it.
        if (next == nullptr) return "the HTTP library ran out of memory";
        t->headerList = next;
    }
    s_lib.curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    return "";
}

void Answer(Transfer* t, CURLcode result)
{
    HostHttpAnswer a;
    long status = 0;
    // status stays 0 when no response arrived.
    s_lib.curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    a.status = status;
    char* url = nullptr;
    s_lib.curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
    a.url = url != nullptr ? url : t->request.url;
    if (t->file != nullptr) {
        // A failed close counts only when the transfer itself succeeded, since a failed transfer
        // already has its error.
        if (std::fclose(t->file) != 0 && result == CURLE_OK) t->failure = "cannot write " + t->request.file;
        t->file = nullptr;
    }
    a.received = t->received;
    if (result == CURLE_OK && t->failure.empty()) {
        a.completed = true;
        a.headers = std::move(t->headers);
        a.body = std::move(t->body);
    } else if (!t->failure.empty()) {
        a.error = t->failure;
    } else if (result == CURLE_FILESIZE_EXCEEDED) {
        // The same message as OnBody's, whichever of the two checks caught the size.
        a.error = "the body of the answer is larger than " + std::to_string(t->request.maxBody) + " bytes";
    } else {
        // libcurl's detailed message when it wrote one, otherwise the generic text for the code.
        a.error = t->errorText[0] != '\0' ? t->errorText : s_lib.curl_easy_strerror(result);
    }
    HostHttp_Finished(t->id, std::move(a));
}

void RemoveActive(size_t index)
{
    // Removed from the multi handle before erase destroys the Transfer and, with it, the easy
    // handle.
    s_lib.curl_multi_remove_handle(s_curl.multi, s_curl.active[index]->easy);
    s_curl.active.erase(s_curl.active.begin() + (long)index);
}

void Work()
{
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<int> cancelling;
        {
            std::lock_guard<std::mutex> guard(s_curl.lock);
            // stop is checked before the queues are taken; anything still queued is dropped by
            // HostHttpCurl_Shutdown.
            if (s_curl.stop) break;
            starting.swap(s_curl.starting);
            cancelling.swap(s_curl.cancelling);
        }
        // Cancellations come first; a cancelled transfer is destroyed without an answer, and ids
        // that are not active are ignored.
        for (int id : cancelling) {
            for (size_t i = 0; i < s_curl.active.size(); ++i) {
                if (s_curl.active[i]->id != id) continue;
                RemoveActive(i);
                break;
            }
        }
        for (auto& t : starting) {
            std::string refusal = Prepare(t.get());
            if (refusal.empty() && s_lib.curl_multi_add_handle(s_curl.multi, t->easy) != CURLM_OK)
                refusal = "the HTTP library cannot start a transfer";
            // A transfer that cannot start is answered at once and destroyed when the local
            // starting vector goes out of scope.
            if (!refusal.empty()) {
                HostHttpAnswer a;
                a.error = refusal;
                a.url = t->request.url;
                HostHttp_Finished(t->id, std::move(a));
                continue;
            }
            s_curl.active.push_back(std::move(t));
        }

        int running = 0;
        // Advances every active transfer as far as it can go without waiting.
        s_lib.curl_multi_perform(s_curl.multi, &running);
        int queued = 0;
        while (CURLMsg* m = s_lib.curl_multi_info_read(s_curl.multi, &queued)) {
            // Only finished transfers are answered; the message's easy handle identifies its
            // Transfer.
            if (m->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < s_curl.active.size(); ++i) {
                if (s_curl.active[i]->easy != m->easy_handle) continue;
                Answer(s_curl.active[i].get(), m->data.result);
                RemoveActive(i);
                break;
            }
        }
        // Sleeps until a socket is ready, the main thread wakes it, or 1000 ms pass.
        s_lib.curl_multi_poll(s_curl.multi, nullptr, 0, 1000, nullptr);
    }
    while (!s_curl.active.empty()) RemoveActive(s_curl.active.size() - 1);
}

void ShutdownAtExit()
{
    HostHttpCurl_Shutdown();
}

}  // namespace

void HostHttpCurl_Start(int id, HostHttpRequest request)
{
    if (s_curl.multi == nullptr) {
        if (CurlApi_Load(s_lib)) {
            // If the load fails, multi stays null and the next transfer tries again.
            std::call_once(s_globalInit, [] { s_lib.curl_global_init(CURL_GLOBAL_DEFAULT); });
            s_curl.multi = s_lib.curl_multi_init();
        }
        // Queued like any other answer, so it reaches the caller from HostHttp_Deliver.
        if (s_curl.multi == nullptr) {
            HostHttpAnswer a;
            a.error = "the HTTP library cannot start";
            a.url = request.url;
            HostHttp_Finished(id, std::move(a));
            return;
        }
        // Reset so that a worker started after HostHttpCurl_Shutdown does not stop at once.
        s_curl.stop = false;
        s_curl.worker = std::thread(Work);
        // An exit from deep inside the engine still joins the worker.
        if (!s_curl.exitHook) s_curl.exitHook = std::atexit(ShutdownAtExit) == 0;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    {
        std::lock_guard<std::mutex> guard(s_curl.lock);
        s_curl.starting.push_back(std::move(t));
    }
    // Wakes the worker from curl_multi_poll so the transfer starts without waiting out the 1000
    // ms.
    s_lib.curl_multi_wakeup(s_curl.multi);
}

void HostHttpCurl_Cancel(int id)
{
    if (s_curl.multi == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(s_curl.lock);
        // Still queued: removing it here means the worker never sees it, so no wakeup is needed.
        for (size_t i = 0; i < s_curl.starting.size(); ++i) {
            if (s_curl.starting[i]->id != id) continue;
            s_curl.starting.erase(s_curl.starting.begin() + (long)i);
            return;
        }
        // Already taken by the worker, which drops the transfer on its next round.
        s_curl.cancelling.push_back(id);
    }
    s_lib.curl_multi_wakeup(s_curl.multi);
}

void HostHttpCurl_Shutdown()
{
    if (s_curl.multi == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(s_curl.lock);
        s_curl.stop = true;
    }
    s_lib.curl_multi_wakeup(s_curl.multi);
    // Joined before the multi handle is cleaned up, because the worker uses it until it ends.
    if (s_curl.worker.joinable()) s_curl.worker.join();
    s_curl.starting.clear();
    s_curl.cancelling.clear();
    s_lib.curl_multi_cleanup(s_curl.multi);
    // Null again, so the next transfer loads libcurl and starts a new worker.
    s_curl.multi = nullptr;
}
