// Feeds arbitrary bytes to the remote debugger link as a debugger would send
// them. Byte 0 modulo 3 picks the road: 0 one packet whose command word and
// parameters are the rest (the watch request, which runs sent code, is left
// to road 2); 1 a batch: byte 1 is the request count and each request number
// is taken from a table by the next byte, the parameters being whatever
// follows; 2 one watch code block (text, bytecode, fix-ups), its backward
// branches turned forward first so that every run ends. A list, a map, a
// queue, a grid, a buffer and a listed code entry exist for the requests to
// find; everything is reset after each input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsQueues.h"
#include "Platform/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Put(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

std::vector<uint8_t> Header(uint32_t command) {
  std::vector<uint8_t> p;
  Put(p, 0xBE11C0DEu);
  Put(p, 44);
  Put(p, 0);
  Put(p, command);
  return p;
}

void Send(std::vector<uint8_t>& packet) {
  const uint32_t n = uint32_t(packet.size());
  std::memcpy(packet.data() + 8, &n, 4);
  std::vector<uint8_t> reply;
  ProcessDebugPacket(packet.data(), int32_t(packet.size()), &reply);
  if (reply.size() >= 8) {
    uint32_t length;
    std::memcpy(&length, reply.data() + 4, 4);
    if (length != reply.size()) __builtin_trap();
  }
}

// Makes the branch-form words of a bytecode range go forward.
void Forward(uint8_t* code, size_t size) {
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t w;
    std::memcpy(&w, code + at, 4);
    if ((w & 0xE0000000u) == 0xA0000000u || (w & 0xE0000000u) == 0xE0000000u) {
      w &= ~0x00400000u;
      if ((w & 0x003FFFFFu) == 0) w |= 1;
    }
    std::memcpy(code + at, &w, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzz::SilenceConsoles();
    if (!g_GlobalObject) GC_CreateGlobalObject(0);
    GC_StopThread();
    return true;
  }();
  (void)once;
  if (size < 2 || size > 64 * 1024) return 0;
  g_LayerMode = (data[1] & 0x80) != 0;
  // Things for the requests to find.
  const int32_t list = DsList_Create();
  for (int i = 0; i < 60; ++i) {
    RValue v = RValue_MakeReal(i);
    DS_List(list)->Add(&v);
  }
  const int32_t map = DsMap_Create();
  {
    DsMutexScope lock;
    RValue k = RValue_MakeReal(1), v = RValue_MakeReal(2);
    DS_Map(map)->Add(&k, &v);
  }
  const int32_t queue = DS_CreateQueue();
  RValue q = RValue_MakeReal(3);
  DS_Queue(queue)->Enqueue(&q);
  DS_CreateGrid(3, 2);
  DS_CreateStack();
  DS_CreatePriority();
  Buffer_Create(1500, 1, 1);
  std::vector<uint32_t> words = {0xC0020000u, 7, 0x07520000u, 0x9C500000u};
  CCode listed(424242, false);
  listed.m_compiled = nullptr;
  listed.m_name = "fuzz";
  auto* vm = new VMBuffer();
  vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
  vm->m_size = int32_t(words.size() * 4);
  listed.m_pVM = vm;

  const uint8_t mode = data[0] % 3;
  if (mode == 0) {
    std::vector<uint8_t> packet = Header(0);
    packet.resize(12);
    packet.insert(packet.end(), data + 2, data + size);
    if (packet.size() >= 16) {
      uint32_t command;
      std::memcpy(&command, packet.data() + 12, 4);
      // 10 runs sent code (road 2); 14 orders a restart of a game not running here.
      if (command != 10 && command != 14 && command != 19) Send(packet);
    }
  } else if (mode == 1) {
    static const uint32_t kRequests[] = {1, 7, 8, 11, 12, 13, 15, 16, 17, 18, 3, 99};
    std::vector<uint8_t> packet = Header(19);
    const uint32_t count = data[1] & 0x0F;
    Put(packet, count);
    size_t at = 2;
    for (uint32_t i = 0; i < count && at < size; ++i) {
      Put(packet, kRequests[data[at++] % (sizeof kRequests / sizeof kRequests[0])]);
      const size_t n = at < size ? data[at++] % 24 : 0;
      for (size_t k = 0; k < n && at < size; ++k) packet.push_back(data[at++]);
    }
    Send(packet);
  } else {
    std::vector<uint8_t> block(data + 2, data + size);
    // text, then bytecode: the branches of the bytecode go forward.
    if (block.size() >= 4) {
      uint32_t textSize;
      std::memcpy(&textSize, block.data(), 4);
      const uint64_t codeAt = 4 + uint64_t(textSize) + 4;
      if (codeAt <= block.size()) {
        uint32_t codeSize;
        std::memcpy(&codeSize, block.data() + codeAt - 4, 4);
        if (codeAt + codeSize <= block.size()) Forward(block.data() + codeAt, codeSize);
      }
    }
    std::vector<uint8_t> packet = Header(10);
    Put(packet, 1);
    Put(packet, 5);
    packet.insert(packet.end(), block.begin(), block.end());
    const bool saved = g_ErrorSuppress;
    Send(packet);
    g_ErrorSuppress = saved;
    g_ErrorRaised = false;
  }
  Debug_Shutdown();
  DS_FreeAll();
  Buffer_FreeAll();
  return 0;
}
