// Debug information for the debugger: the game's structure (command 2) and
// the debug companion file as loaded (command 21).
#include <cstring>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room.h"
#include "Files/Code/DebugInfo.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"
#include "Platform/Environment.h"

// Fills the bodies of two debugger replies. One is the debug companion's bytes as they are, or a
// single zero word when there are none. The other is a run of tagged sections describing code,
// objects, scripts, functions, strings, rooms and timelines. The sections carry no lengths, so a
// reader depends on the exact order and width of the fields. Where entries may be skipped, a
// placeholder is reserved before them and patched with the number really written. Small lookups
// over the code list supply addresses and names when just a code index is known.
void Debug_SendQBDebug(DebugWriter& w) {
  size_t size = 0;
  const uint8_t* bytes = GameData_DebugCompanion(&size);
  if (bytes && size > 0) w.Raw(bytes, size);
  else w.U32(0);
}

namespace {
// Gives the address of the bytecode buffer, the same address space breakpoints are set in, or 0
// when the entry is null or has no bytecode.
uint64_t Address(const CCode* code) {
  return code && code->m_pVM ? uint64_t(reinterpret_cast<uintptr_t>(code->m_pVM->m_pBuffer)) : 0;
}
// Scans the code list by stored index, not by position, and gives 0 when no entry matches.
uint64_t AddressOfIndex(int32_t codeIndex) {
  for (const CCode* c = g_pFirstCode; c; c = c->m_pNext)
    if (c->m_index == codeIndex) return Address(c);
  return 0;
}
const char* CodeName(int32_t codeIndex) {
  for (const CCode* c = g_pFirstCode; c; c = c->m_pNext)
    if (c->m_index == codeIndex) return c->m_name;
  return nullptr;
}
}  // namespace

void Debug_SendGameData(DebugWriter& w) {
  w.U32(0x5645525Fu);  // VER_
  w.U32(12);
  w.U32(uint32_t(OS_GetType()));

  w.U32(0x434F4445u);  // CODE
  const size_t codeCount = w.Placeholder();
  uint32_t codes = 0;
  for (const CCode* c = g_pFirstCode; c; c = c->m_pNext, ++codes) {
    w.U32(uint32_t(c->m_index));
    w.CountString(c->m_name);
  }
  w.Patch(codeCount, codes);
  g_ReleaseConsole->Output("%d code buffers added (%d)\n", int32_t(codes), int32_t(w.Size()));

  w.U32(0x4F424A5Fu);  // OBJ_
  const size_t objectCount = w.Placeholder();
  uint32_t objects = 0;
  for (int32_t i = 0; i < ObjectRegistry_Count(); ++i) {
    // The registry can have gaps. They are skipped and not counted, which is why the object's own
    // index is sent with it.
    const CObject* o = Object_Get(i);
    if (!o) continue;
    ++objects;
    w.U32(uint32_t(o->m_index));
    w.U32(uint32_t(o->m_flags & 7));
    w.U32(uint32_t(o->m_spriteIndex));
    w.U32(uint32_t(o->m_maskIndex));
    w.U32(uint32_t(o->m_depth));
    w.U32(uint32_t(o->m_parentIndex));
    w.CountString(o->m_pName);
    // The map is walked once for each of the 15 event types, so events arrive grouped by type. A
    // type without events, or an object without a map, still sends a zero count.
    for (int32_t type = 0; type < 15; ++type) {
      const size_t at = w.Placeholder();
      uint32_t n = 0;
      if (const CEventMap* map = o->m_events)
        for (int k = 0; k < map->Capacity(); ++k) {
          const CEventMap::Element& e = map->At(k);
          // The key holds the type in its high 32 bits and the subtype in the low 32:
          // 0x0000000300000001 is type 3, subtype 1. Capacity counts free slots too, hence the
          // in-use test.
          if (!e.InUse() || !e.value || int32_t(uint64_t(e.key) >> 32) != type) continue;
          const int32_t code = e.value->m_codeId;
          w.U32(uint32_t(int32_t(e.key & 0xFFFFFFFF)));
          w.U32(uint32_t(code));
          // An event that is not yet tied to its code object is resolved by index instead.
          w.U64(e.value->m_code ? Address(e.value->m_code) : AddressOfIndex(code));
          w.CountString(e.value->m_code ? e.value->m_code->m_name : CodeName(code));
          ++n;
        }
      w.Patch(at, n);
    }
  }
  w.Patch(objectCount, objects);

  w.U32(0x53435254u);  // SCRT
  const size_t scriptCount = w.Placeholder();
  uint32_t scripts = 0;
  for (int32_t i = 0; i < Script_GetCount(); ++i) {
    const CScript* s = Script_Get(i);
    if (!s) continue;
    ++scripts;
    const CCode* code = s->GetCode();
    const int32_t index = code ? code->m_index : -1;
    w.U32(uint32_t(index));
    // A script without code sends -1 and no addresses, so the reader must test the index before
    // reading on. Otherwise the start and the end just past the last byte follow: start 0x1000
    // with size 0x40 gives end 0x1040.
    if (index >= 0) {
      const uint64_t start = Address(code);
      w.U64(start);
      w.U64(start + uint64_t(code->m_pVM ? code->m_pVM->m_size : 0));
    }
    w.CountString(s->m_name);
  }
  w.Patch(scriptCount, scripts);

  w.U32(0x46554E43u);  // FUNC
  const int32_t builtins = Function_GetCount();
  // The built-in count can go out first because the loop writes one name for each index and skips
  // none.
  w.U32(uint32_t(builtins));
  for (int32_t i = 0; i < builtins; ++i) {
    const char* name = nullptr;
    Function_GetInfo(i, &name, nullptr, nullptr);
    w.CountString(name);
  }
  const size_t functionCount = w.Placeholder();
  uint32_t functions = 0;
  for (int32_t i = 0; i < Script_GetCount(); ++i)
    if (const CScript* s = Script_Get(i); s && s->m_name) {
      // Scripts are numbered from 100000, so script 7 is sent as 100007. The position i is kept
      // even when unnamed scripts are skipped, so gaps do not shift later ids.
      w.S32(i + 100000);
      w.CountString(s->m_name);
      ++functions;
    }
  w.Patch(functionCount, functions);
  // The string table follows inside the same section, without a tag of its own.
  w.U32(g_GameData.stringCount);
  for (uint32_t i = 0; i < g_GameData.stringCount; ++i) w.CountString(GameData_StringAt(i));

  w.U32(0x43434F44u);  // CCOD
  w.U32(uint32_t(Room_Count()));
  // Instance creation code is named by the debug companion's instance list,
  // numbered across all rooms.
  uint32_t instanceNumber = 0;
  for (int32_t i = 0; i < Room_Count(); ++i) {
    const CRoom* room = Room_Data(i);
    w.CountString(room ? room->m_pName : nullptr);
    const CCode* creation = room ? room->m_creationCode : nullptr;
    if (creation) {
      w.U32(uint32_t(creation->m_index));
      w.U64(Address(creation));
    } else {
      // A room without creation code sends this marker alone, with no address after it.
      w.U32(0xFFFFFFFFu);
    }
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    if (room && room->m_instanceRecords)
      for (const RoomInstanceRecord& record : *room->m_instanceRecords) {
        // The record holds a code table position; an instance without
        // creation code has no entry there.
        const CCode* code = record.creationCode >= 0 ? Code_Get(record.creationCode) : nullptr;
        // The instance number advances just for records that pass this test. Changing the test
        // would shift the names of the instances that come later.
        if (record.id == 0 || !code) continue;
        w.U32(uint32_t(code->m_index));
        w.U64(Address(code));
        w.CountString(GameData_DebugInstanceName(instanceNumber++));
        w.U32(uint32_t(record.id));
        ++n;
      }
    w.Patch(at, n);
  }

  w.U32(0x544D4C4Eu);  // TMLN
  w.U32(uint32_t(TimeLine_Count()));
  for (int32_t i = 0; i < TimeLine_Count(); ++i) {
    const CTimeLine* t = TimeLine_Data(i);
    // A missing timeline still sends a name field and zero moments, which keeps the count above
    // true.
    w.CountString(t ? TimeLine_Name(i) : nullptr);
    const int32_t moments = t ? t->GetCount() : 0;
    w.U32(uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      w.U32(uint32_t(t->GetTime(m)));
      const CEvent* event = TimeLine_EntryEvent(t->GetEvent(m));
      const int32_t code = event ? event->m_codeId : -1;
      w.U32(uint32_t(code));
      w.U64(event && event->m_code ? Address(event->m_code) : AddressOfIndex(code));
    }
  }
}
