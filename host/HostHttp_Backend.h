// Between the front of host/HostHttp.h and its libcurl backend.
#pragma once

#include <cstddef>

#include "host/HostHttp.h"

// ---- The front's queue (any thread) ----
// A transfer's answer, for the next HostHttp_Deliver.
void HostHttp_Finished(int id, HostHttpAnswer answer);
// The body bytes of a transfer so far.
void HostHttp_Progress(int id, size_t received, size_t expected);

// ---- The libcurl backend (main thread) ----
// Hands a checked request to the worker thread, starting it when needed.
void HostHttpCurl_Start(int id, HostHttpRequest request);
void HostHttpCurl_Cancel(int id);
// Stops and joins the worker; every transfer it holds is dropped unanswered.
void HostHttpCurl_Shutdown();
