// Reliable UDP between loopback sockets of this process, on a scripted clock.
#include <cstring>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "Platform/Crc32.h"
#include "support/CaptureConsole.h"

namespace {

// Runs the reliable layer over real loopback sockets while time stands still except where a test
// adds microseconds to s_now. Network_SendUDP sends a datagram and keeps it, Receive lets the
// other socket read it and collects the posted events, and RELY_Tick sends acks and repeats that
// have come due. Some tests let the table sockets a and b talk to each other; others send to a raw
// socket to capture the exact bytes, then replay or alter them.
int64_t s_now = 1000000;
int64_t Clock() { return s_now; }

class Rely : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // The clock is static and outlives a test, so it is set back here. The base SetUp has to run
    // before the sockets are made, since it clears the socket table; its TearDown takes the clock
    // backend out again.
    s_now = 1000000;
    Timing_SetBackend(&Clock, nullptr);
    a = BoundUdp(&ia, &portA);
    b = BoundUdp(&ib, &portB);
    a->m_reliable = b->m_reliable = true;
  }
  int32_t Payload(const std::string& text) {
    const int32_t buffer = Buffer_Create(static_cast<int32_t>(text.size()), BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(buffer)->m_pData, text.data(), text.size());
    return buffer;
  }
  // Reads what waits on a socket and delivers the events.
  std::vector<NetEvent> Receive(qbSocket* s) {
    // An empty result means either that nothing came within a second or that the datagram was read
    // without posting an event. Tests of dropped input check the console or a count as well.
    if (!Readable(s->m_socket)) return {};
    s->ReadDatagrams();
    return Deliver();
  }
  // Datagrams waiting on a raw socket, each as bytes.
  static std::vector<std::string> Drain(int32_t fd) {
    std::vector<std::string> out;
    // Stops after 50 milliseconds of silence, so even an empty drain takes that long. The largest
    // datagram drained here has 1028 bytes, well within the buffer.
    while (Net_WaitReady(fd, true, false, 50) == 1) {
      char bytes[2048];
      const int32_t n = Net_Recv(fd, bytes, sizeof bytes, 0);
      if (n < 0) break;
      out.emplace_back(bytes, static_cast<size_t>(n));
    }
    return out;
  }
  qbSocket* a = nullptr;
  qbSocket* b = nullptr;
  int32_t ia = 0, ib = 0, portA = 0, portB = 0;
};

TEST(RelyChecksum, IsTheComplementOfTheCommonCrc) {
  // The usual CRC-32 of "abc" is 0x352441C2; this is that value with every bit flipped. The
  // datagram checksums use the same function.
  EXPECT_EQ(Crc32_Update("abc", 3), 0xCADBBE3Du);
}

TEST_F(Rely, DataIsPostedOnceAndAcknowledgedAfterASecond) {
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portB, Payload("hello"), 5, true), 5);
  EXPECT_EQ(RELY_SentCount(), 1);
  auto events = Receive(b);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "hello");
  EXPECT_EQ(events[0].keys.at("port"), std::to_string(portA));
  EXPECT_EQ(RELY_PeerCount(), 1);

  // Within the second no ack goes out; after it the ack list does.
  s_now += 900000;
  RELY_Tick();
  EXPECT_EQ(RELY_SentCount(), 1);
  s_now += 200000;
  RELY_Tick();
  EXPECT_EQ(RELY_SentCount(), 2);  // the ack list is kept too
  // A reads the ack list: its data is dropped, nothing is posted.
  EXPECT_TRUE(Receive(a).empty());
  // The count covers the sends of both sockets: what remains is the ack list of b, itself not yet
  // acknowledged.
  EXPECT_EQ(RELY_SentCount(), 1);
}

TEST_F(Rely, ADuplicateIsPostedOnce) {
  int32_t portC = 0;
  const int32_t c = RawSocket(true, &portC);
  // Sending to the raw socket captures the datagram without b seeing it. The raw socket then sends
  // the same bytes to b twice, so b takes the raw port as the peer.
  Network_SendUDP(ia, "127.0.0.1", portC, Payload("once"), 4, true);
  const auto sent = Drain(c);
  ASSERT_EQ(sent.size(), 1u);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(portB));
  Net_SendTo(c, sent[0].data(), static_cast<int32_t>(sent[0].size()), 0, to);
  EXPECT_EQ(Receive(b).size(), 1u);
  CaptureConsole log(&g_ReleaseConsole);
  Net_SendTo(c, sent[0].data(), static_cast<int32_t>(sent[0].size()), 0, to);
  EXPECT_TRUE(Receive(b).empty());
  EXPECT_EQ(log.text, "Already received packet 1 from 127.0.0.1:" + std::to_string(portC) + "\n");
}

TEST_F(Rely, UnacknowledgedDataIsSentAgainEveryThreeSeconds) {
  int32_t portC = 0;
  const int32_t c = RawSocket(true, &portC);
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, Payload("again"), 5, true), 5);
  const auto first = Drain(c);
  ASSERT_EQ(first.size(), 1u);
  // Time since the first send becomes 2.9, 3.1, 5.1 and 6.2 seconds. The third step is only 2.0
  // seconds after the repeat, the fourth 3.1.
  const int64_t steps[] = {2900000, 200000, 2000000, 1100000};
  const size_t expected[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    s_now += steps[i];
    RELY_Tick();
    const auto got = Drain(c);
    ASSERT_EQ(got.size(), expected[i]) << i;
    if (!got.empty()) {
      // A repeat has the same id and checksum, which is how a receiver can tell it from new data.
      EXPECT_EQ(got[0], first[0]);
    }
  }
  EXPECT_EQ(RELY_SentCount(), 1);
}

TEST_F(Rely, DamagedShortAndUnknownDatagramsAreDropped) {
  int32_t portC = 0;
  const int32_t c = RawSocket(true, &portC);
  Network_SendUDP(ia, "127.0.0.1", portC, Payload("abcdef"), 6, true);
  const std::string good = Drain(c).at(0);
  std::string damaged = good;
  // Byte 14 is the third payload byte, after 12 bytes of header. The checksum is left as it was,
  // so it no longer matches.
  damaged[14] ^= 1;
  std::string unknown = good;
  unknown[4] = 7;
  // The checksum is made right again, so that the type is what gets the datagram refused.
  const uint32_t crc = Crc32_Update(unknown.data() + 4, unknown.size() - 4);
  std::memcpy(unknown.data(), &crc, 4);
  // A type 1 datagram cut to 8 bytes, with a right checksum.
  std::string cut = good.substr(0, 8);
  const uint32_t cutCrc = Crc32_Update(cut.data() + 4, 4);
  std::memcpy(cut.data(), &cutCrc, 4);
  struct Case {
    std::string bytes;
    const char* log;
  } cases[] = {
      {damaged, "RELY: crc on incoming packet from 127.0.0.1:%d does not match, discarding!\n"},
      {unknown, "RELY: malformed packet from 127.0.0.1:%d (unknown type).  discarding!\n"},
      {cut, "RELY: malformed packet from 127.0.0.1:%d (too short).  discarding!\n"},
      {"abc", "RELY: malformed packet from 127.0.0.1:%d (too short).  discarding!\n"},
  };
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(portB));
  for (const Case& k : cases) {
    CaptureConsole log(&g_ReleaseConsole);
    Net_SendTo(c, k.bytes.data(), static_cast<int32_t>(k.bytes.size()), 0, to);
    EXPECT_TRUE(Receive(b).empty());
    char expected[160];
    std::snprintf(expected, sizeof expected, k.log, portC);
    EXPECT_EQ(log.text, expected);
  }
  // Refused datagrams must not leave a peer entry behind.
  EXPECT_EQ(RELY_PeerCount(), 0);
}

TEST_F(Rely, A254thPendingIdSendsTheAcksAtOnce) {
  // The clock does not move in this test, so the number of pending ids alone triggers the send.
  for (uint32_t id = 1; id <= 253; ++id) RELY_RecordReceived(ia, "127.0.0.1", portB, id);
  EXPECT_EQ(RELY_SentCount(), 0);
  RELY_RecordReceived(ia, "127.0.0.1", portB, 254);
  EXPECT_EQ(RELY_SentCount(), 1);
  const auto at = Drain(b->m_socket);
  ASSERT_EQ(at.size(), 1u);
  // Checksum, type and id take 12 bytes, then four for each id: 1028 in all.
  EXPECT_EQ(at[0].size(), 12u + 254 * 4);
  // The same address seen on another socket is another peer.
  RELY_RecordReceived(ib, "127.0.0.1", portB, 1);
  EXPECT_EQ(RELY_PeerCount(), 2);
}

TEST_F(Rely, SendSizesAreClippedToTheBufferAndNegativeOnesRefused) {
  int32_t portC = 0;
  const int32_t c = RawSocket(true, &portC);
  const int32_t buffer = Payload("four");
  // The result counts payload bytes only, although 16 bytes go out: 12 of header and 4 of data.
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, buffer, 1000, true), 4);
  EXPECT_EQ(Drain(c).at(0).size(), 16u);
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, buffer, -5, true), -1);
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, 9999, 4, true), -1);
  // Without the reliable flag, a last argument of true still adds the 12-byte packet header, and
  // here the result includes it. With false the bare 4 bytes are sent.
  a->m_reliable = false;
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, buffer, 1000, true), 16);
  EXPECT_EQ(Network_SendUDP(ia, "127.0.0.1", portC, buffer, 1000, false), 4);
}

}  // namespace
