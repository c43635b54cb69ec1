// HTTP requests as the asynchronous phase and the request starters see them.
#pragma once

#include "Files/Support/Support_Async.h"

// Finished HTTP worker threads complete their requests (start of the
// asynchronous phase, main thread).
void Http_ReapThreads();

// Starts an asynchronous GET of the address: a request joins the request
// list and, once it has finished, the asynchronous phase calls the completion
// routine (request with HTTP status, data block and length, URL; the user
// record) and posts the event with the map and subtype it answers; then the
// free routine releases the user record. False when no worker thread was
// free: the request then waits in the list and is started later.
bool Http_Get(const char* url, HttpCompletionRoutine completion, HttpFreeRoutine free, void* user);

// Set by the image requests of sprite and background adds: failed requests
// then log "HttpError:%s\n".
extern bool g_HttpLogErrors;
