// A peer that sends far more packets than one network step hands on: every
// packet reaches scripts, in the order sent, at most the step's bound of them
// a step per socket, and a peer that leaves after its burst is disconnected
// only once all of it has been handed on.
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "NetBuiltins.h"

namespace {

using NetworkBurst = NetworkBuiltins;

constexpr int32_t kPayload = 100;

// Packet i of a burst: the engine header and 100 bytes that begin with i.
std::string BurstPacket(int32_t i) {
  char payload[kPayload];
  std::memset(payload, 'a' + i % 26, sizeof payload);
  std::snprintf(payload, 16, "%09d", i);
  return EnginePacket(std::string(payload, sizeof payload));
}

// Sends a burst from a thread of its own, so that the receiver reads while it
// comes: in pieces of 1 to 7001 bytes, so that reads end anywhere, inside
// headers too. Ends the connection's sending side after it when asked; the
// destructor waits for the thread (and unblocks it when the receiver stopped
// early).
class Sender {
 public:
  Sender(int32_t fd, int32_t packets, bool closeAfter) : m_fd(fd) {
    m_thread = std::thread([fd, packets, closeAfter] {
      std::string bytes;
      for (int32_t i = 0; i < packets; ++i) bytes += BurstPacket(i);
      size_t at = 0, piece = 1;
      while (at < bytes.size()) {
        const ssize_t r = ::send(fd, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL);
        if (r <= 0) return;
        at += static_cast<size_t>(r);
        piece = piece * 7 % 7001 + 1;
      }
      if (closeAfter) ::shutdown(fd, SHUT_WR);
    });
  }
  ~Sender() {
    if (!m_joined) ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
  }
  void Join() {
    m_thread.join();
    m_thread = std::thread([] {});
    m_joined = true;
  }

 private:
  int32_t m_fd;
  bool m_joined = false;
  std::thread m_thread;
};

// The sequence number a burst packet's payload begins with (-1 when it is
// not one).
int32_t Sequence(const std::string& payload) {
  if (payload.size() != kPayload) return -1;
  return std::atoi(payload.substr(0, 9).c_str());
}

TEST_F(NetworkBurst, AStreamSocketHandsOnABurstInBoundedStepsInOrder) {
  int32_t index = 0, peer = 0;
  ConnectedStream(&index, &peer);
  const int32_t packets = 3 * NET_MAX_PACKETS_PER_STEP + 517;
  // Room for more than one step's packets, and the first step waits until
  // they are there: its read gathers more than it may hand on.
  const int32_t fd = g_SocketTable[index].socket->m_socket;
  const int room = 1 << 20;
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
  Sender sender(peer, packets, false);
  const int32_t oneStep = (NET_MAX_PACKETS_PER_STEP + 1) * (kPayload + 12);
  for (int i = 0; i < 400 && Net_BytesAvailable(fd) < oneStep; ++i) usleep(5000);
  ASSERT_GE(Net_BytesAvailable(fd), oneStep);
  int32_t next = 0, busiest = 0;
  for (int32_t step = 0; step < 20000 && next < packets; ++step) {
    Network_Process();
    const std::vector<NetEvent> events = Deliver();
    busiest = std::max(busiest, static_cast<int32_t>(events.size()));
    for (const NetEvent& e : events) {
      ASSERT_EQ(Sequence(e.bytes), next) << "step " << step;
      ASSERT_EQ(e.keys.at("id"), std::to_string(index));
      ++next;
    }
    if (events.empty()) usleep(1000);
  }
  sender.Join();
  EXPECT_EQ(next, packets);
  EXPECT_EQ(busiest, NET_MAX_PACKETS_PER_STEP);
  // Everything handed on: nothing is left to read.
  Network_Process();
  EXPECT_TRUE(Deliver().empty());
  EXPECT_FALSE(g_SocketTable[index].socket->HasBacklog());
}

TEST_F(NetworkBurst, AServersClientIsDisconnectedOnlyAfterItsWholeBurst) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw server" : "server with the handshake");
    int32_t port = 0;
    const int32_t server = Server(NET_KIND_TCP, 1, raw, &port);
    const int32_t fd = Net_Socket(false);
    m_fds.push_back(fd);
    NetAddress to;
    Net_ParseDotted("127.0.0.1", &to.address);
    to.port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(Net_Connect(fd, to), 0);
    if (!raw) {
      // The greeting, our answer, and the confirmation before any packet.
      auto await = [&](int32_t bytes) {
        for (int i = 0; i < 500 && Net_BytesAvailable(fd) < bytes; ++i) {
          Network_Process();
          usleep(2000);
        }
        std::string got(static_cast<size_t>(bytes), '\0');
        return Net_Recv(fd, got.data(), bytes, 0) == bytes;
      };
      ASSERT_TRUE(await(NET_GREETING_SIZE));
      const uint32_t answer[4] = {NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16, 0};
      SendAll(fd, std::string(reinterpret_cast<const char*>(answer), 16));
      ASSERT_TRUE(await(12));
    }
    const int32_t packets = 2 * NET_MAX_PACKETS_PER_STEP + 3;
    Sender sender(fd, packets, true);
    std::vector<std::string> types;
    int32_t next = 0;
    for (int32_t step = 0; step < 20000 && (types.empty() || types.back() != "2"); ++step) {
      Network_Process();
      const std::vector<NetEvent> events = Deliver();
      int32_t data = 0;
      for (const NetEvent& e : events) {
        if (types.empty() || types.back() != Type(e)) types.push_back(Type(e));
        if (Type(e) != "3") continue;
        ++data;
        ASSERT_EQ(Sequence(e.bytes), next);
        ++next;
      }
      ASSERT_LE(data, NET_MAX_PACKETS_PER_STEP);
      if (events.empty()) usleep(1000);
    }
    sender.Join();
    EXPECT_EQ(next, packets);
    // Connected, every packet, then the disconnect.
    EXPECT_EQ(types, (std::vector<std::string>{"1", "3", "2"}));
    Do("network_destroy", {R(server)});
  }
}

}  // namespace
