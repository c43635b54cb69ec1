// Test set-up of the debugger-link stand-in (DebugLinkStub.cpp): the last
// message queued for the link and how many were queued.
#pragma once

#include <cstdint>
#include <string>

int32_t DebugLinkStub_MessageCount();
// The text and type of the last message ("" and -1 when none).
const std::string& DebugLinkStub_LastText();
int32_t DebugLinkStub_LastType();
// Break-on-error as last set.
bool DebugLinkStub_BreakOnError();
void DebugLinkStub_Clear();
// Makes the link report a connected debugger, so that the interpreter runs its
// checked loop (the run control is g_DebugRunControl).
void DebugLinkStub_SetConnected(bool on);
