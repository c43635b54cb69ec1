// What the networking layer tells scripts: asynchronous events of subtype 68
// whose ds map (async_load) says what happened.
#pragma once

#include <cstdint>

constexpr int32_t NETWORK_ASYNC_SUBTYPE = 68;

// Event map "type" values.
enum NetworkEventType : int32_t {
  NETWORK_EVENT_CONNECT = 1,
  NETWORK_EVENT_DISCONNECT = 2,
  NETWORK_EVENT_DATA = 3,
  NETWORK_EVENT_NONBLOCKING_CONNECT = 4,
};

// Type 1 when connected, else 2: "id" the server, "socket" the client,
// "port", "other_port", "ip".
void Network_PostConnectEvent(int32_t server, int32_t client, int32_t port, uint32_t otherPort, const char* address,
                              bool connected);
// Type 3: "id", "buffer", "size", and "ip" and "port" of the entry's socket.
// The event owns the buffer.
void Network_PostDataEvent(int32_t index, int32_t bufferIndex, int32_t size);
// Type 4: "socket", "id", "succeeded", "ip", "port".
void Network_PostNonBlockingEvent(int32_t index, bool succeeded);
