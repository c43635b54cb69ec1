// The network_* built-ins over loopback in this process: servers with and
// without the engine handshake, blocking and non-blocking connects, the
// socket table's limits and the argument checks.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "NetBuiltins.h"
#include "support/CaptureConsole.h"

namespace {

// Both ends live in this one thread, so the connect call must run the server's half of the
// handshake itself. The connect event is already there at the first Deliver, with no
// Network_Process called by the test in between.
TEST_F(NetworkBuiltins, BlockingConnectToAServerOfThisProcess) {
  int32_t port = 0;
  const int32_t server = Server(NET_KIND_TCP, 1, false, &port);
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_TCP)}));
  CaptureConsole console(&g_ReleaseConsole);
  EXPECT_EQ(Num("network_connect", {R(client), S("127.0.0.1"), R(port)}), 0.0) << console.text;
  auto events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "1");
  EXPECT_EQ(events[0].keys["id"], std::to_string(server));
  // Copied out because events is reassigned below. This is the table index of the server's entry
  // for the client, and it is used to the end of the test to address and check that entry.
  const std::string accepted = events[0].keys["socket"];
  EXPECT_EQ(events[0].keys["port"], std::to_string(port));
  EXPECT_EQ(events[0].keys["ip"], "127.0.0.1");

  // A packet from the client reaches the server's client entry, and back.
  EXPECT_EQ(Num("network_send_packet", {R(client), R(Buffer("hello")), R(5)}), 17.0);
  events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "3");
  EXPECT_EQ(events[0].keys["id"], accepted);
  EXPECT_EQ(events[0].bytes, "hello");
  // The buffer holds 5 bytes, so a request for 99 sends 5, and with the 12-byte engine header the
  // call returns 17, the same as the first send.
  EXPECT_EQ(Num("network_send_packet", {R(std::stod(accepted)), R(Buffer("back!")), R(99)}), 17.0);  // size clipped
  events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].keys["id"], std::to_string(client));
  EXPECT_EQ(events[0].bytes, "back!");

  // With a maximum of 1 the next client is told "TQ:BYE" and closed.
  int32_t fd = Net_Socket(false);
  m_fds.push_back(fd);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(Net_Connect(fd, to), 0);
  // The server accepts and refuses only inside a step, so the wait has to drive Network_Process.
  // It ends once the 6 bytes of "TQ:BYE" are there, or after 100 rounds of 2 ms.
  for (int i = 0; i < 100 && Net_BytesAvailable(fd) < 6; ++i) {
    Network_Process();
    usleep(2000);
  }
  // Zeroed and two bytes longer than the message, so that the 6 received bytes are followed by a
  // terminator when a std::string is built from the array.
  char bye[8] = {};
  EXPECT_EQ(Net_Recv(fd, bye, sizeof bye, 0), 6);
  EXPECT_EQ(std::string(bye), "TQ:BYE");
  EXPECT_NE(console.text.find("Client Refused: 127.0.0.1"), std::string::npos);
  // A refused client leaves no trace for scripts: neither a connect nor a disconnect event is
  // posted.
  EXPECT_TRUE(Deliver().empty());

  // The first client leaves: a disconnect event for the server.
  Do("network_destroy", {R(client)});
  // Destroying the client closes only its own end. The server learns of it when a later step reads
  // its entry, so steps are needed before the event appears.
  events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "2");
  EXPECT_EQ(events[0].keys["socket"], accepted);
  EXPECT_FALSE(g_SocketTable[std::stoi(accepted)].inUse);
}

// The peer here is a bare descriptor without a table entry, which lets the test send handshake
// bytes that the built-ins would not produce.
TEST_F(NetworkBuiltins, AWrongAnswerIsRefusedWithoutAnEvent) {
  int32_t port = 0;
  Server(NET_KIND_TCP, 4, false, &port);
  const int32_t fd = Net_Socket(false);
  m_fds.push_back(fd);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(Net_Connect(fd, to), 0);
  // The greeting is 18 bytes and is sent from the server's step, so the loop steps until all of it
  // can be read in one call.
  for (int i = 0; i < 100 && Net_BytesAvailable(fd) < 18; ++i) {
    Network_Process();
    usleep(2000);
  }
  char greeting[18];
  ASSERT_EQ(Net_Recv(fd, greeting, 18, 0), 18);
  EXPECT_EQ(std::memcmp(greeting, NET_GREETING, 18), 0);
  int32_t used = 0;
  // Each inUse adds 0 or 1. Two entries are taken: the server and the client it has accepted but
  // not yet admitted. The bare descriptor does not count.
  for (const SocketEntry& e : g_SocketTable) used += e.inUse;
  EXPECT_EQ(used, 2);
  CaptureConsole console(&g_ReleaseConsole);
  // A correct answer is also four words ending in 16 and 0, so this one has the right size and
  // tail and only its first two words are wrong.
  const uint32_t wrong[4] = {1, 2, 16, 0};
  SendAll(fd, std::string(reinterpret_cast<const char*>(wrong), 16));
  // The refusal shows first as console text, so that is what the loop waits for. The capture
  // starts after the greeting, which lets the comparison below be exact.
  for (int i = 0; i < 100 && console.text.empty(); ++i) {
    Network_Process();
    usleep(2000);
  }
  EXPECT_EQ(console.text, "ERROR: login failed\n");
  EXPECT_TRUE(Deliver().empty());
  used = 0;
  for (const SocketEntry& e : g_SocketTable) used += e.inUse;
  // Only the server is left: the entry of the refused client was freed, so failed logins do not
  // use up the table.
  EXPECT_EQ(used, 1);
}

TEST_F(NetworkBuiltins, RawServerPostsOnAcceptAndDestroyFreesItsClients) {
  int32_t port = 0;
  const int32_t server = Server(NET_KIND_TCP, 4, true, &port);
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_TCP)}));
  // A raw connect has no greeting to wait for, so it returns before the server has accepted. The
  // connect event comes from a later step, hence StepUntilEvents and not a plain Deliver.
  EXPECT_EQ(Num("network_connect_raw", {R(client), S("localhost"), R(port)}), 0.0);
  auto events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "1");
  const int32_t accepted = std::stoi(events[0].keys["socket"]);
  EXPECT_TRUE(g_SocketTable[accepted].serverClient);
  // Raw bytes are posted as they come.
  EXPECT_EQ(Num("network_send_raw", {R(client), R(Buffer("bare")), R(4)}), 4.0);
  // The raw send returned 4, the payload alone, where a packet of the same bytes would have
  // returned 16 with its header.
  events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "bare");

  // The server, its accepted entry and the connecting client share one table. Destroying the
  // server must free the first two and leave the third, which the script created and still owns.
  Do("network_destroy", {R(server)});
  EXPECT_FALSE(g_SocketTable[server].inUse);
  EXPECT_FALSE(g_SocketTable[accepted].inUse);
  EXPECT_TRUE(g_SocketTable[client].inUse);
  // A further step after the destroy must not post a disconnect for the client that went with its
  // server.
  Network_Process();
  EXPECT_TRUE(Deliver().empty());
}

TEST_F(NetworkBuiltins, DatagramServerPostsEachDatagramWithItsSender) {
  int32_t port = 0;
  const int32_t server = Server(NET_KIND_UDP, 1, true, &port);
  const int32_t sender = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_UDP)}));
  // The return value counts the 12-byte header and the 5 payload bytes, while the event carries
  // the payload alone, although the server was made raw.
  EXPECT_EQ(Num("network_send_udp", {R(sender), S("127.0.0.1"), R(port), R(Buffer("dgram")), R(5)}), 17.0);
  auto events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].keys["id"], std::to_string(server));
  EXPECT_EQ(events[0].keys["ip"], "127.0.0.1");
  EXPECT_NE(events[0].keys["port"], std::to_string(port));  // the sender's port
  EXPECT_EQ(events[0].bytes, "dgram");
}

TEST_F(NetworkBuiltins, NonBlockingConnectPostsTwoEvents) {
  int32_t port = 0;
  Server(NET_KIND_TCP, 4, false, &port);
  // Parameter 1 with value 1 switches connects to non-blocking and has to be set before the
  // connect.
  EXPECT_EQ(Num("network_set_config", {R(1), R(1)}), 0.0);
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_TCP)}));
  CaptureConsole console(&g_ReleaseConsole);
  // The non-blocking call returns the socket's index, not the 0 of a blocking success. It posts a
  // first type 4 event at once, before any step has run.
  EXPECT_EQ(Num("network_connect_async", {R(client), S("127.0.0.1"), R(port)}), client);
  auto events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "4");
  EXPECT_EQ(events[0].keys["succeeded"], "1");
  // The frames finish the connect and the handshake.
  std::vector<NetEvent> seen;
  for (int i = 0; i < 200; ++i) {
    Network_Process();
    for (const NetEvent& e : Deliver()) seen.push_back(e);
    // Cleared flags alone are not enough, since the client can be done while the server's connect
    // event is still to come. Requiring two collected events waits for both sides, which may
    // finish in different steps.
    if (!g_SocketTable[client].socket->m_inHandshake && !g_SocketTable[client].socket->m_connecting && seen.size() >= 2)
      break;
    usleep(2000);
  }
  int32_t connects = 0, finished = 0;
  for (const NetEvent& e : seen) {
    connects += Type(e) == "1";
    if (Type(e) == "4") {
      ++finished;
      EXPECT_EQ(e.keys.at("succeeded"), "1");
    }
  }
  EXPECT_EQ(connects, 1) << console.text;
  // The first type 4 event was taken by the Deliver before the loop, so just the one that reports
  // the finished connect is counted here.
  EXPECT_EQ(finished, 1) << console.text;
  EXPECT_NE(console.text.find("Handshake completed."), std::string::npos);
}

TEST_F(NetworkBuiltins, RefusedNonBlockingConnectFailsAtOnce) {
  int32_t port = 0;
  const int32_t fd = RawSocket(false, &port);  // bound, not listening: refuses
  (void)fd;
  Num("network_set_config", {R(1), R(1)});
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_TCP)}));
  const double rc = Num("network_connect_raw_async", {R(client), S("127.0.0.1"), R(port)});
  // A system may refuse a loopback connect inside the call itself. There is then no pending
  // connect for a step to fail, and nothing to check.
  if (rc < 0) GTEST_SKIP() << "the refusal came with the connect call";
  // Throws away the event posted by the call itself. Otherwise StepUntilEvents could return that
  // one in place of the failure.
  Deliver();
  const auto start = std::chrono::steady_clock::now();
  auto events = StepUntilEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Type(events[0]), "4");
  EXPECT_EQ(events[0].keys["succeeded"], "0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // long before the 50 s timeout
  EXPECT_FALSE(g_SocketTable[client].socket->m_connecting);
}

TEST_F(NetworkBuiltins, BlockingConnectGivesUpAfterTheConfiguredTimeout) {
  // A listener whose queue is full drops further connection attempts.
  int32_t port = 0;
  const int32_t listener = Net_Socket(false);
  m_fds.push_back(listener);
  NetAddress at;
  Net_ParseDotted("127.0.0.1", &at.address);
  ASSERT_EQ(Net_Bind(listener, at), 0);
  ASSERT_EQ(Net_Listen(listener, 0), 0);
  // The bind named no port, so the one the system chose is read back. It is in network byte order:
  // the fillers use it as it is, the built-in needs it converted.
  NetAddress local;
  Net_LocalAddress(listener, &local);
  port = ntohs(local.port);
  for (int i = 0; i < 4; ++i) {
    const int32_t filler = Net_Socket(false);
    m_fds.push_back(filler);
    // The fillers must not block, because those that find the queue full would otherwise hold up
    // the test in their own connect.
    Net_SetNonBlocking(filler, true);
    Net_Connect(filler, NetAddress{at.address, local.port});
  }
  usleep(50000);
  EXPECT_EQ(Num("network_set_config", {R(0), R(2000)}), 0.0);
  const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_TCP)}));
  CaptureConsole console(&g_ReleaseConsole);
  const auto start = std::chrono::steady_clock::now();
  const double rc = Num("network_connect", {R(client), S("127.0.0.1"), R(port)});
  const auto took = std::chrono::steady_clock::now() - start;
  if (rc == 0) GTEST_SKIP() << "this system accepted the connection";
  EXPECT_EQ(rc, -1.0);
  // Parameter 0 was set to 2000 ms. The lower bound leaves 100 ms for timer inaccuracy, the upper
  // 1500 ms for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_NE(console.text.find("Socket timeout connecting\n"), std::string::npos);
}

TEST_F(NetworkBuiltins, TableLimitsAndArgumentChecks) {
  // Expecting i as the result also checks that indices are handed out in order from 0, which needs
  // an empty table at the start.
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) ASSERT_EQ(Num("network_create_socket", {R(NET_KIND_TCP)}), i);
  EXPECT_EQ(Error("network_create_socket", {R(NET_KIND_TCP)}), "Cannot allocate any more sockets");
  EXPECT_EQ(Error("network_create_server", {R(0), R(0), R(4)}), "Cannot allocate anymore sockets");
  Do("network_destroy", {R(17)});
  EXPECT_EQ(Num("network_create_socket", {R(NET_KIND_TCP)}), 17.0);
  // Empties the table again, since with no free entry the creation cases below would not reach a
  // table that has room.
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) FreeSocket(i);

  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  const int32_t udp = static_cast<int32_t>(Num("network_create_socket", {R(NET_KIND_UDP)}));
  // Indices -1 and 1024 lie just outside the table's 0 to 1023, while 500 is inside it but unused;
  // all three give the same error.
  const Case cases[] = {
      {"network_create_socket", {R(2)}, "Error: Bluetooth not yet implemented"},
      {"network_create_server", {R(0), R(0), R(1015)},
       "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", {R(0), R(0), R(0)}, "Maximum number of clients for server cannot be less than 1"},
      {"network_connect", {R(-1), S("127.0.0.1"), R(1)}, "Illegal socket index"},
      {"network_connect", {R(1024), S("127.0.0.1"), R(1)}, "Illegal socket index"},
      {"network_connect_async", {R(500), S("127.0.0.1"), R(1)}, "Illegal socket index"},
      {"network_connect_raw", {R(udp), S("127.0.0.1")}, "Illegal argument count"},
      {"network_send_broadcast", {R(udp), R(1), R(77), R(1)}, "Illegal Buffer ID"},
      {"network_set_config", {R(9), R(0)}, "network_set_config : unknown parameter"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;

  CaptureConsole console(&g_ReleaseConsole);
  // An index outside the table is no script error for network_destroy: it is logged and the call
  // goes on.
  Do("network_destroy", {R(-1)});
  Do("network_destroy", {R(1024)});
  EXPECT_EQ(console.text, "FreeSocket: Specified socket -1 invalid\nFreeSocket: Specified socket 1024 invalid\n");
  // Sending through an unused entry, or with a negative size, returns -1 and does not raise the
  // error that connecting through one does.
  EXPECT_EQ(Num("network_send_packet", {R(900), R(Buffer("x")), R(1)}), -1.0);
  EXPECT_EQ(Num("network_send_raw", {R(udp), R(Buffer("x")), R(-3)}), -1.0);
  EXPECT_EQ(Text("network_resolve", {S("127.0.0.1")}), "127.0.0.1");
  EXPECT_EQ(Num("network_set_timeout", {R(900), R(5), R(5)}), 0.0);
}

}  // namespace
