// HTTP requests as the image loads of sprite_add and background_add use them:
// a GET of an address whose answer reaches the asset table on the main
// thread, in the frame's asynchronous phase, and is then posted to scripts
// as the image-loaded event (type 7, subtype 60) with a map of
// "filename", "id", "http_status" and "status".
#pragma once

#include <cstdint>

// What a finished request hands back.
struct ImageResponse {
  const char* url;
  int32_t httpStatus;
  const uint8_t* data;  // null when no bytes arrived
  int32_t length;
};

// The values of the image-loaded event's map ("filename" is the address).
struct ImageLoadedEvent {
  int32_t id = -1;
  int32_t httpStatus = 0;
  int32_t status = -1;  // -1 when no bytes arrived, else 0
};

// Called once on the main thread when the request has finished: fills the
// event and answers its subtype. The free routine then releases `user`.
using HttpImageLoaded = int32_t (*)(const ImageResponse& response, void* user, ImageLoadedEvent* event);
using HttpImageFree = void (*)(void* user);

// Starts the GET; false when it could not be started (nothing is called then).
bool Http_GetImage(const char* url, HttpImageLoaded loaded, HttpImageFree free, void* user);

// Failed requests log "HttpError:%s\n" once an image load asked for it.
extern bool g_HttpLogErrors;

// The asynchronous phase of the frame step (main thread): finished requests
// are handed over and their events posted.
void Run_HttpRequests();

// The subtype of the image-loaded event.
constexpr int32_t ASYNC_SUBTYPE_IMAGE_LOADED = 60;
