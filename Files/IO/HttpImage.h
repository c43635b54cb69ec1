// The answer to an image request (sprite and background adds from
// "http://" and "https://" addresses) as its completion routine reads it, and
// the map of the image-loaded event built from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Support/Support_Async.h"

// The image-loaded event's subtype.
constexpr int32_t ASYNC_SUBTYPE_IMAGE_LOADED = ASYNC_FIRST_SUBTYPE;

struct ImageReply {
  const char* url = "";          // never null
  int32_t httpStatus = 0;
  const uint8_t* data = nullptr;  // null when no bytes arrived
  size_t length = 0;              // bytes that arrived (within the data block)
};

// The completed request's URL, status and bytes; a length beyond the block
// the request holds is cut to the block.
ImageReply ImageReply_Of(const HTTP_REQ_CONTEXT* request);

// A new ds map of the image-loaded event: "filename" (the URL), "id" (the
// asset index), "http_status" and "status" (-1 when no bytes arrived, else 0).
int32_t ImageReply_EventMap(const ImageReply& reply, int32_t index);
