#!/usr/bin/env python3
"""The client of the "net_" bytecode games: connects to the game's server on
127.0.0.1:PORT (trying for up to 30 s while the game starts), answers the
engine handshake, sends PACKETS packets of 100 bytes behind the engine header
(packet i begins with i as a little-endian u32) as fast as the socket takes
them, and leaves.

    burst_client.py PORT PACKETS
"""
import socket
import struct
import sys
import time


def recv_exactly(s, n):
    got = b""
    while len(got) < n:
        part = s.recv(n - len(got))
        if not part:
            raise SystemExit("the server closed the connection during the handshake")
        got += part
    return got


def main():
    port, packets = int(sys.argv[1]), int(sys.argv[2])
    end = time.monotonic() + 30
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            break
        except OSError:
            if time.monotonic() > end:
                raise SystemExit(f"no server on port {port}")
            time.sleep(0.05)
    greeting = recv_exactly(s, 18)
    if not greeting.startswith(b"TQ:Engine-Connect"):
        raise SystemExit("no engine greeting")
    s.sendall(struct.pack("<IIII", 0x7E55A001, 0x7E55A002, 16, 0))
    recv_exactly(s, 12)
    header = struct.pack("<III", 0xDEADC0DE, 12, 100)
    burst = b"".join(header + struct.pack("<I", i) + bytes(96) for i in range(packets))
    s.sendall(burst)
    s.shutdown(socket.SHUT_WR)
    # The game closes its side once it has let the client go.
    s.settimeout(120)
    try:
        while s.recv(4096):
            pass
    except OSError:
        pass
    s.close()


if __name__ == "__main__":
    main()
