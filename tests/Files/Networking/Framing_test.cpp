// Engine packet framing over loopback: writing, splitting a stream into
// packets, posting them as data events, datagrams, and the limits on what a
// peer may announce.
#include <string>
#include <vector>

#include "NetFixture.h"
#include "Platform/EngineOptions.h"
#include "support/CaptureConsole.h"

namespace {

using Framing = NetFixture;

// Collects up to n bytes, since a stream may deliver them in pieces. It gives up after a second of
// silence, a close or an error and returns what came, so a short read shows as a failed comparison
// and not as a hang.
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

TEST_F(Framing, WritePacketSendsTheHeaderAndPayload) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedStream(&index, &peer);
  // The result counts the 12 header bytes too: 12 + 10 = 22. An empty payload is still a packet,
  // of 12 bytes, and its pointer may be null; a negative size gives -1.
  EXPECT_EQ(s->WritePacket("0123456789", 10), 22);
  EXPECT_EQ(Read(peer, 22), EnginePacket("0123456789"));
  EXPECT_EQ(s->WritePacket(nullptr, 0), 12);
  EXPECT_EQ(Read(peer, 12), EnginePacket(""));
  EXPECT_EQ(s->WritePacket("x", -1), -1);
}

TEST_F(Framing, TwoPacketsInOneReadAreTwoEventsInOrder) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedStream(&index, &peer);
  SendAll(peer, EnginePacket("first") + EnginePacket("second!"));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  const auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, "first");
  EXPECT_EQ(events[1].bytes, "second!");
  const std::map<std::string, std::string> keys = events[1].keys;
  EXPECT_EQ(keys.at("type"), "3");
  EXPECT_EQ(keys.at("id"), std::to_string(index));
  EXPECT_EQ(keys.at("size"), "7");
  EXPECT_EQ(keys.at("ip"), "127.0.0.1");
  EXPECT_EQ(keys.at("port"), std::to_string(s->m_port));
  EXPECT_EQ(keys.count("buffer"), 1u);
  // The event owned its buffer.
  EXPECT_EQ(Buffer_Get(std::stoi(keys.at("buffer"))), nullptr);
}

// The packet is 12 + 3000 bytes and is cut at 1500, well behind its header, so the length is known
// but the payload is incomplete. The empty packet sent behind the rest must still get an event of
// its own, with size 0.
TEST_F(Framing, APacketSplitOverTwoReadsIsPostedOnceAfterTheSecond) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedStream(&index, &peer);
  const std::string packet = EnginePacket(std::string(3000, 'z'));
  SendAll(peer, packet.substr(0, 1500));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  EXPECT_TRUE(Deliver().empty());
  SendAll(peer, packet.substr(1500) + EnginePacket(""));
  ASSERT_TRUE(Readable(s->m_socket));
  EXPECT_TRUE(s->ReadStream());
  const auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, std::string(3000, 'z'));
  EXPECT_EQ(events[1].keys.at("size"), "0");
}

TEST_F(Framing, AReadThatEndsInsideAHeaderKeepsItForTheNext) {
  const std::string first = EnginePacket("first"), second = EnginePacket(std::string(40, 's'));
  // The third word of a debug packet counts its header as well: 12 + 38 = 50.
  const uint32_t debugWords[3] = {NET_DEBUG_TAG, NET_DEBUG_HEADER, 50};
  const std::string debugPacket = std::string(reinterpret_cast<const char*>(debugWords), 12) + std::string(38, 'd');
  for (const std::string& next : {second, debugPacket}) {
    // Tries each cut from 1 to 11 of the 12 header bytes, for both kinds of packet. The complete
    // first packet must be posted at once and the partial header held back, not posted as plain
    // bytes.
    for (size_t cut = 1; cut < 12; ++cut) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " header bytes");
      int32_t index = 0, peer = 0;
      qbSocket* s = ConnectedStream(&index, &peer);
      SendAll(peer, first + next.substr(0, cut));
      ASSERT_TRUE(Readable(s->m_socket));
      EXPECT_TRUE(s->ReadStream());
      auto events = Deliver();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].bytes, "first");
      SendAll(peer, next.substr(cut));
      ASSERT_TRUE(Readable(s->m_socket));
      EXPECT_TRUE(s->ReadStream());
      events = Deliver();
      ASSERT_EQ(events.size(), 1u);
      // An engine packet is posted without its header, a debug packet whole with its 12 header
      // bytes.
      EXPECT_EQ(events[0].bytes, next == second ? std::string(40, 's') : debugPacket);
      FreeSocket(index);
    }
  }
}

TEST_F(Framing, OtherBytesArePostedAsTheyArrive) {
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedStream(&index, &peer);
  const std::string debugPacket = [] {
    const uint32_t words[3] = {NET_DEBUG_TAG, NET_DEBUG_HEADER, 44};
    return std::string(reinterpret_cast<const char*>(words), 12) + std::string(32, 'd');
  }();
  // "short" has fewer bytes than a header, yet it is not held back: its bytes do not begin like
  // one, so waiting for more would only delay it.
  for (const std::string& bytes : {std::string("short"), std::string("plain text without a header"), debugPacket}) {
    SendAll(peer, bytes);
    ASSERT_TRUE(Readable(s->m_socket));
    EXPECT_TRUE(s->ReadStream());
    const auto events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, bytes);
  }
  // Nothing waiting: nothing read.
  EXPECT_FALSE(s->ReadStream());
}

TEST_F(Framing, ImpossibleLengthsDisconnectThePeer) {
  // As a signed 32-bit number this length is -16, so it must be refused before it is used in sums
  // or as a size to reserve.
  const uint32_t tooLong[3] = {NET_PACKET_TAG, NET_PACKET_HEADER, 0xFFFFFFF0u};
  // A debug length includes its own 12 header bytes, so 0 can never be right, and taking it as
  // given would not move the reader forward.
  const uint32_t shorterThanItsHeader[3] = {NET_DEBUG_TAG, NET_DEBUG_HEADER, 0};
  for (const uint32_t* words : {tooLong, shorterThanItsHeader}) {
    int32_t index = 0, peer = 0;
    qbSocket* s = ConnectedStream(&index, &peer);
    SendAll(peer, std::string(reinterpret_cast<const char*>(words), 12) + "tail");
    ASSERT_TRUE(Readable(s->m_socket));
    CaptureConsole log(&g_ReleaseConsole);
    EXPECT_FALSE(s->ReadStream());
    // The socket is closed and the pending bytes are dropped, so nothing of the bad stream is
    // kept. The "tail" behind the header is not posted either.
    EXPECT_EQ(s->m_socket, NET_INVALID);
    EXPECT_EQ(s->m_packetPending.used, 0);
    EXPECT_NE(log.text.find("disconnecting"), std::string::npos);
    EXPECT_TRUE(Deliver().empty());
    FreeSocket(index);
  }
}

TEST_F(Framing, ExtractPacketKeepsTheUnfinishedRestAcrossReads) {
  // Needs no connection or table entry, as the pieces are handed to ExtractPacket directly.
  qbSocket s(NET_KIND_TCP);
  const std::string p1 = EnginePacket("abc"), p2 = EnginePacket("defgh"), p3 = EnginePacket("ij");
  const std::string stream = p1 + p2 + p3;
  // The second read completes the first packet inside the kept bytes and
  // leaves part of the second behind it; the third read ends both others.
  const size_t cuts[] = {0, 13, p1.size() + 14, stream.size()};
  std::vector<std::string> packets;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* start = reinterpret_cast<const uint8_t*>(stream.data()) + cuts[i];
    const uint8_t* end = reinterpret_cast<const uint8_t*>(stream.data()) + cuts[i + 1];
    const uint8_t* packet = nullptr;
    int32_t length = 0;
    // Each call gives one whole packet, header included, and moves the range on, so it is repeated
    // until no complete packet is left. The bytes are copied before the next call, which may reuse
    // the memory they lie in.
    while (s.ExtractPacket(&start, &end, &packet, &length) == NET_EXTRACT_PACKET)
      packets.emplace_back(reinterpret_cast<const char*>(packet), static_cast<size_t>(length));
    if (i == 0) {
      EXPECT_EQ(s.m_packetPending.used, 13);
    }
  }
  EXPECT_EQ(packets, (std::vector<std::string>{p1, p2, p3}));
  EXPECT_EQ(s.m_packetPending.used, 0);
}

TEST_F(Framing, FramedDatagramsArriveAsTheirPayload) {
  int32_t a = 0, b = 0, portA = 0, portB = 0;
  qbSocket* sa = BoundUdp(&a, &portA);
  qbSocket* sb = BoundUdp(&b, &portB);
  // Only the framed send adds the header, 12 + 6 = 18. The receiver tells the two kinds apart by
  // their bytes and removes the header of the first.
  EXPECT_EQ(sa->SendTo("127.0.0.1", portB, "framed", 6, true), 18);
  EXPECT_EQ(sa->SendTo("127.0.0.1", portB, "bare", 4, false), 4);
  ASSERT_TRUE(Readable(sb->m_socket));
  sb->ReadDatagrams();
  std::vector<NetEvent> events = Deliver();
  if (events.size() < 2) {  // the second datagram may come a moment later
    ASSERT_TRUE(Readable(sb->m_socket));
    sb->ReadDatagrams();
    for (const NetEvent& e : Deliver()) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, "framed");
  EXPECT_EQ(events[1].bytes, "bare");
  EXPECT_EQ(events[1].keys.at("ip"), "127.0.0.1");
  EXPECT_EQ(events[1].keys.at("port"), std::to_string(portA));
  EXPECT_EQ(events[1].keys.at("id"), std::to_string(b));
}

TEST_F(Framing, ADatagramThatAnnouncesMoreThanItCarriesIsDropped) {
  int32_t b = 0, portB = 0, portRaw = 0;
  qbSocket* sb = BoundUdp(&b, &portB);
  const int32_t raw = RawSocket(true, &portRaw);
  NetAddress to;
  Net_ParseDotted("127.0.0.1", &to.address);
  to.port = htons(static_cast<uint16_t>(portB));
  // The second argument is the length the header announces: 100 here with 3 bytes behind it, and 2
  // for the last datagram with 6 behind it.
  const std::string lying = EnginePacket("abc", 100);
  const std::string empty;
  const std::string shorter = EnginePacket("abcdef", 2);
  for (const std::string* d : {&lying, &empty, &shorter})
    Net_SendTo(raw, d->data(), static_cast<int32_t>(d->size()), 0, to);
  std::vector<NetEvent> events;
  // The three datagrams may become readable at different moments. Only the last one posts an
  // event, so the loop stops at the first event seen.
  for (int tries = 0; tries < 3 && Readable(sb->m_socket); ++tries) {
    CaptureConsole log(&g_ReleaseConsole);
    sb->ReadDatagrams();
    for (const NetEvent& e : Deliver()) events.push_back(e);
    if (!events.empty()) break;
  }
  // The lying one is dropped, the empty one skipped; the last is clipped to
  // what its header announces.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "ab");
}

TEST_F(Framing, PacketTracingDumpsSixteenBytesARow) {
  CaptureConsole log(&g_ReleaseConsole);
  // 18 bytes make one full row and a second of two. The row starts with its offset in hex, and the
  // unprintable byte 01 appears as a dot.
  const std::string data = "ABCDEFGHIJKLMNOP\x01z";
  Network_HexDump(g_ReleaseConsole, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
  EXPECT_EQ(log.text,
            "00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P\n"
            "00000010 ::  01 7a\t . z\n");
  log.text.clear();
  int32_t index = 0, peer = 0;
  qbSocket* s = ConnectedStream(&index, &peer);
  // The option is global, so it is on for this one write and off again before the check; left on,
  // it would add trace output to later tests. The trace shows the payload without the 12 header
  // bytes.
  g_EngineOptions.NetworkDebug = true;
  s->WritePacket("hi", 2);
  g_EngineOptions.NetworkDebug = false;
  EXPECT_EQ(log.text, "WRI : 00000000 ::  68 69\t h i\n");
}

}  // namespace
