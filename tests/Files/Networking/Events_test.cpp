// The event maps of connects, disconnects and finished non-blocking connects.
#include <string>

#include "NetFixture.h"
#include "support/CaptureConsole.h"

namespace {

using NetworkEvents = NetFixture;

// The last argument alone chooses between type "1" and type "2". Whole maps are compared, so a
// missing or additional key fails too.
TEST_F(NetworkEvents, ConnectAndDisconnectMapsNameTheServerAndTheClient) {
  Network_PostConnectEvent(3, 7, 6510, 40001, "127.0.0.1", true);
  Network_PostConnectEvent(3, 7, 6510, 40001, "127.0.0.1", false);
  const auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  const std::map<std::string, std::string> connect = {
      {"type", "1"}, {"id", "3"}, {"socket", "7"}, {"port", "6510"}, {"other_port", "40001"}, {"ip", "127.0.0.1"}};
  EXPECT_EQ(events[0].keys, connect);
  // Starts from the connect map, so that the type is the only difference allowed between the two.
  auto disconnect = connect;
  disconnect["type"] = "2";
  EXPECT_EQ(events[1].keys, disconnect);
}

TEST_F(NetworkEvents, NonBlockingConnectMapsCarryTheSocketsPeer) {
  int32_t index = 0;
  qbSocket* s = TableSocket(NET_KIND_TCP, &index);
  // The socket never connects here. Its peer is written into the fields directly, because the
  // event takes "ip" and "port" from the socket and not from arguments.
  std::snprintf(s->m_address, sizeof s->m_address, "%s", "127.0.0.1");
  s->m_port = 6510;
  Network_PostNonBlockingEvent(index, true);
  Network_PostNonBlockingEvent(index, false);
  const auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  const std::string id = std::to_string(index);
  EXPECT_EQ(events[0].keys, (std::map<std::string, std::string>{
                                {"type", "4"}, {"socket", id}, {"id", id}, {"succeeded", "1"}, {"ip", "127.0.0.1"}, {"port", "6510"}}));
  EXPECT_EQ(events[1].keys.at("succeeded"), "0");
}

TEST_F(NetworkEvents, TheTableHandsOutTheLowestFreeIndex) {
  int32_t a = 0, b = 0, c = 0;
  TableSocket(NET_KIND_UDP, &a);
  TableSocket(NET_KIND_UDP, &b);
  // Index b stays taken while a is freed, so the next socket must fill the gap and not go behind
  // b.
  FreeSocket(a);
  TableSocket(NET_KIND_UDP, &c);
  EXPECT_EQ(c, a);
  EXPECT_EQ(Socket_EntrySocket(b)->m_kind, NET_KIND_UDP);
  // One past the last valid index: the lookup answers null and does not read beyond the table.
  EXPECT_EQ(Socket_EntrySocket(NET_MAX_SOCKETS), nullptr);
  CaptureConsole log(&g_ReleaseConsole);
  FreeSocket(-1);
  FreeSocket(NET_MAX_SOCKETS);
  EXPECT_EQ(log.text, "FreeSocket: Specified socket -1 invalid\nFreeSocket: Specified socket 1024 invalid\n");
}

}  // namespace
