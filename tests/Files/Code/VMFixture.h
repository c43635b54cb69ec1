// Running assembled bytecode: code entries built from instruction lists,
// scripts whose code is bytecode, and a built-in or two to call.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Script/Script.h"
#include "support/CompiledGameFixture.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/SamplePrograms.h"

using datafile::kFib;

// A returned value as text: its kind and payload (a string's length).
inline std::string KindAndPayload(const RValue& r) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "kind %u value %.17g", r.Kind(),
                r.Kind() == VALUE_STRING ? double(r.pRefString ? r.pRefString->m_size : -1) : r.val);
  return buffer;
}

// A code entry holding assembled bytecode (by default not on the engine's list).
struct AsmCode {
  explicit AsmCode(const std::string& source, int32_t declaredArgs = 0, const char* name = "tsl_Script_test",
                   int32_t index = int32_t(0x80000000u))
      : words(datafile::Assemble(source)), code(index, false) {
    code.m_compiled = nullptr;
    code.m_name = name;
    code.m_argCount = uint16_t(declaredArgs);
    code.m_locals = 8;
    auto* vm = new VMBuffer();
    vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    vm->m_size = int32_t(words.size() * 4);
    vm->m_numLocals = 8;
    code.m_pVM = vm;
  }
  std::vector<uint32_t> words;
  CCode code;
};

class VMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    GC_StopThread();
    GC_FreeAllObjects();
    QBObjectBase_FreeAllPooled();
    GC_CreateGlobalObject(0);
    GC_StopThread();
    JS_ResetExceptionState();
  }
  void TearDown() override {
    g_VMCurrentFrame = nullptr;
    for (CScript* s : m_scripts)
      if (s) s->m_code = nullptr;
    m_codes.clear();
    JS_ResetExceptionState();
    GC_EndGamePass();
    GC_StopThread();
    GC_FreeAllObjects();
    QBObjectBase_FreeAllPooled();
    fixture::ResetEngine();
  }

  // Runs a program and gives what it returned (undefined when nothing).
  RValue Run(const std::string& source, std::vector<RValue> args = {}, int32_t declaredArgs = 0) {
    AsmCode c(source, declaredArgs);
    RValue result;
    RValue_SetUndefined(&result);
    try {
      VM_ExecCode(&c.code, nullptr, nullptr, &result, nullptr, int32_t(args.size()), args.data(), nullptr, nullptr);
    } catch (...) {
      for (RValue& a : args) RValue_Free(&a);
      throw;
    }
    for (RValue& a : args) RValue_Free(&a);
    return result;
  }
  // The error text a program reports ("<no error>" when none).
  std::string RunError(const std::string& source) {
    return REPORTED_ERROR({
      RValue r = Run(source);
      RValue_Free(&r);
    });
  }

  // Makes scripts 0..n-1 (ids 100000 + i) run these bytecode programs.
  void Scripts(const std::vector<std::pair<std::string, int32_t>>& programs) {
    for (CScript* s : m_scripts)
      if (s) s->m_code = nullptr;  // the table owns no code of ours
    m_scripts.clear();
    std::vector<fixture::ScriptEntry> entries;
    for (size_t i = 0; i < programs.size(); ++i) entries.push_back({true, "tsl_Script_s", uint32_t(0x80000000u)});
    ASSERT_TRUE(fixture::LoadScripts(entries));
    for (size_t i = 0; i < programs.size(); ++i) {
      m_codes.push_back(std::make_unique<AsmCode>(programs[i].first, programs[i].second));
      CScript* s = Script_Get(int32_t(i));
      ASSERT_NE(s, nullptr);
      s->m_compiled = nullptr;
      s->m_code = &m_codes.back()->code;
      m_scripts.push_back(s);
    }
  }

  std::vector<std::unique_ptr<AsmCode>> m_codes;
  std::vector<CScript*> m_scripts;
};
