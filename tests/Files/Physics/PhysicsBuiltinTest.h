// The physics family registered into an empty table, called by name from an
// instance of the fixture room.
#pragma once

#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "PhysicsTestFixture.h"
#include "support/BuiltinCall.h"

class PhysicsBuiltinTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Function_Free();
    Physics_RegisterFunctions();
  }
  void TearDown() override {
    delete m_room->m_pPhysicsWorld;
    m_room->m_pPhysicsWorld = nullptr;
    Function_Free();
    PhysicsTest::TearDown();
  }

  // What the call reports ("" when nothing); the result in *value.
  std::string Report(const char* name, const std::vector<double>& args, CInstance* self = nullptr,
                     double* value = nullptr) {
    ErrorSuppressScope suppress;
    const double v = CallBuiltinReal(name, args, self, self);
    if (value) *value = v;
    return g_ErrorRaised ? Error_LastReportText() : "";
  }
};
