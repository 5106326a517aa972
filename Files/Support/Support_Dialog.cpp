/*
 * Queues modal dialogs as asynchronous requests and turns each panel answer into a dialog event
 * map. Each request joins the request list and a pending list kept newest first. Only the oldest
 * pending request is shown, and its id is kept as the shown id. Answered stores the panel's result
 * on the request and marks it complete. Complete later builds the event map, unlinks the request
 * and shows the next one, while Forget and Dialog_Reset keep the pending list and shown id in step
 * when requests go away without an event.
 */
#include "Support/Support_Dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Support/Support_DSNative.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

struct DialogState {
    DIALOG_REQ_CONTEXT* pending = nullptr;  // newest first
    int shownId = -1;
};

DialogState g_Dialogs;

char* Copy(const char* text)
{
    return text != nullptr ? MEM_STRDUP(text) : nullptr;
}

DIALOG_REQ_CONTEXT* Oldest()
{
    // The list is newest first, so its tail is the oldest request, which makes display first in,
    // first out.
    DIALOG_REQ_CONTEXT* d = g_Dialogs.pending;
    while (d != nullptr && d->nextPending != nullptr) d = d->nextPending;
    return d;
}

void Unlink(DIALOG_REQ_CONTEXT* request)
{
    // Walks the link fields so the head pointer and inner links unlink alike; a request not in the
    // list is left as it is.
    for (DIALOG_REQ_CONTEXT** at = &g_Dialogs.pending; *at != nullptr; at = &(*at)->nextPending) {
        if (*at == request) {
            *at = request->nextPending;
            request->nextPending = nullptr;
            return;
        }
    }
}

}  // namespace

double Dialog_LeadingNumber(const char* text)
{
    if (text == nullptr) return 0;
    // Examples: "  -3.5e2x" gives -350, "12e" gives 12 because the exponent needs a digit, ".5"
    // gives 0.5, and text with no digit, such as "e5", gives 0.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            p = e;
        }
    }
    std::string number(start, (size_t)(p - start));
    return std::strtod(number.c_str(), nullptr);
}

namespace {

// The result text of a completed request: its first length bytes.
std::string Result(const HTTP_REQ_CONTEXT* request, int length)
{
    if (request->resultBuffer == nullptr || length <= 0) return "";
    // The text ends at the first NUL within length bytes or the buffer size, whichever is smaller.
    size_t n = std::min((size_t)length, (size_t)request->bufferSize);
    return std::string((const char*)request->resultBuffer, strnlen((const char*)request->resultBuffer, n));
}

int Complete(HTTP_REQ_CONTEXT* base, void*, int* map)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    double id = request->id;
    switch (request->kind) {
    case kDialogTextInput:
    case kDialogQuestion: {
        // For text input, receivedLength counts the terminator, so the whole text is taken; value
        // is its leading number.
        std::string text = Result(request, request->receivedLength);
        *map = CreateDsMap({{"id", id, nullptr},
                            {"result", 0, text.c_str()},
                            {"value", Dialog_LeadingNumber(text.c_str()), nullptr},
                            {"status", (double)request->httpStatus, nullptr}});
        break;
    }
    case kDialogLogin: {
        // The buffer holds the user name, the separator and the password.
        int split = request->receivedLength;
        std::string user = Result(request, split);
        std::string password;
        if (request->resultBuffer != nullptr && split >= 0 && split + 1 < request->bufferSize) {
            const char* after = (const char*)request->resultBuffer + split + 1;
            password.assign(after, strnlen(after, (size_t)(request->bufferSize - split - 1)));
        }
        *map = CreateDsMap({{"id", id, nullptr},
                            {"username", 0, user.c_str()},
                            {"password", 0, password.c_str()},
                            {"status", (double)request->httpStatus, nullptr}});
        break;
    }
    default:
        *map = CreateDsMap({{"id", id, nullptr}, {"status", 0, nullptr}});
        break;
    }
    Unlink(request);
    Dialog_ShowNext();
    return kAsyncEventDialog;
}

// A request leaving the request list without its event (a reset) leaves the
// pending-dialog list too.
void Forget(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    Unlink(request);
    if (g_Dialogs.shownId == request->id) g_Dialogs.shownId = -1;
}

DIALOG_REQ_CONTEXT* Find(int id)
{
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
        // The completion function tells dialog requests apart from other asynchronous requests
        // with the same id.
        if (r->id != id || r->completion != Complete) continue;
        return static_cast<DIALOG_REQ_CONTEXT*>(r);
    }
    return nullptr;
}

// The panel's answer, by the kind of the dialog it shows.
void Answered(int id, bool ok, const char* field1, const char* field2)
{
    // The shown id is cleared whether or not the request still exists.
    if (g_Dialogs.shownId == id) g_Dialogs.shownId = -1;
    DIALOG_REQ_CONTEXT* request = Find(id);
    if (request == nullptr) return;
    switch (request->kind) {
    case kDialogTextInput:
        Dialog_SetResult(id, 1, MEM_STRDUP(field1));
        break;
    case kDialogQuestion:
        // A question's result text is "1" or "0", and its status is the same number.
        Dialog_SetResult(id, ok ? 1 : 0, MEM_STRDUP(ok ? "1" : "0"));
        break;
    case kDialogMessage:
        Dialog_SetResult(id, 0, MEM_STRDUP("OK"));
        break;
    case kDialogLogin: {
        if (!ok) {
            Dialog_SetLoginResult(id, 0, MEM_STRDUP(""));
            break;
        }
        // The login result is "user#password", with the user name's length as the split where the
        // text is later cut.
        size_t user = std::strlen(field1), password = std::strlen(field2);
        char* text = (char*)MEM_ALLOC(user + password + 2);
        if (text == nullptr) break;
        std::memcpy(text, field1, user);
        text[user] = '#';
        std::memcpy(text + user + 1, field2, password + 1);
        Dialog_SetLoginResult(id, (int)user, text);
        break;
    }
    default:
        break;
    }
}

int Queue(int kind, const char* text1, const char* text2, const char* text3)
{
    auto* request = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
    // Only a request that joins an empty list is shown at once; any other waits for the ones
    // before it to complete.
    bool wasEmpty = g_Dialogs.pending == nullptr;
    request->nextPending = g_Dialogs.pending;
    g_Dialogs.pending = request;
    int id = request->id;
    if (wasEmpty) Dialog_ShowNext();
    return id;
}

void Take(HTTP_REQ_CONTEXT* request, char* text, int length, int status)
{
    MEM_FREE(request->resultBuffer);
    request->resultBuffer = (u8*)text;
    // The request owns the adopted text from here, and the next Take frees it; bufferSize counts
    // its terminator.
    request->bufferSize = text != nullptr ? (int)std::strlen(text) + 1 : 0;
    request->receivedLength = length;
    request->httpStatus = status;
    request->status = eAsyncState_Complete;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int kind_, const char* t1, const char* t2, const char* t3)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, Forget, nullptr),
      text1(Copy(t1)),
      text2(Copy(t2)),
      text3(Copy(t3)),
      kind(kind_)
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    MEM_FREE(text1);
    MEM_FREE(text2);
    MEM_FREE(text3);
}

int Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(kDialogTextInput, caption, prompt, defaultText);
}

int Dialog_ShowQuestionAsync(const char* caption, const char* prompt)
{
    return Queue(kDialogQuestion, caption, prompt, nullptr);
}

int Dialog_ShowMessageAsync(const char* caption, const char* message)
{
    return Queue(kDialogMessage, caption, message, nullptr);
}

int Dialog_GetLoginAsync(const char* user, const char* password)
{
    return Queue(kDialogLogin, user, password, nullptr);
}

void Dialog_ShowNext()
{
    DIALOG_REQ_CONTEXT* d = Oldest();
    // Nothing is shown while the oldest request is already on the panel, or has its result and is
    // waiting for its event.
    if (d == nullptr || d->id == g_Dialogs.shownId || d->status == eAsyncState_Complete) return;
    g_Dialogs.shownId = d->id;
    switch (d->kind) {
    case kDialogTextInput:
        // The prompt is the panel's title; the caption is not shown.
        DialogPanel_Show(kDialogTextInput, "", d->text2, d->text3, nullptr, d->id, Answered);
        break;
    case kDialogQuestion:
        DialogPanel_Show(kDialogQuestion, d->text1, d->text2, nullptr, nullptr, d->id, Answered);
        break;
    case kDialogMessage:
        DialogPanel_Show(kDialogMessage, d->text1, d->text2, nullptr, nullptr, d->id, Answered);
        break;
    case kDialogLogin:
        // The login panel starts from text1 and text2 as the user name and password.
        DialogPanel_Show(kDialogLogin, "", nullptr, d->text1, d->text2, d->id, Answered);
        break;
    default:
        break;
    }
}

void Dialog_SetResult(int id, int status, char* text)
{
    DIALOG_REQ_CONTEXT* request = Find(id);
    // text is owned from the call on and is freed when no dialog request has this id.
    if (request == nullptr) {
        MEM_FREE(text);
        return;
    }
    Take(request, text, text != nullptr ? (int)std::strlen(text) + 1 : 0, status);
}

void Dialog_SetLoginResult(int id, int split, char* text)
{
    DIALOG_REQ_CONTEXT* request = Find(id);
    int length = text != nullptr ? (int)std::strlen(text) : 0;
    if (request == nullptr || split < 0 || split > length) {
        MEM_FREE(text);
        return;
    }
    int status = split;
    // Example: "ann#pw" with split 3 becomes "ann" and "pw" with status 4; a split of 0 or a split
    // at the end writes no NUL and keeps the split as status.
    if (split != 0 && split < length) {
        text[split] = '\0';
        status = split + 1;
    }
    Take(request, text, split, status);
    // Take measured only up to the written NUL, so bufferSize is reset to the full text length
    // plus one.
    request->bufferSize = text != nullptr ? length + 1 : 0;
}

int Dialog_ShownId()
{
    return g_Dialogs.shownId;
}

int Dialog_PendingCount()
{
    int n = 0;
    for (DIALOG_REQ_CONTEXT* d = g_Dialogs.pending; d != nullptr; d = d->nextPending) ++n;
    return n;
}

void Dialog_Reset()
{
    DialogPanel_CloseAll();
    // Every link is cleared, and then the state becomes an empty list with no shown id; the
    // requests themselves are not freed here.
    for (DIALOG_REQ_CONTEXT* d = g_Dialogs.pending; d != nullptr;) {
        DIALOG_REQ_CONTEXT* next = d->nextPending;
        d->nextPending = nullptr;
        d = next;
    }
    g_Dialogs = DialogState{};
}
