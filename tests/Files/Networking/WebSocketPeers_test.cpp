// WebSocket sockets and servers talking to each other in this process, and
// to a real WebSocket peer (the system's python3 with its websockets
// package, started by the test on a free port).
#include <cstdio>
#include <string>

#include "NetBuiltins.h"
#include "support/CaptureConsole.h"

namespace {

using WebSocketPeers = NetworkBuiltins;

// Runs twice over real loopback connections: once with the engine's own handshake on top of the
// WebSocket upgrade, once raw with the upgrade alone. Both ends live in this process, so the
// connect call itself has to get the server side to answer.
TEST_F(WebSocketPeers, BlockingConnectUpgradesThenRunsTheHandshake) {
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "with handshake");
    int32_t port = 0;
    const int32_t server = Server(NET_KIND_WEBSOCKET, 4, raw, &port);
    const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_WEBSOCKET)}));
    CaptureConsole console(&g_ReleaseConsole);
    EXPECT_EQ(Num(raw ? "network_connect_raw" : "network_connect", {R(client), S("127.0.0.1"), R(port)}), 0.0)
        << console.text;
    EXPECT_NE(console.text.find("synchronous WebSocket handshake completed"), std::string::npos) << console.text;
    // With the handshake the connect event is already queued when the call returns, so delivering
    // is enough. A raw connect still needs steps before the server reports its new socket.
    auto events = raw ? StepUntilEvents() : Deliver();
    ASSERT_EQ(events.size(), 1u) << console.text;
    EXPECT_EQ(Type(events[0]), "1");
    const int32_t accepted = std::stoi(events[0].keys["socket"]);

    const char* send = raw ? "network_send_raw" : "network_send_packet";
    // The send returns the bytes put on the wire, frame header included, so the result is above
    // the 9 payload bytes in both modes.
    EXPECT_GT(Num(send, {R(client), R(Buffer("to server")), R(9)}), 9.0);
    events = StepUntilEvents();
    ASSERT_EQ(events.size(), 1u);
    // Data events name the receiving end's own socket: the accepted one here, the client further
    // down.
    EXPECT_EQ(events[0].keys["id"], std::to_string(accepted));
    EXPECT_EQ(events[0].bytes, "to server");
    EXPECT_GT(Num(send, {R(accepted), R(Buffer("to client")), R(9)}), 9.0);
    events = StepUntilEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].keys["id"], std::to_string(client));
    EXPECT_EQ(events[0].bytes, "to client");
    Do("network_destroy", {R(client)});
    Do("network_destroy", {R(server)});
  }
}

TEST_F(WebSocketPeers, NonBlockingConnectRunsTheStateMachine) {
  int32_t port = 0;
  Server(NET_KIND_WEBSOCKET, 4, false, &port);
  Num("network_set_config", {R(1), R(1)});
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_WEBSOCKET)}));
  CaptureConsole console(&g_ReleaseConsole);
  // The async call answers with the socket id at once, where the blocking connect answers 0. The
  // outcome comes later as an event of type 4.
  EXPECT_EQ(Num("network_connect_async", {R(client), S("127.0.0.1"), R(port)}), client);
  Deliver();
  int32_t finished = -1;
  // Sleeps 2 ms a round, so it gives up after roughly 0.6 seconds. A failed connect also ends the
  // loop, with 0, while a timeout leaves -1.
  for (int i = 0; i < 300 && finished < 0; ++i) {
    Network_Process();
    for (const NetEvent& e : Deliver())
      if (Type(e) == "4") finished = std::stoi(e.keys.at("succeeded"));
    usleep(2000);
  }
  EXPECT_EQ(finished, 1) << console.text;
  EXPECT_NE(console.text.find("WebSocket handshake completed."), std::string::npos);
  // The search is case-sensitive: the capital H keeps this from matching the WebSocket line
  // checked above, so two separate messages must have been logged.
  EXPECT_NE(console.text.find("Handshake completed."), std::string::npos);
}

TEST_F(WebSocketPeers, AnUpgradeWithoutItsKeyIsDropped) {
  int32_t port = 0;
  Server(NET_KIND_WEBSOCKET, 4, true, &port);
  // A plain TCP socket stands in for the client, because an engine client would send a complete
  // upgrade request.
  const int32_t fd = Net_Socket(false);
  m_fds.push_back(fd);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(Net_Connect(fd, to), 0);
  SendAll(fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
  CaptureConsole console(&g_ReleaseConsole);
  for (int i = 0; i < 100 && console.text.find("WS handshake failed") == std::string::npos; ++i) {
    Network_Process();
    usleep(2000);
  }
  EXPECT_NE(console.text.find("WS handshake failed ('Sec-WebSocket-Key' was not sent)"), std::string::npos)
      << console.text;
  EXPECT_TRUE(Deliver().empty());
  // Counts the table slots in use. The one left is the listening server, so the slot taken for the
  // refused connection has been given back.
  int32_t used = 0;
  for (const SocketEntry& e : g_SocketTable) used += e.inUse;
  EXPECT_EQ(used, 1);
}

// The system python with the websockets package, or "" when missing.
std::string Python() {
  const char* python = "/usr/bin/python3";
  const std::string probe = std::string(python) + " -c 'import websockets' 2>/dev/null";
  // The shell returns 0 only when the import worked; a missing interpreter and a missing package
  // both give another status and so an empty path.
  return std::system(probe.c_str()) == 0 ? python : "";
}

// An echo server for one message: prints its port, echoes, then exits.
constexpr char kEchoServer[] = R"PY(
import asyncio, os, sys, websockets
async def echo(ws, path=None):
    msg = await ws.recv()
    await ws.send(msg)
    await asyncio.sleep(0.3)
    os._exit(0)
async def main():
    server = await websockets.serve(echo, "127.0.0.1", 0, compression=None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(10)
    os._exit(3)
asyncio.run(main())
)PY";

// A client: sends one binary message, prints the hex of the answer.
constexpr char kClient[] = R"PY(
import asyncio, os, sys, websockets
async def main():
    async with websockets.connect("ws://127.0.0.1:" + sys.argv[1], compression=None, open_timeout=5) as ws:
        await ws.send(bytes(range(200)))
        answer = await asyncio.wait_for(ws.recv(), 5)
        print(answer.hex(), flush=True)
        os._exit(0)
asyncio.run(main())
)PY";

std::string WriteScript(const char* name, const char* text) {
  // The name is appended without a separator, so the temp directory has to end with one. An older
  // script of the same name is overwritten.
  const std::string path = std::string(testing::TempDir()) + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text, f);
  std::fclose(f);
  return path;
}

TEST_F(WebSocketPeers, MessagesRoundTripWithARealServer) {
  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3 with websockets is not installed";
  const std::string script = WriteScript("tessaro_ws_echo.py", kEchoServer);
  FILE* peer = popen((python + " " + script).c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[64] = {};
  // Blocks until the script prints its port, which it does once it is listening, so the connect
  // below can't come too early.
  ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
  const int32_t port = std::atoi(line);
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_WEBSOCKET)}));
  CaptureConsole console(&g_ReleaseConsole);
  // Raw, because the Python peer speaks WebSocket but knows nothing of the engine's handshake.
  EXPECT_EQ(Num("network_connect_raw", {R(client), S("127.0.0.1"), R(port)}), 0.0) << console.text;
  const std::string message(70000, 'm');  // a frame with the 64-bit length
  // 70000 payload bytes and a 14-byte header: 2 fixed bytes, 8 of length and the 4-byte mask key a
  // client sends.
  EXPECT_EQ(Num("network_send_raw", {R(client), R(Buffer(message)), R(70000)}), 70014.0);
  auto events = StepUntilEvents(400);
  ASSERT_EQ(events.size(), 1u) << console.text;
  EXPECT_EQ(events[0].bytes, message);
  // The script exits with 0 after echoing and with 3 if no message came within 10 seconds, so this
  // also checks how the peer ended.
  EXPECT_EQ(pclose(peer), 0);
}

TEST_F(WebSocketPeers, MessagesRoundTripWithARealClient) {
  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3 with websockets is not installed";
  int32_t port = 0;
  Server(NET_KIND_WEBSOCKET, 4, true, &port);
  const std::string script = WriteScript("tessaro_ws_client.py", kClient);
  // The script runs beside the test: its upgrade and message are answered by the Network_Process
  // calls in the loop below.
  FILE* peer = popen((python + " " + script + " " + std::to_string(port)).c_str(), "r");
  ASSERT_NE(peer, nullptr);
  CaptureConsole console(&g_ReleaseConsole);
  int32_t accepted = -1;
  std::string received;
  for (int i = 0; i < 1000 && received.empty(); ++i) {
    Network_Process();
    for (const NetEvent& e : Deliver()) {
      if (Type(e) == "1") accepted = std::stoi(e.keys.at("socket"));
      if (Type(e) == "3") received = e.bytes;
    }
    usleep(5000);
  }
  ASSERT_GE(accepted, 0) << console.text;
  ASSERT_EQ(received.size(), 200u) << console.text;
  // The cast matters from 128 up, where a signed char would compare as negative.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(static_cast<uint8_t>(received[i]), i);
  // Answering in reverse order makes sure the client prints what the server sent and not its own
  // message.
  std::string reversed(received.rbegin(), received.rend());
  // 200 is past the 125 of the short form, so the header is 2 bytes plus a 2-byte length. A server
  // sends no mask key, hence 204.
  EXPECT_EQ(Num("network_send_raw", {R(accepted), R(Buffer(reversed)), R(200)}), 204.0);
  char answer[512] = {};
  ASSERT_NE(std::fgets(answer, sizeof answer, peer), nullptr);
  std::string expected;
  char hex[3];
  for (int i = 199; i >= 0; --i) {
    std::snprintf(hex, sizeof hex, "%02x", i);
    expected += hex;
  }
  // Python's print ends the 400 hex digits with a newline and fgets keeps it.
  EXPECT_EQ(std::string(answer), expected + "\n");
  EXPECT_EQ(pclose(peer), 0);
}

}  // namespace
