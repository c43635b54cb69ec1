// Connecting a script's stream socket and the client's half of the engine
// handshake: greeting, answer, confirmation; blocking inside the connect
// built-in or as a per-frame state machine.
#include <cstring>
#include <string>

#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool TimedOut(int64_t since) {
  return Timing_Now() - since > static_cast<int64_t>(g_NetworkConnectTimeout) * 1000;
}

// Printable text of received bytes for the log (controls as '.').
std::string Printable(const uint8_t* data, int32_t length) {
  std::string out;
  for (int32_t i = 0; i < length && i < 64; ++i) out += data[i] >= 32 && data[i] < 127 ? static_cast<char>(data[i]) : '.';
  return out;
}

}  // namespace

int32_t qbSocket::Connect(const char* host, int32_t port, bool handshakeWanted) {
  const int32_t rc = ConnectWrap(host, port);
  if (rc != 0) {
    g_ReleaseConsole->Output("Socket ConnectWrap failed error:%d\n", rc);
    return rc;
  }
  if (g_NetworkNonBlocking) {
    m_handshakeWanted = handshakeWanted;
    m_handshakePending = true;
    return 0;
  }
  bool greeted = false;
  if (m_kind == NET_KIND_WEBSOCKET) {
    SendWebSocketRequest(host);
    const int32_t check = ProcessWebSocketResponse(NET_BLOCKING_STEP_MS, handshakeWanted);
    if (check == 0) {
      g_ReleaseConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", m_id);
      return -1;
    }
    g_ReleaseConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", m_id);
    greeted = check == 2;
  }
  if (!handshakeWanted) return 0;
  if (!greeted) {
    if (!ProcessTQSHandshakeData(NET_BLOCKING_STEP_MS, nullptr, 0)) {
      g_ReleaseConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", m_id);
      CloseSocket();
      return -1;
    }
    g_ReleaseConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", m_id);
  }
  if (ProcessTQSHandshakeData2(NET_BLOCKING_STEP_MS)) {
    g_ReleaseConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", m_id);
    return 0;
  }
  g_ReleaseConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", m_id);
  CloseSocket();
  return -1;
}

int32_t qbSocket::ReadBlocking(int32_t limitMs, int32_t wanted, const uint8_t** data) {
  *data = nullptr;
  const int64_t start = Timing_Now();
  const bool unwrap = m_kind == NET_KIND_WEBSOCKET && m_handshakeState != NET_HANDSHAKE_UPGRADE;
  int32_t ask = wanted;
  if (unwrap) ask += wanted <= 125 ? 2 : wanted <= 65535 ? 4 : 10;
  for (;;) {
    int32_t result = 0;
    const int32_t n = m_socket == NET_INVALID ? 0 : ReadAvailable(ask);
    if (!unwrap) {
      result = n;
      if (n > 0) *data = m_receive;
    } else if (n > 0) {
      uint8_t* start8 = m_receive;
      uint8_t* end8 = m_receive + n;
      uint8_t* message = nullptr;
      const NetFrameRead read = ReadWebSocketFrame(&start8, &end8, &message, &result);
      if (read == NET_FRAME_VIOLATION) {
        CloseSocket();
        return 0;
      }
      if (read == NET_FRAME_MESSAGE) {
        // The message is copied aside so that what follows it can be kept
        // for the next read.
        if (!Network_GrowBlock(&m_scratch, &m_scratchSize, result > 0 ? result : 1)) return 0;
        if (result > 0) std::memcpy(m_scratch, message, static_cast<size_t>(result));
        m_webSocketPending.Store(start8, static_cast<int32_t>(end8 - start8));
        *data = m_scratch;
      } else {
        result = 0;
      }
    }
    if (result > 0) return result;
    // A server of this process may have to answer first.
    Network_PollServers();
    if (Timing_Now() - start > static_cast<int64_t>(limitMs) * 1000 || limitMs <= 0) {
      if (limitMs > 0) g_ReleaseConsole->Output("Socket(%d): Synchronous read timed out.\n", m_id);
      return 0;
    }
    if (m_socket == NET_INVALID) return 0;
    Net_WaitReady(m_socket, true, false, 1);
  }
}

bool qbSocket::ProcessTQSHandshakeData(int32_t limitMs, const uint8_t* data, int32_t length) {
  if (!data) length = ReadBlocking(limitMs, NET_GREETING_SIZE, &data);
  if (length == NET_GREETING_SIZE && data && std::memcmp(data, NET_GREETING, NET_GREETING_SIZE) == 0) {
    uint8_t answer[16];
    WriteU32(answer, NET_CLIENT_WORD1);
    WriteU32(answer + 4, NET_CLIENT_WORD2);
    WriteU32(answer + 8, 16);
    WriteU32(answer + 12, 0);
    if (m_kind == NET_KIND_WEBSOCKET) WriteWebSocketFrame(answer, 16, false);
    else Send(answer, 16);
    return true;
  }
  if (data && length > 0)
    g_ReleaseConsole->Output("Process Handshake failed size %d expected %d returned %s\n", length, NET_GREETING_SIZE,
                             Printable(data, length).c_str());
  else
    g_ReleaseConsole->Output("Process Handshake failed size %d expected %d returned NULL buffer\n", length,
                             NET_GREETING_SIZE);
  return false;
}

bool qbSocket::ProcessTQSHandshakeData2(int32_t limitMs) {
  const uint8_t* data = nullptr;
  const int32_t length = ReadBlocking(limitMs, 12, &data);
  uint32_t words[3] = {};
  if (data)
    for (int i = 0; i < 3 && (i + 1) * 4 <= length; ++i) words[i] = ReadU32(data + 4 * i);
  if (length == 12 && words[0] == NET_SERVER_WORD1 && words[1] == NET_SERVER_WORD2 && words[2] == 12) return true;
  g_ReleaseConsole->Output("ProcessTQSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n", length, 12,
                           static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]), static_cast<int32_t>(words[2]));
  return false;
}

int32_t qbSocket::ProcessHandshake() {
  const auto waiting = [&](const char* line, int32_t need) {
    const int32_t have = BytesAvailable();
    g_ReleaseConsole->Output(line, m_id, have, need);
    return have;
  };
  const auto expired = [&](const char* line) {
    g_ReleaseConsole->Output(line, m_id, static_cast<long long>(m_handshakeStart), static_cast<long long>(Timing_Now()));
    CloseSocket();
    return 0;
  };
  switch (m_handshakeState) {
    case NET_HANDSHAKE_START:
      m_handshakeStart = Timing_Now();
      if (m_kind == NET_KIND_WEBSOCKET) {
        g_ReleaseConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", m_id,
                                 static_cast<long long>(m_handshakeStart));
        SendWebSocketRequest(m_address);
        m_handshakeState = NET_HANDSHAKE_UPGRADE;
        return 1;
      }
      if (!m_handshakeWanted) return 2;
      g_ReleaseConsole->Output("Starting TQS handshake for socket(%d) at t=%lld\n", m_id,
                               static_cast<long long>(m_handshakeStart));
      m_handshakeState = NET_HANDSHAKE_GREETING;
      return 1;
    case NET_HANDSHAKE_GREETING:
      if (waiting("Socket(%d): Waiting for handshake step 1 (have %d, need %d)\n", NET_GREETING_SIZE) < NET_GREETING_SIZE) {
        if (!TimedOut(m_handshakeStart)) return 1;
        return expired("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n");
      }
      if (ProcessTQSHandshakeData(0, nullptr, 0)) {
        g_ReleaseConsole->Output("Socket(%d): Handshake step 1 completed.\n", m_id);
        m_handshakeStart = Timing_Now();
        m_handshakeState = NET_HANDSHAKE_CONFIRMATION;
        return 1;
      }
      g_ReleaseConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_id);
      CloseSocket();
      return 0;
    case NET_HANDSHAKE_CONFIRMATION:
      if (waiting("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", 12) < 12) {
        if (!TimedOut(m_handshakeStart)) return 1;
        return expired("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n");
      }
      if (ProcessTQSHandshakeData2(0)) {
        g_ReleaseConsole->Output("Socket(%d): Handshake completed.\n", m_id);
        return 2;
      }
      g_ReleaseConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_id);
      CloseSocket();
      return 0;
    case NET_HANDSHAKE_UPGRADE: {
      if (waiting("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", 13) < 13) {
        if (!TimedOut(m_handshakeStart)) return 1;
        return expired("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n");
      }
      const int32_t check = ProcessWebSocketResponse(0, m_handshakeWanted);
      if (check == 0) return 0;
      g_ReleaseConsole->Output("Socket(%d): WebSocket handshake completed.\n", m_id);
      if (!m_handshakeWanted) return 2;
      m_handshakeStart = Timing_Now();
      if (check == 2) {
        g_ReleaseConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", m_id);
        m_handshakeState = NET_HANDSHAKE_CONFIRMATION;
      } else {
        m_handshakeState = NET_HANDSHAKE_GREETING;
      }
      return 1;
    }
    default:
      CloseSocket();
      return 0;
  }
}

void qbSocket::Poll() {
  if (m_connecting) {
    const int32_t ready = Net_WaitReady(m_socket, false, true, 0);
    if (ready != 0) {
      // Writable, or the poll itself reports an error or a hang-up: the
      // connect has ended one way or the other.
      const int32_t pending = ready == 1 ? Net_PendingError(m_socket) : -1;
      m_connecting = false;
      m_connectStart = 0;
      if (pending == 0) {
        if (m_handshakePending) {
          m_handshakePending = false;
          m_handshakeState = NET_HANDSHAKE_START;
          m_inHandshake = true;
        } else {
          Network_PostNonBlockingEvent(m_id, true);
        }
      } else {
        // Refused or reset while connecting: the failure is known now.
        m_handshakePending = false;
        CloseSocket();
        Network_PostNonBlockingEvent(m_id, false);
      }
    } else if (TimedOut(m_connectStart)) {
      m_connecting = false;
      m_connectStart = 0;
      m_handshakePending = false;
      CloseSocket();
      Network_PostNonBlockingEvent(m_id, false);
    }
  }
  if (m_inHandshake) {
    const int32_t r = ProcessHandshake();
    if (r == 0) {
      CloseSocket();
      m_inHandshake = false;
      Network_PostNonBlockingEvent(m_id, false);
    } else if (r == 2) {
      m_inHandshake = false;
      Network_PostNonBlockingEvent(m_id, true);
    }
  }
}
