// STAND-IN for the asynchronous event queue and the ds maps its events carry,
// with the owner's names and signatures: until the queue is built, an event
// posted here reaches no script. The test knobs let tests see what was posted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HTTP_REQ_CONTEXT;

// A new map of n triples (const char* key, double real, const char* text or
// null: the text when given, else the real). Answers its index.
int32_t DsMap_CreateWithPairs(int32_t n, ...);
// Queues an event (type 7, subtype) carrying the map. No request record exists
// here: always null.
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t subtype);

// Test knobs: every posted event with its map's pairs (values as text, reals
// written with %g), and the reset.
struct AsyncStubEvent {
  int32_t subtype;
  std::vector<std::pair<std::string, std::string>> pairs;
};
const std::vector<AsyncStubEvent>& AsyncEventStub_Posted();
void AsyncEventStub_Clear();
