// Libraries a game seldom needs are opened when first needed rather than at
// start, where each would cost the process its loading and that of every
// library it brings (HTTP: libcurl and some thirty others). A library lists
// its functions once,
//
//     #define CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_cleanup)
//     HOST_LIBRARY(CurlApi, CURL_FUNCTIONS, "libcurl.so.4")
//
// which declares the record CurlApi, one member of each function's own type
// and name, and CurlApi_Load (api), which opens the library and finds every
// function on its first call: true when all are there; false, after a log
// line saying why, when not (and on every later call).
#pragma once

// The library's handle, or null after a log line.
void* HostLibrary_Open(const char* file);
// A function of an open library, or null after a log line.
void* HostLibrary_Symbol(void* handle, const char* file, const char* name);
// The library is in the process already (nothing is loaded to find out).
bool HostLibrary_IsOpen(const char* file);

#define HOST_LIBRARY_MEMBER(f) decltype(&::f) f = nullptr;
#define HOST_LIBRARY_FIND(f) \
    if (ok) ok = (api.f = reinterpret_cast<decltype(api.f)>(HostLibrary_Symbol(handle, file, #f))) != nullptr;

#define HOST_LIBRARY(Api, FUNCTIONS, library)             \
    struct Api {                                          \
        FUNCTIONS(HOST_LIBRARY_MEMBER)                    \
        int state = 0; /* 1 loaded, -1 unavailable */     \
    };                                                    \
    inline bool Api##_Load(Api& api)                      \
    {                                                     \
        if (api.state == 0) {                             \
            const char* file = library;                   \
            void* handle = HostLibrary_Open(file);        \
            bool ok = handle != nullptr;                  \
            FUNCTIONS(HOST_LIBRARY_FIND)                  \
            api.state = ok ? 1 : -1;                      \
        }                                                 \
        return api.state == 1;                            \
    }
