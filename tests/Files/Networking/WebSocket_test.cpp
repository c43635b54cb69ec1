// WebSocket on kind 6 sockets: the accept value, frames as written, the
// frame reader (fragments, split reads, pings, limits) and the server's
// check of the upgrade request.
#include <string>
#include <vector>

#include "NetFixture.h"
#include "Files/Networking/qbServer.h"
#include "support/CaptureConsole.h"

namespace {

using WebSocket = NetFixture;

// Collects n bytes from a stream that may hand them over in pieces. It stops early when nothing
// arrives for a second, or on a close or error, and returns what it has, so callers check the size
// before indexing.
std::string Read(int32_t fd, int32_t n) {
  std::string out(static_cast<size_t>(n), '\0');
  int32_t got = 0;
  while (got < n && Net_WaitReady(fd, true, false, 1000) == 1) {
    const int32_t r = Net_Recv(fd, out.data() + got, n - got, 0);
    if (r <= 0) break;
    got += r;
  }
  out.resize(static_cast<size_t>(got));
  return out;
}

// A frame as a peer writes it: unmasked unless a key is given.
std::string Frame(uint8_t first, const std::string& payload, const char* key = nullptr, int64_t announced = -1) {
  // A caller can announce a length the payload doesn't have. That lets the limit tests claim a
  // huge frame while sending just its header.
  const uint64_t n = announced < 0 ? payload.size() : static_cast<uint64_t>(announced);
  std::string f(1, static_cast<char>(first));
  const char maskBit = key ? static_cast<char>(0x80) : 0;
  // The three length forms: up to 125 in the second byte itself, up to 65535 as 126 and two bytes,
  // above that as 127 and eight bytes. The top bit of the second byte tells that a mask key
  // follows.
  if (n <= 125) {
    f += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (n <= 65535) {
    f += static_cast<char>(maskBit | 126);
    // Most significant byte first, the cast keeping the low 8 bits: 312 is 0x0138 and goes out as
    // 01 38.
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
  } else {
    f += static_cast<char>(maskBit | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>(n >> (8 * i));
  }
  std::string body = payload;
  if (key) {
    f.append(key, 4);
    // The 4 key bytes repeat over the payload. XOR undoes itself, so the tests unmask with the
    // same expression.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i & 3]);
  }
  return f + body;
}

// A kind 6 table socket connected to a raw peer of ours.
qbSocket* ConnectedWebSocket(NetFixture* f, int32_t* index, int32_t* peer, std::vector<int32_t>* fds) {
  (void)f;
  int32_t port = 0;
  const int32_t listener = Net_Socket(false);
  fds->push_back(listener);
  NetAddress at;
  Net_ParseDotted("127.0.0.1", &at.address);
  Net_Bind(listener, at);
  Net_Listen(listener, 5);
  // No port was set on the address, so the one the system picked is read back here.
  NetAddress local;
  Net_LocalAddress(listener, &local);
  port = ntohs(local.port);
  *index = Socket_Alloc();
  // Builds the table entry by hand: slot index as id, receive buffer, then the pointer in the
  // table. Sends, reads and events can then find the socket by its index.
  auto* s = new qbSocket(NET_KIND_WEBSOCKET);
  s->m_id = *index;
  s->AllocReceiveBuffer(65536);
  g_SocketTable[*index].socket = s;
  // The connect finishes before the accept below, because the system completes it for a listening
  // socket; one thread can thus play both ends. No upgrade is exchanged, so the peer's first bytes
  // are already frames.
  EXPECT_EQ(s->ConnectWrap("127.0.0.1", port), 0);
  *peer = Net_Accept(listener, nullptr);
  fds->push_back(*peer);
  return s;
}

TEST(WebSocketAccept, MatchesTheKnownAnswer) {
  // A SHA-1 digest is 20 bytes, which base64 turns into 28 characters, plus the terminator.
  char accept[29];
  const char* key = "dGhlIHNhbXBsZSBub25jZQ==";
  WebSocket_AcceptValue(key, 24, accept);
  EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketUpgrade, ChecksTheRequestHeaders) {
  const std::string good =
      "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  struct Case {
    std::string request;
    const char* reason;  // null: accepted
  };
  // Several cases have more than one thing wrong and pin which reason wins. The request cut at 40
  // bytes ends in "Upgrade: websoc" and has no Connection, yet the key is reported. The last one
  // also lacks Connection, but the empty Upgrade value is named first. Header names are matched
  // with their case, and bare line feeds are accepted as line ends.
  const Case cases[] = {
      {good, nullptr},
      {"GET / HTTP/1.1\nUpgrade: websocket\nConnection: Upgrade\nSec-WebSocket-Key: k\n", nullptr},
      {"GE", "first packet isn't a HTTP request"},
      {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nconnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Connection' was not sent"},
      {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n", "'Upgrade' was not sent"},
      {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Upgrade' is not 'websocket'"},
      {"GET / HTTP/1.1\r\nConnection: close\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Connection' does not contain 'Upgrade'"},
      // The first part of a request that arrives in two reads.
      {good.substr(0, 40), "'Sec-WebSocket-Key' was not sent"},
      // Headers with nothing after the colon.
      {"GET / HTTP/1.1\r\nUpgrade:\r\nSec-WebSocket-Key:", "'Upgrade' is not 'websocket'"},
  };
  for (const Case& c : cases) {
    const uint8_t* key = nullptr;
    int32_t keyLength = 0;
    const char* reason = WebSocket_CheckUpgrade(reinterpret_cast<const uint8_t*>(c.request.data()),
                                                static_cast<int32_t>(c.request.size()), &key, &keyLength);
    if (c.reason) {
      ASSERT_NE(reason, nullptr) << c.request;
      EXPECT_STREQ(reason, c.reason) << c.request;
    } else {
      // The reason is streamed only when this check fails, and then it isn't null.
      EXPECT_EQ(reason, nullptr) << c.request << reason;
    }
  }
  const uint8_t* key = nullptr;
  int32_t keyLength = 0;
  WebSocket_CheckUpgrade(reinterpret_cast<const uint8_t*>(good.data()), static_cast<int32_t>(good.size()), &key,
                         &keyLength);
  // The key comes back as a pointer and a length, without the space before it or the line end
  // after it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLength)), "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST_F(WebSocket, ClientFramesAreMaskedAndSizedByTheirLength) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedWebSocket(this, &index, &peer, &m_fds);
  // An engine packet of 10 bytes: 6-byte header, 22 masked bytes.
  EXPECT_EQ(s->WriteWebSocketFrame("0123456789", 10, true), 28);
  std::string frame = Read(peer, 28);
  ASSERT_EQ(frame.size(), 28u);
  EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x82);
  EXPECT_EQ(static_cast<uint8_t>(frame[1]), 0x80 | 22);
  std::string body = frame.substr(6);
  // The mask key sits in bytes 2 to 5 and the payload starts at byte 6.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ frame[2 + (i & 3)]);
  EXPECT_EQ(body, EnginePacket("0123456789"));

  struct Case {
    int32_t length;
    int32_t header;  // mask key included
  };
  // Lengths on both sides of each change of form. With the 4-byte key the header is 2+4, then
  // 2+2+4, then 2+8+4. Passing false sends the data without the 12-byte engine header that turned
  // 10 bytes into 22 above.
  for (const Case c : {Case{125, 6}, Case{126, 8}, Case{65535, 8}, Case{65536, 14}}) {
    const std::string data(static_cast<size_t>(c.length), 'z');
    EXPECT_EQ(s->WriteWebSocketFrame(data.data(), c.length, false), c.length + c.header) << c.length;
    const std::string got = Read(peer, c.length + c.header);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.length + c.header);
    // Drops the mask bit to leave the length code: the length itself, 126 or 127.
    const uint8_t code = static_cast<uint8_t>(got[1]) & 0x7F;
    EXPECT_EQ(code, c.length <= 125 ? c.length : c.length <= 65535 ? 126 : 127) << c.length;
  }
}

TEST_F(WebSocket, ReaderJoinsFragmentsSplitFramesAndAnswersPings) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedWebSocket(this, &index, &peer, &m_fds);
  // The 15-byte packet is cut into 5+5+5, the first cut falling inside its 12-byte engine header.
  // 0x02 opens a binary message without the final bit, 0x00 continues it and 0x80 ends it, so the
  // event may come only after the third frame.
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  // Three fragments, the middle one masked: one message.
  SendAll(peer, Frame(0x02, EnginePacket("abc").substr(0, 5)) + Frame(0x00, EnginePacket("abc").substr(5, 5), key) +
                    Frame(0x80, EnginePacket("abc").substr(10)));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  auto events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "abc");

  // A frame split over two reads arrives after the second.
  const std::string whole = Frame(0x82, EnginePacket(std::string(300, 'q')), key);
  // Three bytes end between the two length bytes (312 is 01 38), so the reader can't even know the
  // frame's size yet and has to keep what it got.
  SendAll(peer, whole.substr(0, 3));
  ASSERT_TRUE(Readable(s->m_socket));
  // An incomplete frame isn't an error: the read succeeds and delivers nothing.
  EXPECT_TRUE(s->ReadStream());
  EXPECT_TRUE(Deliver().empty());
  SendAll(peer, whole.substr(3));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, std::string(300, 'q'));

  // A ping between two data frames is answered; both frames arrive.
  SendAll(peer, Frame(0x82, EnginePacket("one")) + Frame(0x89, "hi") + Frame(0x82, EnginePacket("two")));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, "one");
  EXPECT_EQ(events[1].bytes, "two");
  // 2 header bytes, 4 key bytes and the 2 bytes of the ping, sent back as they came.
  const std::string pong = Read(peer, 8);
  ASSERT_EQ(pong.size(), 8u);
  EXPECT_EQ(static_cast<uint8_t>(pong[0]), 0x8A);
  EXPECT_EQ(static_cast<uint8_t>(pong[1]), 0x80 | 2);  // masked: we are a client
  EXPECT_EQ(std::string({static_cast<char>(pong[6] ^ pong[2]), static_cast<char>(pong[7] ^ pong[3])}), "hi");

  // A close frame is logged and the rest of the read dropped.
  CaptureConsole console(&g_ReleaseConsole);
  // The close payload is a status with the high byte first: 03 E8 is 1000.
  SendAll(peer, Frame(0x88, std::string("\x03\xe8", 2)) + Frame(0x82, EnginePacket("lost")));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  EXPECT_TRUE(Deliver().empty());
  EXPECT_NE(console.text.find("Connection closed, error code 1000."), std::string::npos) << console.text;
}

TEST_F(WebSocket, OversizedFramesAndMessagesCloseWith1009) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // These frames are headers with no payload behind them, so the reader has to refuse on the
  // announced length alone. With the top bit set, a signed 64-bit length would turn negative and
  // slip under a plain upper limit. That literal needs its explicit size of 10 because it contains
  // zero bytes.
  const Case cases[] = {
      {"64-bit length", Frame(0x82, "", nullptr, int64_t{1} << 40)},
      {"top bit of the 64-bit length", std::string("\x82\x7f\x80\0\0\0\0\0\0\0", 10)},
      {"just past the cap", Frame(0x82, "", nullptr, NET_MAX_WEBSOCKET_MESSAGE + 1)},
  };
  for (const Case& c : cases) {
    int32_t index = 0, peer = 0;
    qbSocket* s = ConnectedWebSocket(this, &index, &peer, &m_fds);
    SendAll(peer, c.bytes);
    ASSERT_TRUE(Readable(s->m_socket));
    CaptureConsole console(&g_ReleaseConsole);
    EXPECT_FALSE(s->ReadStream()) << c.name;
    EXPECT_EQ(s->m_socket, NET_INVALID) << c.name;
    // The close frame went out before the socket was closed, so the peer can still read it: 2
    // header bytes, 4 of key, 2 of status.
    const std::string close = Read(peer, 8);
    ASSERT_EQ(close.size(), 8u) << c.name;
    EXPECT_EQ(static_cast<uint8_t>(close[0]), 0x88);
    const int status = (static_cast<uint8_t>(close[6] ^ close[2]) << 8) | static_cast<uint8_t>(close[7] ^ close[3]);
    EXPECT_EQ(status, 1009) << c.name;
    // Gives the slot back, as the next case connects a socket of its own.
    FreeSocket(index);
  }
  // Fragments whose total passes the cap: each fragment is small enough.
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedWebSocket(this, &index, &peer, &m_fds);
  // Pretends that nearly a whole message has been gathered, which saves sending one. The 4 bytes
  // below bring the total to 2 past the cap.
  s->m_fragmentLength = static_cast<int32_t>(NET_MAX_WEBSOCKET_MESSAGE - 2);
  SendAll(peer, Frame(0x00, "abcd"));
  ASSERT_TRUE(Readable(s->m_socket));
  CaptureConsole console(&g_ReleaseConsole);
  EXPECT_FALSE(s->ReadStream());
  EXPECT_EQ(s->m_fragmentLength, 0);
}

TEST_F(WebSocket, UnknownOpcodeDropsTheRestOfTheRead) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedWebSocket(this, &index, &peer, &m_fds);
  CaptureConsole console(&g_ReleaseConsole);
  // 0x83 is the final bit with opcode 3. The logged length is that of the whole read, not of the
  // frame: 3 bytes for this one and 2+16 for the next make 21.
  SendAll(peer, Frame(0x83, "x") + Frame(0x82, EnginePacket("lost")));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  EXPECT_TRUE(Deliver().empty());
  EXPECT_NE(console.text.find("Unknown WebSocket opcode 3 (header is 0x83, length is 21)"), std::string::npos)
      << console.text;
}

}  // namespace
