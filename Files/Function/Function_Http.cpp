// The HTTP built-ins: http_get, http_post_string, http_get_file and
// http_request start a transfer through the request list
// (Support/Support_Async.h) and return its id; the answer comes as the HTTP
// event (Other 62) with a map in async_load:
//   "id", "url" (the final URL), "http_status", "response_headers" (a map
//   destroyed after the event), "status" (0 data arrived, -1 not) and
//   "result": the text, the bytes written into the buffer, or the file's
//   save-area path; buffer answers add "contentLength" and "sizeDownloaded"
//   (both the body length + 1).
#include <cstdint>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Function/Function_FileArgs.h"
#include "Platform/LoadSave.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"

namespace {

bool IsHttpUrl(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Text argument i: "" for a string without text; another kind reports the
// reader's message and gives null.
const char* TextArg(const VMValue* args, int argc, int i)
{
    if (i < argc && args[i].Kind() == VALUE_STRING && args[i].str == nullptr) return "";
    return FileArg_String(args, argc, i);
}

// The body length received, without the terminating zero the list adds.
int BodyLength(const HTTP_REQ_CONTEXT* request)
{
    return request->receivedLength > 0 ? request->receivedLength - 1 : 0;
}

const char* RequestUrl(const HTTP_REQ_CONTEXT* request)
{
    return request->name != nullptr ? request->name : "";
}

int Http_CompleteText(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    bool arrived = request->receivedLength > 0;
    const char* text = arrived ? (const char*)request->resultBuffer : "";
    *map = CreateDsMap({{"id", (double)request->id, nullptr},
                        {"url", 0, RequestUrl(request)},
                        {"result", 0, text},
                        {"http_status", (double)request->httpStatus, nullptr},
                        {"response_headers", (double)request->headerMap, nullptr},
                        {"status", arrived ? 0.0 : -1.0, nullptr}});
    return kAsyncEventHttp;
}

// User data: the buffer's handle. The buffer is looked up now; the bytes
// (body and terminating zero) go at its position, cut at its end unless it
// grows, and the position becomes the count copied.
int Http_CompleteBuffer(HTTP_REQ_CONTEXT* request, void* userData, int* map)
{
    IBuffer* buffer = Buffer_Get((int)(intptr_t)userData);
    bool arrived = request->receivedLength > 0 && buffer != nullptr;
    int copied = 0;
    if (arrived) {
        int at = buffer->Position();
        int end = buffer->CopyMemory(request->resultBuffer, request->receivedLength, 0, request->receivedLength, at,
                                     buffer->Kind() == eBufferKind_Grow, false, false);
        copied = end > at ? end - at : 0;
        buffer->Seek(eBufferSeek_Start, copied);
    }
    *map = CreateDsMap({{"id", (double)request->id, nullptr},
                        {"url", 0, RequestUrl(request)},
                        {"result", (double)copied, nullptr},
                        {"http_status", (double)request->httpStatus, nullptr},
                        {"response_headers", (double)request->headerMap, nullptr},
                        {"contentLength", (double)request->receivedLength, nullptr},
                        {"sizeDownloaded", (double)request->receivedLength, nullptr},
                        {"status", arrived ? 0.0 : -1.0, nullptr}});
    return kAsyncEventHttp;
}

// User data: the file's save-area path (a managed text). The body is
// written as it came; a failed transfer writes nothing.
int Http_CompleteFile(HTTP_REQ_CONTEXT* request, void* userData, int* map)
{
    const char* path = (const char*)userData;
    bool written = request->receivedLength > 0 &&
                   LoadSave_WriteSaveFile(path, request->resultBuffer, BodyLength(request));
    *map = CreateDsMap({{"id", (double)request->id, nullptr},
                        {"url", 0, RequestUrl(request)},
                        {"result", 0, path != nullptr ? path : ""},
                        {"http_status", (double)request->httpStatus, nullptr},
                        {"response_headers", (double)request->headerMap, nullptr},
                        {"status", written ? 0.0 : -1.0, nullptr}});
    return kAsyncEventHttp;
}

void Http_FreePath(HTTP_REQ_CONTEXT* request)
{
    MEM_FREE(request->userData);
    request->userData = nullptr;
}

FILE_BUILTIN(F_HttpGet)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, argc, 0);
    if (!IsHttpUrl(url)) return;
    result->real = LoadSave_HttpGet(url, 0, Http_CompleteText, nullptr, nullptr);
}

FILE_BUILTIN(F_HttpPostString)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, argc, 0);
    const char* body = TextArg(args, argc, 1);
    if (!IsHttpUrl(url)) return;
    result->real = LoadSave_HttpPost(url, body, Http_CompleteText, nullptr, nullptr);
}

FILE_BUILTIN(F_HttpGetFile)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, argc, 0);
    const char* name = TextArg(args, argc, 1);
    if (!IsHttpUrl(url) || name == nullptr) return;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    if (path[0] == '\0') return;
    ForceFileDirectories(path);
    result->real = LoadSave_HttpGet(url, 0, Http_CompleteFile, Http_FreePath, MEM_STRDUP(path));
}

// "key: value\r\n" for every pair of the map (keys and values as text), in
// the map's order; null when there is no such map.
char* HeaderText(int handle)
{
    CDS_Map* map = DSMap_Get(handle);
    if (map == nullptr) return nullptr;
    char* text = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    for (DSMapPair* p = map->FindFirst(); p != nullptr; p = map->FindNext(&p->key)) {
        Value_ToText(&cursor, &text, &capacity, &p->key);
        Text_Append(&cursor, &text, &capacity, ": ", 2);
        Value_ToText(&cursor, &text, &capacity, &p->value);
        Text_Append(&cursor, &text, &capacity, "\r\n", 2);
    }
    return text;
}

// The bytes of a buffer used as a body: up to its first zero byte, never
// past its size.
char* BufferBody(IBuffer* buffer)
{
    const u8* data = buffer->Data();
    int size = data != nullptr ? buffer->Size() : 0;
    const void* zero = size > 0 ? std::memchr(data, 0, (size_t)size) : nullptr;
    int length = zero != nullptr ? (int)((const u8*)zero - data) : size;
    char* body = (char*)MEM_ALLOC_RAW(length + 1);
    if (length > 0) std::memcpy(body, data, (size_t)length);
    body[length] = '\0';
    return body;
}

FILE_BUILTIN(F_HttpRequest)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, argc, 0);
    const char* method = TextArg(args, argc, 1);
    if (!IsHttpUrl(url)) return;

    // The data decides the body and the form of the answer; any other kind
    // starts nothing.
    const char* body = nullptr;
    char* bufferBody = nullptr;
    int answerBuffer = -1;  // the answer goes into this buffer when there is no body
    if (FileArg_IsString(args, argc, 3)) {
        body = args[3].str != nullptr ? args[3].str : "";
    } else if (FileArg_IsNumber(args, argc, 3)) {
        int handle = FileArg_Int(args, argc, 3);
        IBuffer* buffer = Buffer_Get(handle);
        if (buffer != nullptr && buffer->Position() != 0) body = bufferBody = BufferBody(buffer);
        else answerBuffer = handle;
    } else {
        return;
    }

    char* headers = HeaderText(FileArg_Int(args, argc, 2));
    if (body == nullptr)
        result->real = LoadSave_HttpRequest(url, method, headers, nullptr, Http_CompleteBuffer, nullptr,
                                            (void*)(intptr_t)answerBuffer);
    else
        result->real = LoadSave_HttpRequest(url, method, headers, body, Http_CompleteText, nullptr, nullptr);
    MEM_FREE(headers);
    MEM_FREE(bufferBody);
}

}  // namespace

void InitHttpFunctions()
{
    Builtin_Register("http_get", F_HttpGet, 1);
    Builtin_Register("http_post_string", F_HttpPostString, 2);
    Builtin_Register("http_get_file", F_HttpGetFile, 2);
    Builtin_Register("http_request", F_HttpRequest, 4);
}
