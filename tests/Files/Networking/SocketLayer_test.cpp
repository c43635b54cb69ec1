// The socket layer: resolution, error texts, server sockets, binding,
// blocking and non-blocking connects over loopback.
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "NetFixture.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"

namespace {

// Exercises name resolution, error reporting and the life of a qbSocket against real loopback
// sockets. A fake resolver takes the place of the system's and notes the host it was asked for in
// s_resolved, so a test can tell which names reached it. Failures are checked both by return value
// and by the text caught from the release console. The base fixture's TearDown removes the
// resolver and resets the global connect settings.
std::string s_resolved;
int32_t FakeResolver(const char* host, uint32_t* address) {
  s_resolved = host;
  if (std::string(host) == "nowhere.invalid") return -2;
  Net_ParseDotted("127.0.0.9", address);
  return 0;
}

using SocketLayer = NetFixture;

TEST_F(SocketLayer, LocalhostIsLoopbackOnlyInLowerCaseAndDottedTextSkipsTheResolver) {
  Net_SetResolver(&FakeResolver);
  struct Case {
    const char* host;
    const char* text;
    const char* resolverSaw;
  } cases[] = {
      {"localhost", "127.0.0.1", ""},
      {"LocalHost", "127.0.0.9", "LocalHost"},
      {"100.200.150.250", "100.200.150.250", ""},
      {"game.example", "127.0.0.9", "game.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // Cleared for each case, since an empty string afterwards is the proof that the resolver was
    // not called.
    s_resolved.clear();
    char* text = Network_ResolveToText(c.host);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(s_resolved, c.resolverSaw);
    // The caller owns the returned text and has to free it.
    MEM_FREE(text);
  }
  // Reset first, so that the -2 below can only come from this lookup.
  g_NetworkLastResult = 0;
  EXPECT_EQ(Network_ResolveToText("nowhere.invalid"), nullptr);
  EXPECT_EQ(g_NetworkLastResult, -2);
}

TEST_F(SocketLayer, ErrorTextsOfTheTableAndNothingForOtherCodes) {
  EXPECT_EQ(Net_ErrorFromErrno(ECONNREFUSED), NET_ECONNREFUSED);
  EXPECT_EQ(Net_ErrorFromErrno(EWOULDBLOCK), NET_EWOULDBLOCK);
  // A connect in progress and an operation that would block share one code, so callers need a
  // single check for both.
  EXPECT_EQ(Net_ErrorFromErrno(EINPROGRESS), NET_EWOULDBLOCK);
  EXPECT_EQ(Net_ErrorFromErrno(ETIMEDOUT), NET_ETIMEDOUT);
  CaptureConsole log(&g_ReleaseConsole);
  Net_SetLastError(10061);
  Network_ErrorText();
  Net_SetLastError(10043);
  Network_ErrorText();
  Net_SetLastError(NET_EADDRINUSE);
  Network_ErrorText();
  // Three codes are reported but only two lines appear: the third has no text and prints nothing.
  EXPECT_EQ(log.text,
            "Error (WSAECONNREFUSED): Connection refused.\n"
            "Error (WSAEPROTONOSUPPORT): protocol not suppported\n");
}

TEST_F(SocketLayer, ServerSocketsOpenOnlyForStreamAndDatagramKinds) {
  for (int32_t kind : {3, 4, 5, 2}) {
    qbSocket s(kind);
    EXPECT_EQ(s.OpenServerSocket(), -1) << kind;
    EXPECT_EQ(s.m_socket, NET_INVALID);
  }
  for (int32_t kind : {0, 1, 6}) {
    qbSocket s(kind);
    EXPECT_EQ(s.OpenServerSocket(), 0) << kind;
    EXPECT_NE(s.m_socket, NET_INVALID);
    // Server sockets are non-blocking even though the fixture has set g_NetworkNonBlocking to
    // false.
    EXPECT_NE(fcntl(s.m_socket, F_GETFL) & O_NONBLOCK, 0);
  }
}

TEST_F(SocketLayer, BindingAPortInUseRetriesOnceWithReuse) {
  int32_t port = 0;
  // The other socket is listening, and on Linux SO_REUSEADDR does not allow a bind to a port in
  // that state. The retry therefore fails too, and all three messages appear.
  RawSocket(false, &port, true);
  qbSocket s(NET_KIND_TCP);
  s.CreateSocket();
  NetAddress at;
  Net_ParseDotted("127.0.0.1", &at.address);
  at.port = htons(static_cast<uint16_t>(port));
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_NE(s.Bind(at), 0);
  EXPECT_NE(log.text.find("Can't bind port\n"), std::string::npos);
  EXPECT_NE(log.text.find("Setting SO_REUSEADDR and retrying..."), std::string::npos);
  EXPECT_NE(log.text.find("Can't bind port even with SO_REUSEADDR\n"), std::string::npos);
}

TEST_F(SocketLayer, FailedBlockingConnectIsAFailureAndTheNextConnectMakesANewSocket) {
  // A port that nobody listens on: bound, then closed again.
  int32_t closedPort = 0;
  const int32_t fd = RawSocket(false, &closedPort);
  Net_Close(fd);
  // Takes out the descriptor RawSocket has just added. Otherwise TearDown would close the number a
  // second time, when it may already belong to another socket.
  m_fds.pop_back();
  qbSocket s(NET_KIND_TCP);
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_EQ(s.ConnectWrap("127.0.0.1", closedPort), -1);
  // A failed connect gives up the OS socket but keeps the address and port it was asked for.
  EXPECT_EQ(s.m_socket, NET_INVALID);
  EXPECT_STREQ(s.m_address, "127.0.0.1");
  EXPECT_EQ(s.m_port, closedPort);
  // The refusal arrives while the connect waits: reported, never taken for
  // a connection.
  EXPECT_EQ(log.text, "Error (WSAECONNREFUSED): Connection refused.\n");

  int32_t port = 0;
  RawSocket(false, &port, true);
  EXPECT_EQ(s.ConnectWrap("localhost", port), 0);
  ASSERT_NE(s.m_socket, NET_INVALID);
  // A blocking connect leaves the socket blocking.
  EXPECT_EQ(fcntl(s.m_socket, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SocketLayer, NonBlockingConnectLeavesTheSocketConnectingAndNonBlocking) {
  g_NetworkNonBlocking = true;
  int32_t port = 0;
  RawSocket(false, &port, true);
  qbSocket s(NET_KIND_TCP);
  // Zero means here that the connect was started, not that it is complete; m_connecting tells the
  // difference.
  EXPECT_EQ(s.ConnectWrap("127.0.0.1", port), 0);
  EXPECT_TRUE(s.m_connecting);
  EXPECT_NE(s.m_connectStart, 0);
  EXPECT_NE(fcntl(s.m_socket, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SocketLayer, UnresolvedHostsSendNothing) {
  Net_SetResolver(&FakeResolver);
  qbSocket s(NET_KIND_UDP);
  // With an OS socket in place, the failure comes from the lookup and not from a missing socket.
  s.CreateSocket();
  EXPECT_EQ(s.SendToHost("nowhere.invalid", 9, "x", 1), -1);
  EXPECT_EQ(s.ConnectWrap("nowhere.invalid", 9), -1);
}

TEST_F(SocketLayer, DatagramsCarryTheSendersAddressAndPort) {
  int32_t receiverPort = 0;
  const int32_t receiver = RawSocket(true, &receiverPort);
  qbSocket s(NET_KIND_UDP);
  s.CreateSocket();
  // SendToHost gives 0 on success, whereas the Net_ calls and RecvFrom below give the number of
  // bytes.
  EXPECT_EQ(s.SendToHost("127.0.0.1", receiverPort, "ping", 4), 0);
  ASSERT_TRUE(Readable(receiver));
  // The zero fill ends the four received bytes, so they can be compared as a string.
  char got[8] = {};
  NetAddress from;
  EXPECT_EQ(Net_RecvFrom(receiver, got, sizeof got, 0, &from), 4);
  EXPECT_STREQ(got, "ping");
  // The answer goes back to the sender's port.
  EXPECT_EQ(Net_SendTo(receiver, "pong", 4, 0, from), 4);
  ASSERT_TRUE(Readable(s.m_socket));
  char host[64];
  int32_t port = 0;
  EXPECT_EQ(s.RecvFrom(got, sizeof got, 0, host, sizeof host, &port), 4);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, receiverPort);
}

TEST_F(SocketLayer, TimeoutsAndHardCloseApplyToTheOsSocket) {
  qbSocket s(NET_KIND_TCP);
  s.CreateSocket();
  // The receive timeout comes first, then the send timeout.
  EXPECT_EQ(s.SetTimeouts(250, 500), 0);
  EXPECT_EQ(s.m_receiveTimeout, 250u);
  EXPECT_EQ(s.m_sendTimeout, 500u);
  EXPECT_EQ(s.SetHardClose(), 0);
  // Once the socket is closed there is nothing to set the option on, so the same call now fails
  // and logs it.
  s.CloseSocket();
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_NE(s.SetHardClose(), 0);
  EXPECT_NE(log.text.find("Could not set socket option\n"), std::string::npos);
}

}  // namespace
