/*
 * Turns the machine id into a stable identifier by computing HMAC-SHA1 step by step over a fixed
 * text, with the id as the key. OS_GetInfo reads the id, has OS_DeviceIdFrom hash it and hands out
 * an allocated copy, or a fixed message when the read fails.
 */
#include "Files/Base/DeviceId.h"

#include <cstdint>
#include <cstring>

#include "Linux/MachineId.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sha1.h"

namespace {

// Fixed per application: the identifier is stable on one machine, yet the
// machine id cannot be recovered from it nor matched with other programs'.
constexpr char kApplicationText[] = "Tessaro device identifier";
constexpr uint32_t kBlock = 64;

// Finishes the hash and writes its words out high byte first: byte 5 is word 1 shifted right by
// 16.
void Digest(SHA1Context* c, uint8_t out[20]) {
  SHA1Result(c);
  for (int i = 0; i < 20; ++i) out[i] = uint8_t(c->intermediateHash[i / 4] >> (24 - 8 * (i % 4)));
}

}  // namespace

void OS_DeviceIdFrom(const char* machineId, char out[41]) {
  uint8_t key[kBlock] = {};
  const size_t n = std::strlen(machineId);
  // HMAC wants a key of one 64-byte block: a longer id is reduced to its 20-byte digest, a shorter
  // one stays zero-padded.
  if (n > kBlock) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, machineId, uint32_t(n));
    Digest(&c, key);
  } else {
    std::memcpy(key, machineId, n);
  }
  uint8_t pad[kBlock];
  for (uint32_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
  SHA1Context inner;
  SHA1Reset(&inner);
  SHA1Input(&inner, pad, kBlock);
  SHA1Input(&inner, kApplicationText, uint32_t(sizeof kApplicationText - 1));
  uint8_t innerDigest[20];
  Digest(&inner, innerDigest);
  for (uint32_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
  SHA1Context outer;
  SHA1Reset(&outer);
  SHA1Input(&outer, pad, kBlock);
  SHA1Input(&outer, innerDigest, 20);
  SHA1Result(&outer);
  SHA1_ToHex(&outer, out);
}

void OS_GetInfo(char** holder) {
  char id[MACHINE_ID_SIZE];
  char hashed[41];
  const char* text = "NOT SUPPORTED";
  if (MachineId_Read(id)) {
    OS_DeviceIdFrom(id, hashed);
    text = hashed;
  }
  std::memset(id, 0, sizeof id);
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  *holder = copy;
}
