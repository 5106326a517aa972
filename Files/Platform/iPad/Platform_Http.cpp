// The HTTP transfers of game code (http_get, http_post_string, http_request
// and the assets added from URLs) over the host's HTTP library: each answer
// reaches the request list through its answer function (LoadSave_HttpComplete)
// on the main thread.
//
// A completed transfer hands over its body, status, header text and final
// URL. A failed one logs "Download Error : <why>" and hands over no data
// (the event reports "status" -1) with the status of the last response: 0
// when none came, and 500 when that said 200 (a body cut short).
#include <string>
#include <utility>

#include "Base/Console.h"
#include "Platform/iPad/Platform_Http.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostHttp.h"

namespace {

constexpr long kFailedWithSuccessStatus = 500;

HttpAnswerFunction g_answer = nullptr;

void Complete(int id, const HostHttpAnswer& answer)
{
    if (g_answer == nullptr) return;
    if (answer.completed) {
        g_answer(answer.body.data(), (int)answer.status, answer.headers.c_str(), id, (int)answer.body.size(),
                 answer.url.c_str());
        return;
    }
    WarningConsole->Output("Download Error : %s\n", answer.error.c_str());
    long status = answer.status;
    if (status == 200) {
        WarningConsole->Output("http request failed yet has success response code\n");
        status = kFailedWithSuccessStatus;
    }
    g_answer(nullptr, (int)status, "", id, 0, answer.url.c_str());
}

void Start(HostHttpRequest request, int id)
{
    HostHttp_Start(std::move(request), [id](const HostHttpAnswer& answer) { Complete(id, answer); });
}

}  // namespace

void RunnerView_SetHttpAnswer(HttpAnswerFunction answer)
{
    g_answer = answer;
}

std::vector<std::pair<std::string, std::string>> Http_SplitHeaderLines(const char* text)
{
    std::vector<std::pair<std::string, std::string>> headers;
    if (text == nullptr) return headers;
    std::string all = text;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find("\r\n", at);
        if (end == std::string::npos) end = all.size();
        std::string piece = all.substr(at, end - at);
        at = end + 2;
        if (piece.find_first_of("\r\n") != std::string::npos) {
            WarningConsole->Output("HTTP header line refused: it holds a line break\n");
            continue;
        }
        size_t sep = piece.find(": ");
        if (sep == std::string::npos || piece.find(": ", sep + 2) != std::string::npos) continue;
        std::string name = piece.substr(0, sep);
        if (!HostHttp_IsToken(name)) {
            WarningConsole->Output("HTTP header line refused: the name \"%s\" is not a token\n", name.c_str());
            continue;
        }
        headers.emplace_back(name, piece.substr(sep + 2));
    }
    return headers;
}

void RunnerView_HttpGet(const char* url, int id)
{
    HostHttpRequest request;
    request.url = url != nullptr ? url : "";
    Start(std::move(request), id);
}

void RunnerView_HttpPost(const char* url, const char* body, int id)
{
    HostHttpRequest request;
    request.url = url != nullptr ? url : "";
    request.method = "POST";
    request.body = body != nullptr ? body : "";
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    Start(std::move(request), id);
}

void RunnerView_HttpRequest(const char* url, const char* method, const char* headers, const char* body, int id)
{
    HostHttpRequest request;
    request.url = url != nullptr ? url : "";
    request.method = method != nullptr ? method : "GET";
    request.headers = Http_SplitHeaderLines(headers);
    request.body = body != nullptr ? body : "";
    Start(std::move(request), id);
}
