// A running room with object types built in code and events whose code
// entries run test functions through a fixture compiled game: the fixture of
// the object, event and instance-command tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

class InstanceFixture : public ::testing::Test {
 protected:
  using Body = std::function<void(CInstance* self, CInstance* other)>;

  void SetUp() override;
  void TearDown() override;

  // An object type with the given parent (-1 none); registered at once.
  CObject* AddObject(int32_t index, const char* name, int32_t parent = -1);
  // An event of `object` that records "<tag>" (and then runs `body`, if any).
  void On(int32_t object, int32_t type, int32_t subtype, const std::string& tag, Body body = nullptr);
  // Code of the fixture game bound to no event (a timeline moment's, say) that
  // records "<tag>" and then runs `body`: gives its code index.
  int32_t AddCode(const std::string& tag, Body body = nullptr);
  // Links parents and flattens events (after all objects and events are added).
  void Link();

  std::string Log() const;
  void ClearLog() { m_log.clear(); }

  std::vector<std::string> m_log;
  CRoom* m_room = nullptr;

 public:
  // Called by the fixture game's event function `code`.
  static void RunBody(int code, CInstance* self, CInstance* other);

 private:
  std::vector<Body> m_bodies;
  static InstanceFixture* s_current;
};
