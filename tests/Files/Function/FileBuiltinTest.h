// The file family registered into an empty table, a program folder and a save
// area of their own (the program folder the current one), and the values the
// file built-in tests pass and read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"

class FileBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    File_RegisterFunctions();
    File_SetFolders(program.Text(), save.Text(), program.Text());
  }
  void TearDown() override {
    Function_Free();
    File_SetFolders("", "", "");
  }

  static RValue Str(const std::string& s) {
    RValue v;
    RValue_Init(&v);
    RValue_SetStringN(&v, s.data(), static_cast<int32_t>(s.size()));
    return v;
  }
  static RValue N(double d) { return RValue_MakeReal(d); }
  // The result's text, every byte of it ("<none>" for a result that is no
  // text); the result is released.
  static std::string Text(RValue r) {
    std::string s = RValue_GetString(&r) ? std::string(r.pRefString->m_pString, size_t(r.pRefString->m_size)) : "<none>";
    RValue_Free(&r);
    return s;
  }
  static double Real(RValue r) {
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    return r.val;
  }

  TempFolder program, save;
  ScopedCurrentFolder cwd{program.Path()};
};
