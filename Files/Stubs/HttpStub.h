// Test set-up of the HTTP stand-in (HttpStub.cpp): the image-loaded events it
// has delivered, newest last.
#pragma once

#include <string>
#include <vector>

#include "Files/IO/Http.h"

struct HttpStubEvent {
  std::string filename;
  int32_t subtype;
  ImageLoadedEvent values;
};
const std::vector<HttpStubEvent>& HttpStub_Events();
// Requests started and not yet answered.
int HttpStub_Pending();
void HttpStub_Clear();
