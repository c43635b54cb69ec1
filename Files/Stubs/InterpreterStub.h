// Test set-up of the interpreter stand-in (InterpreterStub.cpp).
#pragma once

struct ErrorFrameInfo;

// The frame VM_GetCurrentFrame gives (null: none; the caller keeps it).
void InterpreterStub_SetFrame(const ErrorFrameInfo* frame);
