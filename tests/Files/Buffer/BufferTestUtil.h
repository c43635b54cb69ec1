// Calls of built-in rows by name, and a fixture that registers the buffer and
// vertex families into an empty built-in table, with save and program folders
// of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Graphics_API/GR_VertexBuffer.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"
#include "support/TempFolder.h"

// Calls built-in rows by name as the interpreter does.
class BuiltinCalls {
 protected:
  // Rows are called with CallBuiltinNamed (the arguments stay the caller's;
  // the result starts undefined and belongs to the caller).
  double Num(const char* name, std::vector<RValue> args = {}) {
    RValue r = CallBuiltinNamed(name, std::move(args));
    const double d = RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
  }
  std::string Text(const char* name, std::vector<RValue> args = {}) {
    RValue r = CallBuiltinNamed(name, std::move(args));
    const std::string s = TextOf(r);
    RValue_Free(&r);
    return s;
  }
  // The error a call reports, or "<no error>".
  std::string Error(const char* name, std::vector<RValue> args = {}) {
    return REPORTED_ERROR({
      RValue r = CallBuiltinNamed(name, std::move(args));
      RValue_Free(&r);
    });
  }
  // A string argument released at the end of the test.
  RValue S(const char* text) {
    m_keep.push_back(Str(text));
    return m_keep.back();
  }
  static RValue R(double d) { return Real(d); }
  // Registers the buffer and vertex families into an empty table.
  static void RegisterFamilies() {
    Function_Free();
    Buffer_RegisterFunctions();
    Vertex_RegisterFunctions();
  }
  void ReleaseKept() {
    for (RValue& v : m_keep) RValue_Free(&v);
    m_keep.clear();
  }

  std::vector<RValue> m_keep;
};

class BufferBuiltins : public InstanceFixture, public BuiltinCalls {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    RegisterFamilies();
    File_SetFolders(program.Text(), save.Text(), program.Text());
  }
  void TearDown() override {
    Async_FreeAll();
    Buffer_FreeAll();
    VertexBuffer_FreeAll();
    DS_FreeAll();
    ReleaseKept();
    File_SetFolders("", "", "");
    Function_Free();
    InstanceFixture::TearDown();
  }

  TempFolder program, save;
  ScopedCurrentFolder cwd{program.Path()};
};
