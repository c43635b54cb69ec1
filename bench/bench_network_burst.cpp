// A burst of packets from one client at a server made as network_create_server
// makes it (the engine handshake, then packets of 100 bytes behind the
// 12-byte engine header), received by a game that runs its frames at a room
// speed of 60: each frame is the network step and the asynchronous phase
// (with or without an object that has a networking event), then a sleep to
// the frame's end. The client sends the whole burst as fast as loopback takes
// it, from a thread of its own.
//
// Beside it, a plain socket program receives the same burst at the same pace:
// poll, read what waits, split it by the header, copy each payload into a
// block of its own, hand it on and free it.
//
// Counters: the frames per second the game kept while the burst came (60 is
// the room speed), the longest frame's work, the process CPU time per packet
// (both sides; the client's thread counts for both), ours / plain, and
// whether every packet arrived once and in order on each side.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Net/NetSocket.h"
#include "bench/BenchRoom.h"
#include "bench/PeerReference.h"

namespace {

constexpr int kPayload = 100;
constexpr double kRoomSpeed = 60;

// What the receiving side saw.
struct Received {
  int64_t packets = 0;
  int64_t outOfOrder = 0;
  void See(const uint8_t* payload, int32_t size) {
    uint32_t sequence = 0;
    if (size == kPayload) std::memcpy(&sequence, payload, 4);
    if (size != kPayload || sequence != static_cast<uint32_t>(packets)) ++outOfOrder;
    ++packets;
  }
};
Received g_received;

// The networking event: the packet's buffer, from the event's map.
void OnNetworking(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  const DsMapEntry* type = map ? map->FindText("type") : nullptr;
  const DsMapEntry* buffer = map ? map->FindText("buffer") : nullptr;
  if (!type || !buffer || RValue_ToReal(&type->value) != static_cast<double>(NETWORK_EVENT_DATA)) return;
  IBuffer* b = Buffer_Get(static_cast<int32_t>(RValue_ToReal(&buffer->value)));
  if (b) g_received.See(b->m_pData, b->m_Size);
}

CompiledEventEntry g_events[] = {{"tsl_Object_listener_Other_68", &OnNetworking, nullptr}, {nullptr, nullptr, nullptr}};
CompiledGameDescriptor g_game;

// The whole burst: packet i carries i in its first four bytes.
std::string Burst(int32_t packets) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(packets) * (kPayload + 12));
  for (int32_t i = 0; i < packets; ++i) {
    const uint32_t header[3] = {NET_PACKET_TAG, NET_PACKET_HEADER, kPayload};
    uint8_t payload[kPayload] = {};
    std::memcpy(payload, &i, 4);
    bytes.append(reinterpret_cast<const char*>(header), 12);
    bytes.append(reinterpret_cast<const char*>(payload), kPayload);
  }
  return bytes;
}

bool SendAll(int fd, const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::send(fd, data + at, std::min<size_t>(size - at, 65536), MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, size_t size) {
  std::vector<char> into(size);
  for (size_t at = 0; at < size;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    const ssize_t n = ::recv(fd, into.data() + at, size - at, 0);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

int ConnectTo(int port) {
  const int fd = Net_Socket(false);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(port));
  if (Net_Connect(fd, to) != 0) {
    Net_Close(fd);
    return -1;
  }
  return fd;
}

// The figures of one run of a side.
struct Run {
  double seconds = 0;  // from the first frame to the last packet
  double frameRate = 0;
  double longestFrameMs = 0;
  double cpuMs = 0;
};

// Frames at the room speed until `done` or 120 s: `frame` does one frame's work.
template <typename Frame, typename Done>
Run Frames(Frame frame, Done done) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration<double>(1.0 / kRoomSpeed);
  const auto start = Clock::now();
  const double cpu = peer::ProcessCpuMs();
  auto next = start;
  int64_t frames = 0;
  Run r;
  while (!done() && Clock::now() - start < std::chrono::seconds(120)) {
    const auto began = Clock::now();
    frame();
    ++frames;
    r.longestFrameMs = std::max(r.longestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    next += std::chrono::duration_cast<Clock::duration>(period);
    if (next > Clock::now()) std::this_thread::sleep_until(next);
    else next = Clock::now();  // a late frame starts the count afresh, as the game's pacing does
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.frameRate = static_cast<double>(frames) / r.seconds;
  r.cpuMs = peer::ProcessCpuMs() - cpu;
  return r;
}

// True while the server holds a client.
bool ServerHasClient() {
  for (const SocketEntry& e : g_SocketTable)
    if (e.inUse && e.serverClient) return true;
  return false;
}

// Ours: the server, one client that answers the handshake, sends the burst
// and leaves; the run ends when the server has let the client go, which it
// does once every byte the client sent has been handed on.
Run Ours(bool withEvent, const std::string& burst) {
  g_game = CompiledGameDescriptor{};
  g_game.eventCount = 1;
  g_game.events = g_events;
  CompiledGame_Attach(&g_game);
  CObject* listener = BenchRoom_OneObject("listener");
  if (withEvent) listener->AddEvent(EVENT_OTHER, NETWORK_ASYNC_SUBTYPE, new CEvent(0, 0));
  Object_LinkParents();
  Object_RebuildEventLists();
  CRoom* room = BenchRoom_Open();
  room->CreateInstance(0, 0, 0);
  g_received = Received{};
  const int32_t server = Network_CreateServer(NET_KIND_TCP, 0, 4, false);
  const int port = server >= 0 ? g_SocketTable[server].server->m_listen->m_port : 0;
  const int fd = server >= 0 ? ConnectTo(port) : -1;
  std::atomic<bool> answered{false};
  std::thread client([&] {
    if (fd < 0 || !RecvAll(fd, NET_GREETING_SIZE)) return;
    const uint32_t answer[4] = {NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16, 0};
    if (!SendAll(fd, reinterpret_cast<const char*>(answer), 16) || !RecvAll(fd, 12)) return;
    answered = true;
    SendAll(fd, burst.data(), burst.size());
    ::shutdown(fd, SHUT_WR);
  });
  // The handshake, outside the figures.
  for (int i = 0; i < 5000 && !answered; ++i) {
    Network_Process();
    Run_HttpRequests();
    usleep(1000);
  }
  const Run r = Frames(
      [] {
        Network_Process();
        Run_HttpRequests();
      },
      [] { return !ServerHasClient(); });
  client.join();
  if (fd >= 0) Net_Close(fd);
  Network_FreeAll();
  Async_FreeAll();
  DS_FreeAll();
  Buffer_FreeAll();
  BenchRoom_Close(room);
  Object_FreeEventLists();
  CompiledGame_Detach();
  return r;
}

// The plain program: a listening socket, one client, the burst read at the
// same pace, every packet copied out and handed on.
Run Plain(const std::string& burst) {
  g_received = Received{};
  const int listener = Net_Socket(false);
  NetAddress at;
  Net_ParseDotted("127.0.0.1", &at.address);
  Net_Bind(listener, at);
  Net_Listen(listener, 4);
  NetAddress local;
  Net_LocalAddress(listener, &local);
  const int fd = ConnectTo(ntohs(local.port));
  const int accepted = Net_Accept(listener, nullptr);
  std::thread client([&] {
    SendAll(fd, burst.data(), burst.size());
    ::shutdown(fd, SHUT_WR);
  });
  std::vector<uint8_t> stream;
  size_t used = 0;
  bool open = accepted >= 0;
  const Run r = Frames(
      [&] {
        pollfd p{accepted, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return;
        int waiting = Net_BytesAvailable(accepted);
        if (waiting <= 0) waiting = 1;  // a close reads as nothing waiting
        if (stream.size() < used + static_cast<size_t>(waiting)) stream.resize(used + static_cast<size_t>(waiting));
        const ssize_t n = ::recv(accepted, stream.data() + used, static_cast<size_t>(waiting), 0);
        if (n <= 0) {
          open = false;
          return;
        }
        used += static_cast<size_t>(n);
        size_t at = 0;
        while (used - at >= 12) {
          uint32_t length = 0;
          std::memcpy(&length, stream.data() + at + 8, 4);
          if (used - at < 12 + length) break;
          auto* copy = static_cast<uint8_t*>(std::malloc(length ? length : 1));
          std::memcpy(copy, stream.data() + at + 12, length);
          g_received.See(copy, static_cast<int32_t>(length));
          std::free(copy);
          at += 12 + length;
        }
        std::memmove(stream.data(), stream.data() + at, used - at);
        used -= at;
      },
      [&] { return !open; });
  client.join();
  Net_Close(fd);
  Net_Close(accepted);
  Net_Close(listener);
  return r;
}

// range(0): packets in the burst; range(1): 1 with a networking event, 0 without.
void BM_NetworkBurst(benchmark::State& state) {
  const int32_t packets = static_cast<int32_t>(state.range(0));
  const bool withEvent = state.range(1) != 0;
  const std::string burst = Burst(packets);
  std::vector<double> ours, plain, rate, longest;
  bool oursWhole = true, plainWhole = true;
  for (auto _ : state) {
    const Run o = Ours(withEvent, burst);
    if (withEvent) oursWhole = oursWhole && g_received.packets == packets && g_received.outOfOrder == 0;
    const Run p = Plain(burst);
    plainWhole = plainWhole && g_received.packets == packets && g_received.outOfOrder == 0;
    ours.push_back(o.cpuMs);
    plain.push_back(p.cpuMs);
    rate.push_back(o.frameRate);
    longest.push_back(o.longestFrameMs);
    state.SetIterationTime(o.seconds);
  }
  const double oursCpu = peer::Median(ours), plainCpu = peer::Median(plain);
  state.counters["frames_per_second"] = peer::Median(rate);
  state.counters["longest_frame_ms"] = peer::Median(longest);
  state.counters["cpu_us_per_packet"] = oursCpu * 1000.0 / packets;
  state.counters["plain_cpu_us_per_packet"] = plainCpu * 1000.0 / packets;
  state.counters["x_plain_cpu"] = plainCpu > 0 ? oursCpu / plainCpu : 0;
  // Every packet once and in order (ours is counted only with the event).
  state.counters["in_order"] = oursWhole ? 1 : 0;
  state.counters["plain_in_order"] = plainWhole ? 1 : 0;
}
BENCHMARK(BM_NetworkBurst)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
