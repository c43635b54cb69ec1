// A fresh collector per test: a global object in generation 3 with the object
// container, as the loader makes them; everything is freed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"

class GCFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GC_StopThread();
    GC_SetEagerMode(false);  // these tests pin down the exact behaviour of each collection
    Clean();
    m_savedAutoCollect = g_GCAutoCollect;
    m_savedObjectLibrary = g_ScriptObjectLibrary;
    g_GCAutoCollect = true;
    g_GCMultithreadRequested = true;
    g_GCMultithreadActive = true;
    g_ScriptObjectLibrary = true;
    global = QBObjectBase_Alloc(16, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    global->m_generation = 3;
    GCGeneration_ExtendRange(3, global->m_slot);
    g_GlobalObject = global;
    g_ObjectContainer = new GCObjectContainer();
    global->AddObject("ObjectContainer", g_ObjectContainer, 0);
    GCGeneration_AddRemembered(3, global);
  }

  void TearDown() override {
    GC_EndGamePass();
    GC_StopThread();
    Clean();
    GC_SetEagerMode(false);
    g_GCMultithreadRequested = true;
    // The tests that run after these see the settings they found.
    g_GCAutoCollect = m_savedAutoCollect;
    g_ScriptObjectLibrary = m_savedObjectLibrary;
  }

  bool m_savedAutoCollect = true;
  bool m_savedObjectLibrary = false;

  // Frees whatever is left in the table.
  static void Clean() {
    GC_FreeAllObjects();
    QBObjectBase_FreeAllPooled();
    g_GlobalObject = nullptr;
    g_ObjectContainer = nullptr;
  }

  // A plain struct, as scripts make them.
  static QBObjectBase* NewStruct() { return QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }

  // Stores an object in a member of a container, with the write barrier.
  static void Store(QBObjectBase* container, const char* name, QBObjectBase* object) {
    container->AddObject(name, object, 0);
  }

  QBObjectBase* global = nullptr;
};
