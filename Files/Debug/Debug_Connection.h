// The debugger connection: the engine connects out to a debugger that waits
// for it (it never listens), greets it with the engine handshake, and then
// reads debugger packets from it and sends their replies.
#pragma once

#include <cstddef>
#include <cstdint>

// "-debugger [host:]port": where to connect (loopback when no host is named).
// False when the text names no valid target.
bool DebugConnection_SetTarget(const char* text);
// Connects to the target, when one was named; logs the failure otherwise.
void DebugConnection_Open();
// A connection (handshake done or not) exists.
bool DebugConnection_Exists();
// Reads what arrived, answers the packets, notices a disconnect.
void DebugConnection_Process();
void DebugConnection_Close();
// The size of the connection's receive buffer.
size_t DebugConnection_ReceiveSize();
