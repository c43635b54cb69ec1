// HTTP and HTTPS requests on worker threads (libcurl, TLS verification on).
//
// A request joins the asynchronous request list; a worker thread performs the
// whole exchange; the frame walks deliver progress events while the body
// arrives and the completion routine's event once the thread has ended. At
// most 8 workers run at once; later requests wait (status 8, 9 or 10) and
// start, oldest first, as workers end.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Support/Support_Async.h"

// Finished HTTP worker threads complete their requests and waiting requests
// start (start of the asynchronous phase, main thread).
void Http_ReapThreads();

// Each returns false when the pool was full (the request then waits), else
// true. The request is in the list either way; its id goes to *id when given.
bool Http_Get(const char* url, HttpCompletionRoutine completion, HttpFreeRoutine free, void* user,
              int32_t* id = nullptr);
bool Http_Post(const char* url, const char* body, HttpCompletionRoutine completion, HttpFreeRoutine free,
               void* user, int32_t* id = nullptr);
// `headers` is the header text (lines ending in CR LF); `body` is copied with
// bodyLength bytes, or as text when bodyLength is negative; a null body sends none.
bool Http_Request(const char* url, const char* verb, const char* headers, const void* body,
                  HttpCompletionRoutine completion, HttpFreeRoutine free, void* user, int32_t bodyLength,
                  int32_t* id = nullptr);

// Set by every http_* built-in and by the image requests of sprite and
// background adds: requests ending with an error then log "HttpError:%s\n".
extern bool g_HttpLogErrors;

// Number of worker threads running (tests and diagnostics).
int32_t Http_RunningCount();
// Game end: waits for the running workers and forgets the waiting queue.
void Http_Shutdown();

// The URL as requested: bytes that may not stand in a URL (spaces, control
// characters, bytes above 0x7F, a '%' that starts no %XX escape, and in the
// path also " < > \ ^ ` { | }) are percent-encoded; existing %XX escapes,
// the scheme and the host part are kept. So "http://host/my file.txt"
// requests "/my%20file.txt".
std::string Http_CanonicalUrl(const std::string& url);

// The worker's header parser: adds every "name: value" line of the raw header
// text to the request's ds map (the first of a repeated name wins).
void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text, size_t length);
