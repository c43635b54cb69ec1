// Steam over the scripted twin: the steam_* rows registered into an empty
// table, a listener object that records every Steam event map, the release
// and debug consoles captured.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/DsTestUtil.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/GameData.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"
#include "support/ScriptedSteam.h"

// One delivered Steam event: its keys as texts (reals printed with %g).
using SteamEvent = std::map<std::string, std::string>;

class SteamTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Buffer_FreeAll();
    AddObject(0, "listener");
    On(0, EVENT_OTHER, ASYNC_SUBTYPE_STEAM, "", [this](CInstance*, CInstance*) {
      SteamEvent event;
      Flatten(DS_Map(g_AsyncLoad), "", &event);
      m_events.push_back(event);
    });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
    Function_Free();
    Steam_ForgetFailure();
    m_savedAppId = g_SteamAppId;
    m_savedAllowList = g_SaveAllowList != nullptr;
  }
  void TearDown() override {
    {
      CaptureConsole quiet(&g_DebugConsole);
      if (Steam_IsInitialised()) Steam_Shutdown();
    }
    Steam_ForgetFailure();
    g_SteamAppId = m_savedAppId;
    if (!m_savedAllowList) PathList_Free(&g_SaveAllowList);
    Function_Free();
    for (RValue& v : m_keep) RValue_Clear(&v);
    m_keep.clear();
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Buffer_FreeAll();
    InstanceFixture::TearDown();
  }

  // The map's keys as texts; the maps of a "results_list" list become
  // "results_list/<i>/<key>" and the list's size "results_list".
  static void Flatten(CDS_Map* map, const std::string& prefix, SteamEvent* event) {
    for (CDS_Map::Node* n = map ? map->FirstNode() : nullptr; n; n = map->NextNode(n)) {
      const RValue& v = n->entry.value;
      const std::string key = prefix + TextOf(&n->entry.key);
      char text[64];
      if (v.Kind() == VALUE_INT64)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v.v64));
      else
        std::snprintf(text, sizeof text, "%.17g", v.val);
      (*event)[key] = v.Kind() == VALUE_STRING ? TextOf(&v) : std::string(text);
      if (key != "results_list") continue;
      CDS_List* list = DS_List(static_cast<int32_t>(v.val));
      (*event)[key] = std::to_string(list ? list->Size() : -1);
      for (int32_t i = 0; list && i < list->Size(); ++i)
        Flatten(DS_Map(static_cast<int32_t>(list->GetItem(i)->val)), key + "/" + std::to_string(i) + "/", event);
    }
  }

  // Starts Steam over the twin for the app id and registers the rows.
  void Start(int32_t appId = 480) {
    g_SteamAppId = static_cast<uint32_t>(appId);
    CaptureConsole release(&g_ReleaseConsole);
    InitSteamFunctions();
    m_startText = release.text;
  }
  // The twin has delivered current stats.
  void StatsArrive() {
    steam.backend.Notify([this](SteamSink* sink) { sink->OnStatsReceived(steam.backend.appId, 1); });
    Frame();
  }
  // One frame's Steam pump and asynchronous phase; gives the release console's text.
  std::string Frame() {
    CaptureConsole release(&g_ReleaseConsole);
    Steam_Update();
    Run_HttpRequests();
    return release.text;
  }

  static BuiltinFunction* Row(const char* name) { return FindBuiltinRow(name); }
  // Calls the row with exactly the given arguments (strings kept to the end).
  RValue Call(const char* name, std::vector<RValue> args = {}) {
    RValue result = CallBuiltinNamed(name, args);
    m_keep.push_back(result);
    return result;
  }
  RValue S(const char* text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, text);
    m_keep.push_back(v);
    return v;
  }
  static RValue R(double d) { return RValue_MakeReal(d); }
  static RValue I64(int64_t v) {
    RValue r;
    RValue_SetInt64(&r, v);
    return r;
  }
  // A script array of the values (kept until the test ends).
  RValue Array(std::vector<RValue> items) {
    RValue v;
    RValue_SetUndefined(&v);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&v, nullptr);
    Array_Resize(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_Copy(&a->m_items[i], &items[i]);
    m_keep.push_back(v);
    return v;
  }

  ScriptedSteamScope steam;
  std::vector<SteamEvent> m_events;
  std::vector<RValue> m_keep;
  std::string m_startText;
  uint32_t m_savedAppId = 0;
  bool m_savedAllowList = false;  // the save area's allow-list had entries before the test
};
