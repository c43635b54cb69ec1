// CDS_Map: the ds map, a chained hash table of key and value pairs whose
// bucket count is fixed when it is made. Keys are found by their CRC-32 hash
// and then compared under the ds precision, so an int32 3 and a real 3 are
// the same key while 1 and 1.000000001 (different bytes) are two.
// The buckets keep the iteration order; once the chains grow longer than a
// couple of nodes, an index by hash beside them finds a key in constant time
// whatever the map's size.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

struct DsMapEntry {
  RValue key;
  RValue value;
};

class CDS_Map {
 public:
  static constexpr int32_t kDefaultBuckets = 256;
  // Bucket counts are rounded up to a power of two between 1 and this.
  static constexpr int32_t kMaxBuckets = 1 << 20;

  struct Node {
    Node* prev;
    Node* next;
    Node* sameHash;  // the next node with this hash, in chain order (index only)
    uint32_t hash;
    DsMapEntry entry;
  };
  struct Bucket {
    Node* head;
    Node* tail;
  };

  explicit CDS_Map(int32_t bucketCount = kDefaultBuckets);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // The key's hash (its bucket is hash AND mask).
  static uint32_t HashKey(const RValue* key);

  // False (and no change) when an equal key is present.
  bool Add(const RValue* key, const RValue* value);
  // Stores the value under the key (replacing key and value of an equal
  // entry). With `out` given it receives the old value, or the new one when
  // the key was absent; returns out.
  RValue* Set(const RValue* key, const RValue* value, RValue* out = nullptr);
  // Absent: Add and false. Present: the value is replaced and true.
  bool Replace(const RValue* key, const RValue* value);
  void Delete(const RValue* key);
  DsMapEntry* Find(const RValue* key) const;
  // The same for a text key, without making a string value.
  DsMapEntry* FindText(const char* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }

  // Iteration order: buckets ascending, each bucket in insertion order. The
  // entries handed out stay valid until the map next changes.
  DsMapEntry* FindFirst() const;
  DsMapEntry* FindLast() const;
  DsMapEntry* FindNext(const RValue* key) const;
  DsMapEntry* FindPrevious(const RValue* key) const;
  Node* FirstNode() const;
  Node* NextNode(const Node* node) const;

  // Under DsMutex: destroys the nested containers of marked values, releases
  // every key and value, frees the entries; proxy detached.
  void Clear();
  // Replaces the content by copies of the source's entries in its order.
  void Copy(const CDS_Map* source);
  void MarkValues();
  // Add with a string key and a string value (value text given) or a real.
  bool AddStringOrReal(const char* key, double real, const char* valueText);

  // Text form (Support_DsText.cpp). Read empties the map first.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  // Appends an entry without looking for an equal key (the older text form);
  // takes over the two values.
  void AppendMoved(uint32_t hash, const RValue* key, const RValue* value);

  int32_t BucketCount() const { return static_cast<int32_t>(m_mask + 1); }
  // A number no other map of the run has had (a new map may reuse the memory
  // and the pool slot of one destroyed before it, never its serial).
  uint64_t Serial() const { return m_serial; }

  DS_GCProxy* m_proxy = nullptr;
  bool m_busy = false;  // being cleared: nested destruction leaves it alone

 private:
  Node* FindNode(const RValue* key, uint32_t hash) const;
  // The first node in iteration order whose key equals the key.
  Node* FirstEqualNode(const RValue* key) const;
  Node* PreviousNode(const Node* node) const;
  void Append(Node* node);
  void Unlink(Node* node);
  void FreeAll(bool followMarks);

  // The index: open addressing with linear probing, one slot per distinct
  // hash holding the first node of its same-hash list.
  uint32_t IndexSlot(uint32_t hash) const;
  Node* IndexHead(uint32_t hash) const;
  void IndexInsert(Node* node);
  void IndexRemove(Node* node);
  void IndexBuild(uint32_t capacity);

  Bucket* m_buckets = nullptr;  // made on the first insertion
  uint32_t m_mask = 0;
  int32_t m_count = 0;
  int32_t m_otherKeys = 0;  // entries whose key is not a string
  Node** m_index = nullptr;  // made when the chains grow long
  uint32_t m_indexMask = 0;
  uint32_t m_indexUsed = 0;  // slots in use (distinct hashes)
  uint64_t m_serial;
};
