// Stand-in HTTP transfers until the platform's transfer layer exists: every
// transfer fails at once, answering with the error text as its result, as a
// failed transfer does.
#include "Base/Console.h"
#include "Support/Support_Async.h"
#include "Platform/iPad/iPad_Platform.h"

#include <cstring>

namespace {

void Fail(const char* url, int id)
{
    static const char kError[] = "HTTP transfers are not available";
    DebugConsole->Output("Download Error : %s\n", kError);
    LoadSave_HttpComplete(kError, 0, "", id, (int)std::strlen(kError) + 1, url);
}

}  // namespace

void RunnerView_HttpGet(const char* url, int id)
{
    Fail(url, id);
}

void RunnerView_HttpPost(const char* url, const char*, int id)
{
    Fail(url, id);
}

void RunnerView_HttpRequest(const char* url, const char*, const char*, const char*, int id)
{
    Fail(url, id);
}
