/*
 * Turns a finished image request into a plain reply, and that reply into the map for the
 * image-loaded event.
 */
#include "Files/IO/HttpImage.h"

#include <algorithm>

#include "Files/Support/Support_DsPools.h"

// The reply borrows the request's URL and bytes, so it must not outlive them.
ImageReply ImageReply_Of(const HTTP_REQ_CONTEXT* request) {
  ImageReply reply;
  if (!request) return reply;
  if (request->m_pURL) reply.url = request->m_pURL;
  reply.httpStatus = request->m_httpStatus.load();
  // With 5000 bytes counted and a capacity of 4096, length is 4096.
  const int32_t length = std::min(request->m_dataLength.load(), request->m_dataCapacity.load());
  if (request->m_pData && length > 0) {
    reply.data = reinterpret_cast<const uint8_t*>(request->m_pData);
    reply.length = static_cast<size_t>(length);
  }
  return reply;
}

int32_t ImageReply_EventMap(const ImageReply& reply, int32_t index) {
  const char* const none = nullptr;
  return DsMap_CreateWithPairs(4, "filename", 0.0, reply.url, "id", double(index), none, "http_status",
                               double(reply.httpStatus), none, "status", reply.data ? 0.0 : -1.0, none);
}
