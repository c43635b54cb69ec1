#include "support/InstanceFixture.h"

#include "Files/Code/Error.h"
#include "Files/Instance/InstanceServicesStub.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Deferred.h"

InstanceFixture* InstanceFixture::s_current = nullptr;

void InstanceFixture::SetUp() {
  s_current = this;
  ObjectRegistry_Init();
  InstanceTable_Init();
  m_room = new CRoom();
  g_RunRoom = m_room;
  g_NewRoom = -1;
  g_LastInstanceId = INSTANCE_ID_FIRST - 1;
  g_EventRunner = &InstanceFixture::Run;
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  g_EventDispatchDepth = 0;
  g_DeletedCount = 0;
  g_EventStepCounter = 0;
}

void InstanceFixture::TearDown() {
  g_RunRoom = nullptr;
  delete m_room;
  m_room = nullptr;
  Run_FreeDeferred();
  InstanceList_FreeSnapshots();
  InstanceTable_Free();
  ObjectRegistry_Free();
  SpriteStub_Clear();
  g_EventRunner = nullptr;
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  s_current = nullptr;
}

CObject* InstanceFixture::AddObject(int32_t index, const char* name, int32_t parent) {
  auto* o = new CObject(index);
  o->SetName(name);
  o->m_parentIndex = parent;
  ObjectRegistry_Insert(o);
  return o;
}

void InstanceFixture::On(int32_t object, int32_t type, int32_t subtype, const std::string& tag, Body body) {
  const int32_t code = static_cast<int32_t>(m_bodies.size());
  m_bodies.push_back([this, tag, body](CInstance* self, CInstance* other) {
    m_log.push_back(tag);
    if (body) body(self, other);
  });
  Object_Get(object)->AddEvent(type, subtype, new CEvent(code, object));
}

void InstanceFixture::Link() { Object_LinkParents(); }

std::string InstanceFixture::Log() const {
  std::string s;
  for (const std::string& t : m_log) {
    if (t.empty()) continue;
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

void InstanceFixture::Run(CEvent* event, CInstance* self, CInstance* other) {
  if (!s_current || event->m_codeId < 0 || event->m_codeId >= static_cast<int32_t>(s_current->m_bodies.size()))
    return;
  s_current->m_bodies[event->m_codeId](self, other);
}
