// The audio system over a thread-less mixer context inside a running room, so
// that the asynchronous events it posts reach an instance as scripts see
// them: each delivered audio event (subtypes 72 to 74) is recorded with its
// map's keys.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Option/Option_Main.h"
#include "Platform/EngineOptions.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

// Collects what an instance receives when the audio system posts asynchronous events. A test
// triggers work and ticks the audio system, then Deliver runs the phase that calls the listener
// object's handlers, and each handler appends one record to events. Keys absent from the map get
// no entry, so indexing reals with one yields 0.
struct AudioEvent {
  int32_t subtype;
  std::map<std::string, double> reals;
  std::map<std::string, std::string> texts;
};

class AudioEventTest : public InstanceFixture {
 protected:
  // The object, its handlers and the event lists are complete before the instance is created; the
  // context is current before Audio_Init.
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "listener");
    for (int32_t subtype : {72, 73, 74})
      On(0, EVENT_OTHER, subtype, "", [this, subtype](CInstance*, CInstance*) {
        const CDS_Map* map = DS_Map(g_AsyncLoad);
        // Inside the handler a failure leaves only the handler, so that event is not recorded.
        ASSERT_NE(map, nullptr);
        AudioEvent e{subtype, {}, {}};
        for (const char* key : {"queue_id", "buffer_id", "queue_shutdown", "channel_index", "data_len", "group_id"})
          if (const DsMapEntry* entry = map->FindText(key)) e.reals[key] = RValue_ToReal(&entry->value);
        if (const DsMapEntry* entry = map->FindText("type")) {
          const char* text = RValue_GetString(&entry->value);
          // A std::string must not be built from a null pointer.
          e.texts["type"] = text ? text : "";
        }
        events.push_back(e);
      });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);

    device.format = AL_FORMAT_STEREO_FLOAT32;
    device.frequency = 48000;
    ALC_ConfigureDevice(&device);
    context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    // Reading the error also clears it, so later checks start without a pending one.
    alGetError();
    g_EngineOptions.AudioOn = true;
    Audio_StaticSetup();
    g_GameOptions.UseNewAudio = true;
    g_AudioGroups.Destroy();
    Audio_Init(nullptr);
  }
  void TearDown() override {
    // Shut down while the context is still current; the context is then detached before it is
    // destroyed.
    Audio_Shutdown();
    Audio_StaticSetup();
    g_AudioGroups.Destroy();
    g_GameOptions.UseNewAudio = false;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alGetError();
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    InstanceFixture::TearDown();
  }
  // The asynchronous phase of a frame.
  void Deliver() { Run_HttpRequests(); }
  // Stereo output needs two floats per frame. Mixing comes before advancing, and both use the same
  // frame count.
  void Mix(int32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    ALu_MixData(&device, out.data(), frames);
    ALu_AdvanceSources(&device, frames);
  }

  ALCdevice_struct device;
  ALCcontext_struct* context = nullptr;
  std::vector<AudioEvent> events;
  CaptureConsole release{&g_ReleaseConsole};
};
