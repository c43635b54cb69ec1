// Loopback sockets in this process and a listener object whose networking
// event records every event map it is given (and the bytes of its buffer).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Object/Event.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Net/NetSocket.h"
#include "Platform/Timing.h"
#include "support/InstanceFixture.h"

struct NetEvent {
  std::map<std::string, std::string> keys;  // every value as text ("%g" for numbers)
  std::string bytes;                        // the buffer's bytes
};

class NetFixture : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Buffer_FreeAll();
    AddObject(0, "listener");
    On(0, EVENT_OTHER, NETWORK_ASYNC_SUBTYPE, "", [this](CInstance*, CInstance*) { Record(); });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
    Socket_ClearTable();
    RELY_FreeAll();
    g_NetworkNonBlocking = false;
    g_NetworkConnectTimeout = 50000;
  }
  void TearDown() override {
    for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) FreeSocket(i);
    for (int32_t fd : m_fds) Net_Close(fd);
    RELY_FreeAll();
    Timing_SetBackend(nullptr, nullptr);
    Net_SetResolver(nullptr);
    g_NetworkNonBlocking = false;
    g_NetworkConnectTimeout = 50000;
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Buffer_FreeAll();
    InstanceFixture::TearDown();
  }

  void Record() {
    NetEvent e;
    CDS_Map* map = DsMap_Get(g_AsyncLoad);
    if (!map) return;
    for (const char* key : {"type", "id", "buffer", "size", "ip", "port", "socket", "succeeded", "other_port"}) {
      const DsMapEntry* entry = map->FindText(key);
      if (!entry) continue;
      if ((entry->value.kind & KIND_MASK) == VALUE_STRING) {
        const char* s = RValue_GetString(&entry->value);
        e.keys[key] = s ? s : "";
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "%g", RValue_ToReal(&entry->value));
        e.keys[key] = text;
      }
    }
    if (e.keys.count("buffer")) {
      IBuffer* b = Buffer_Get(std::stoi(e.keys["buffer"]));
      if (b) e.bytes.assign(reinterpret_cast<const char*>(b->m_pData), static_cast<size_t>(b->m_Size));
    }
    m_events.push_back(e);
  }
  // Delivers what was posted.
  std::vector<NetEvent> Deliver() {
    m_events.clear();
    Run_HttpRequests();
    return m_events;
  }

  // A raw loopback socket of ours (closed at the end); its port in *port.
  int32_t RawSocket(bool datagram, int32_t* port, bool listen = false) {
    const int32_t fd = Net_Socket(datagram);
    EXPECT_NE(fd, NET_INVALID);
    m_fds.push_back(fd);
    NetAddress at;
    Net_ParseDotted("127.0.0.1", &at.address);
    EXPECT_EQ(Net_Bind(fd, at), 0);
    if (listen) {
      EXPECT_EQ(Net_Listen(fd, 5), 0);
    }
    NetAddress local;
    Net_LocalAddress(fd, &local);
    *port = ntohs(local.port);
    return fd;
  }
  // A table entry holding a new socket of the kind with a 65536-byte
  // receive buffer.
  qbSocket* TableSocket(int32_t kind, int32_t* index) {
    *index = Socket_Alloc();
    auto* s = new qbSocket(kind);
    s->m_id = *index;
    s->AllocReceiveBuffer(65536);
    g_SocketTable[*index].socket = s;
    return s;
  }
  // A UDP table socket bound to 127.0.0.1 on a free port.
  qbSocket* BoundUdp(int32_t* index, int32_t* port) {
    qbSocket* s = TableSocket(NET_KIND_UDP, index);
    s->CreateSocket();
    NetAddress at;
    Net_ParseDotted("127.0.0.1", &at.address);
    EXPECT_EQ(s->Bind(at), 0);
    NetAddress local;
    Net_LocalAddress(s->m_socket, &local);
    *port = ntohs(local.port);
    return s;
  }
  // A connected pair: a table socket of kind 0 and the accepted peer's fd.
  qbSocket* ConnectedStream(int32_t* index, int32_t* peer) {
    int32_t port = 0;
    const int32_t listener = RawSocket(false, &port, true);
    qbSocket* s = TableSocket(NET_KIND_TCP, index);
    EXPECT_EQ(s->ConnectWrap("127.0.0.1", port), 0);
    *peer = Net_Accept(listener, nullptr);
    m_fds.push_back(*peer);
    return s;
  }
  static void SendAll(int32_t fd, const std::string& bytes) {
    ASSERT_EQ(Net_Send(fd, bytes.data(), static_cast<int32_t>(bytes.size()), 0), static_cast<int32_t>(bytes.size()));
  }
  // Waits (up to a second) until a socket has something to read.
  static bool Readable(int32_t fd) { return Net_WaitReady(fd, true, false, 1000) == 1; }

  std::vector<NetEvent> m_events;
  std::vector<int32_t> m_fds;
};

// An engine packet: header then payload.
inline std::string EnginePacket(const std::string& payload, int64_t announced = -1) {
  const uint32_t words[3] = {NET_PACKET_TAG, NET_PACKET_HEADER,
                             static_cast<uint32_t>(announced < 0 ? static_cast<int64_t>(payload.size()) : announced)};
  return std::string(reinterpret_cast<const char*>(words), 12) + payload;
}
