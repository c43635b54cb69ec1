#include "Files/Support/Support_DsMap.h"

#include <array>
#include <atomic>
#include <cstring>

#include "Files/Code/RefString.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"

namespace {

std::atomic<uint64_t> s_nextSerial{1};

// The CRC-32 register over exactly 8 bytes (a real or a reference), eight
// bytes per step: the same result as Crc32_Update over them.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables BuildTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < 8; k++)
    for (uint32_t i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables kCrc = BuildTables();

uint32_t Crc32Of8(const void* bytes) {
  uint32_t lo, hi;
  std::memcpy(&lo, bytes, 4);
  std::memcpy(&hi, static_cast<const char*>(bytes) + 4, 4);
  lo ^= 0xFFFFFFFFu;
  return kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
         kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^ kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) : m_serial(s_nextSerial.fetch_add(1)) {
  // A count below 1 or between powers of two is rounded up, so the mask
  // always selects a bucket that exists.
  uint32_t count = 1;
  while (static_cast<int64_t>(count) < bucketCount && count < static_cast<uint32_t>(kMaxBuckets)) count <<= 1;
  m_mask = count - 1;
}

CDS_Map::~CDS_Map() {
  Clear();
  MEM_FREE(m_buckets);
  m_buckets = nullptr;
}

namespace {

// The index is made once the chains hold this many nodes on average.
constexpr int32_t kIndexChainLength = 2;

bool IsStringKey(const RValue* key) { return key->Kind() == VALUE_STRING; }

}  // namespace

uint32_t CDS_Map::IndexSlot(uint32_t hash) const {
  // The low bits choose the bucket; the index mixes all of them.
  hash ^= hash >> 16;
  hash *= 0x7FEB352Du;
  hash ^= hash >> 15;
  return hash & m_indexMask;
}

CDS_Map::Node* CDS_Map::IndexHead(uint32_t hash) const {
  for (uint32_t i = IndexSlot(hash);; i = (i + 1) & m_indexMask) {
    Node* head = m_index[i];
    if (!head || head->hash == hash) return head;
  }
}

void CDS_Map::IndexInsert(Node* node) {
  node->sameHash = nullptr;
  uint32_t i = IndexSlot(node->hash);
  for (;; i = (i + 1) & m_indexMask) {
    Node* head = m_index[i];
    if (!head) break;
    if (head->hash == node->hash) {
      // Same-hash lists keep the chain's order: a new node goes last.
      while (head->sameHash) head = head->sameHash;
      head->sameHash = node;
      return;
    }
  }
  m_index[i] = node;
  if (++m_indexUsed * 2 > m_indexMask + 1) IndexBuild((m_indexMask + 1) * 2);
}

void CDS_Map::IndexRemove(Node* node) {
  uint32_t i = IndexSlot(node->hash);
  while (m_index[i]->hash != node->hash) i = (i + 1) & m_indexMask;
  Node* head = m_index[i];
  if (head != node) {
    while (head->sameHash != node) head = head->sameHash;
    head->sameHash = node->sameHash;
    return;
  }
  if (node->sameHash) {
    m_index[i] = node->sameHash;
    return;
  }
  // The slot empties: later members of its probe run move back into it.
  m_indexUsed--;
  uint32_t hole = i;
  for (uint32_t j = (i + 1) & m_indexMask; m_index[j]; j = (j + 1) & m_indexMask) {
    const uint32_t home = IndexSlot(m_index[j]->hash);
    // j's entry may fill the hole unless its home lies cyclically in (hole, j].
    const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (homeBetween) continue;
    m_index[hole] = m_index[j];
    hole = j;
  }
  m_index[hole] = nullptr;
}

void CDS_Map::IndexBuild(uint32_t capacity) {
  MEM_FREE(m_index);
  m_index = static_cast<Node**>(MEM_ALLOC_CLEAR(sizeof(Node*) * capacity));
  m_indexMask = capacity - 1;
  m_indexUsed = 0;
  // Iteration order, so that every same-hash list is in chain order.
  for (Node* n = FirstNode(); n; n = NextNode(n)) IndexInsert(n);
}

uint32_t CDS_Map::HashKey(const RValue* key) {
  double d;
  switch (key->Kind()) {
    case VALUE_REAL:
      return Crc32Of8(&key->val);
    case VALUE_STRING:
      return Crc32_String(RValue_GetString(key));
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
      return Crc32Of8(&key->v64);
    case VALUE_INT32:
    case VALUE_ITERATOR:
      d = key->v32;
      break;
    case VALUE_INT64:
      d = static_cast<double>(key->v64);
      break;
    case VALUE_BOOL:
      d = key->val;
      break;
    case VALUE_NULL:
      d = 0.0;
      break;
    default:  // undefined, unset
      return 0;
  }
  return Crc32Of8(&d);
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  if (m_index) {
    for (Node* n = IndexHead(hash); n; n = n->sameHash)
      if (DS_Equal(&n->entry.key, key)) return n;
    return nullptr;
  }
  if (!m_buckets) return nullptr;
  for (Node* n = m_buckets[hash & m_mask].head; n; n = n->next)
    if (n->hash == hash && DS_Equal(&n->entry.key, key)) return n;
  return nullptr;
}

CDS_Map::Node* CDS_Map::FirstEqualNode(const RValue* key) const {
  // Two strings are equal only when their texts are, and so their hashes:
  // in a map of string keys the first equal node in iteration order is the
  // first one its hash finds. Any other key may equal entries of other
  // hashes (within the precision, or a string holding its number).
  if (IsStringKey(key) && m_otherKeys == 0) return FindNode(key, HashKey(key));
  for (Node* n = FirstNode(); n; n = NextNode(n))
    if (DS_Equal(&n->entry.key, key)) return n;
  return nullptr;
}

CDS_Map::Node* CDS_Map::PreviousNode(const Node* node) const {
  if (node->prev) return node->prev;
  for (uint32_t b = node->hash & m_mask; b-- > 0;)
    if (m_buckets[b].tail) return m_buckets[b].tail;
  return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
  Node* n = FindNode(key, HashKey(key));
  return n ? &n->entry : nullptr;
}

DsMapEntry* CDS_Map::FindText(const char* key) const {
  if (!key) return nullptr;
  // A string value over the caller's text, for the comparison only: it is
  // never copied or released.
  RefString text{const_cast<char*>(key), 1, static_cast<int32_t>(std::strlen(key))};
  RValue k;
  k.pRefString = &text;
  k.flags = 0;
  k.kind = VALUE_STRING;
  return Find(&k);
}

void CDS_Map::Append(Node* node) {
  if (!m_buckets)
    m_buckets = static_cast<Bucket*>(MEM_ALLOC_CLEAR(sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1)));
  Bucket& b = m_buckets[node->hash & m_mask];
  node->next = nullptr;
  node->prev = b.tail;
  if (b.tail)
    b.tail->next = node;
  else
    b.head = node;
  b.tail = node;
  m_count++;
  if (!IsStringKey(&node->entry.key)) m_otherKeys++;
  if (m_index) {
    IndexInsert(node);
  } else if (m_count > kIndexChainLength * static_cast<int32_t>(m_mask + 1)) {
    uint32_t capacity = 16;
    while (capacity < static_cast<uint32_t>(m_count) * 4) capacity <<= 1;
    IndexBuild(capacity);
  }
}

void CDS_Map::Unlink(Node* node) {
  Bucket& b = m_buckets[node->hash & m_mask];
  if (node->prev)
    node->prev->next = node->next;
  else
    b.head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    b.tail = node->prev;
  m_count--;
  if (!IsStringKey(&node->entry.key)) m_otherKeys--;
  if (m_index) IndexRemove(node);
}

void CDS_Map::AppendMoved(uint32_t hash, const RValue* key, const RValue* value) {
  Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
  n->hash = hash;
  n->entry.key = *key;
  n->entry.value = *value;
  Append(n);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = HashKey(key);
  if (FindNode(key, hash)) return false;
  DS_NoteStored(&m_proxy, DS_KIND_MAP, this, key);
  DS_NoteStored(&m_proxy, DS_KIND_MAP, this, value);
  Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
  n->hash = hash;
  {
    DsProxyRoot root(m_proxy);
    RValue_Copy(&n->entry.key, key);
    RValue_Copy(&n->entry.value, value);
  }
  Append(n);
  return true;
}

RValue* CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
  DS_NoteStored(&m_proxy, DS_KIND_MAP, this, key);
  DS_NoteStored(&m_proxy, DS_KIND_MAP, this, value);
  const uint32_t hash = HashKey(key);
  Node* n = FindNode(key, hash);
  if (!n) {
    if (out) DS_CopyOut(out, value);
    Add(key, value);
    return out;
  }
  if (out) DS_CopyOut(out, &n->entry.value);
  // The key is replaced too: an entry found within the precision, or as
  // another kind, takes the given key. Its hash stays the stored one.
  m_otherKeys += (IsStringKey(&n->entry.key) ? 1 : 0) - (IsStringKey(key) ? 1 : 0);
  DS_Store(&n->entry.key, key, &m_proxy, DS_KIND_MAP, this);
  DS_Store(&n->entry.value, value, &m_proxy, DS_KIND_MAP, this);
  return out;
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  Node* n = FindNode(key, HashKey(key));
  if (!n) {
    Add(key, value);
    return false;
  }
  DS_Store(&n->entry.value, value, &m_proxy, DS_KIND_MAP, this);
  return true;
}

void CDS_Map::Delete(const RValue* key) {
  Node* n = FindNode(key, HashKey(key));
  if (!n) return;
  Unlink(n);
  RValue_Free(&n->entry.key);
  RValue_Free(&n->entry.value);
  MEM_FREE(n);
}

CDS_Map::Node* CDS_Map::FirstNode() const {
  if (!m_buckets || m_count == 0) return nullptr;
  for (uint32_t b = 0; b <= m_mask; b++)
    if (m_buckets[b].head) return m_buckets[b].head;
  return nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* node) const {
  if (node->next) return node->next;
  for (uint32_t b = (node->hash & m_mask) + 1; b <= m_mask; b++)
    if (m_buckets[b].head) return m_buckets[b].head;
  return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const {
  Node* n = FirstNode();
  return n ? &n->entry : nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
  if (!m_buckets || m_count == 0) return nullptr;
  for (uint32_t b = m_mask + 1; b-- > 0;)
    if (m_buckets[b].tail) return &m_buckets[b].tail->entry;
  return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
  // The first entry in iteration order whose key equals the key decides,
  // which need not be the one its own hash finds.
  const Node* n = FirstEqualNode(key);
  const Node* next = n ? NextNode(n) : nullptr;
  return next ? const_cast<DsMapEntry*>(&next->entry) : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
  const Node* n = FirstEqualNode(key);
  const Node* previous = n ? PreviousNode(n) : nullptr;
  return previous ? const_cast<DsMapEntry*>(&previous->entry) : nullptr;
}

void CDS_Map::FreeAll(bool followMarks) {
  if (!m_buckets) return;
  if (followMarks) {
    for (Node* n = FirstNode(); n; n = NextNode(n))
      if (n->entry.value.kind & DS_MARKS) DS_DestroyNested(&n->entry.value);
  }
  for (uint32_t b = 0; b <= m_mask; b++) {
    Node* n = m_buckets[b].head;
    m_buckets[b].head = m_buckets[b].tail = nullptr;
    while (n) {
      Node* next = n->next;
      RValue_Free(&n->entry.key);
      RValue_Free(&n->entry.value);
      MEM_FREE(n);
      n = next;
    }
  }
  m_count = 0;
  m_otherKeys = 0;
  MEM_FREE(m_index);
  m_index = nullptr;
  m_indexMask = 0;
  m_indexUsed = 0;
}

void CDS_Map::Clear() {
  DsMutexScope lock;
  if (m_busy) return;
  m_busy = true;
  FreeAll(true);
  DS_DetachProxy(&m_proxy);
  m_busy = false;
}

void CDS_Map::Copy(const CDS_Map* source) {
  if (!source || source == this) return;
  FreeAll(false);
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_MAP, this);
  DsProxyRoot root(m_proxy);
  for (Node* s = source->FirstNode(); s; s = source->NextNode(s)) {
    Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    n->hash = s->hash;
    RValue_Copy(&n->entry.key, &s->entry.key);
    RValue_Copy(&n->entry.value, &s->entry.value);
    Append(n);
  }
}

void CDS_Map::MarkValues() {
  for (Node* n = FirstNode(); n; n = NextNode(n)) {
    GC_MarkValue(&n->entry.key);
    GC_MarkValue(&n->entry.value);
  }
}

bool CDS_Map::AddStringOrReal(const char* key, double real, const char* valueText) {
  if (FindText(key)) return false;
  RValue k, v;
  RValue_SetUndefined(&k);
  RValue_SetUndefined(&v);
  RValue_SetString(&k, key);
  if (valueText)
    RValue_SetString(&v, valueText);
  else
    RValue_SetReal(&v, real);
  const bool added = Add(&k, &v);
  RValue_Free(&k);
  RValue_Free(&v);
  return added;
}
