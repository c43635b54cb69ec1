// A fixture that registers the network and buffer built-ins over the
// loopback fixture, with helpers for servers, buffers and network steps.
#pragma once

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "Files/Buffer/BufferTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/qbServer.h"

class NetworkBuiltins : public NetFixture, public BuiltinCalls {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Function_Free();
    InitNetworkFunctions();
    Buffer_RegisterFunctions();
  }
  void TearDown() override {
    ReleaseKept();
    Network_FreeAll();
    Function_Free();
    NetFixture::TearDown();
  }
  // A server on a port the system chooses; its port in *port.
  int32_t Server(int32_t kind, int32_t maxClients, bool raw, int32_t* port) {
    const int32_t index = static_cast<int32_t>(
        Num(raw ? "network_create_server_raw" : "network_create_server", {R(kind), R(0), R(maxClients)}));
    EXPECT_GE(index, 0);
    if (index >= 0) *port = g_SocketTable[index].server->m_listen->m_port;
    return index;
  }
  int32_t Buffer(const std::string& bytes) {
    const int32_t b = static_cast<int32_t>(Num("buffer_create", {R(static_cast<double>(bytes.size())), R(1), R(1)}));
    std::memcpy(Buffer_Get(b)->m_pData, bytes.data(), bytes.size());
    return b;
  }
  // Runs network steps until an event arrives or a second has passed.
  std::vector<NetEvent> StepUntilEvents(int32_t frames = 200) {
    std::vector<NetEvent> all;
    for (int32_t i = 0; i < frames && all.empty(); ++i) {
      Network_Process();
      all = Deliver();
      if (all.empty()) usleep(5000);
    }
    return all;
  }
  void Do(const char* name, std::vector<RValue> args) {
    RValue r = CallBuiltinNamed(name, std::move(args));
    RValue_Free(&r);
  }
  static std::string Type(const NetEvent& e) { return e.keys.at("type"); }
};

