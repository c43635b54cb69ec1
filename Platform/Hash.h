// The engine's hash containers.
//
// CHashMap: open addressing with Robin Hood displacement over a power-of-two
// entry array; grows (doubles) once the count passes capacity x 0.6.
// CHash: chained hash on integer ids, bucket = key & mask, each bucket's chain
// kept in insertion order; an index beside the chains (Platform/HashIndex.h)
// finds a key's node without walking its bucket.
//
// Storage comes from the memory manager. Neither container locks; owners do.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/HashIndex.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Key hashes (31-bit results are taken by the map itself).

inline uint32_t Hash_Int(int32_t key) {
  return 1u - static_cast<uint32_t>(key) * 0x61C8864Fu;
}

inline uint32_t Hash_Pointer(const void* p) {
  // The low 32 bits of the address as a signed number, shifted arithmetically.
  int32_t a = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
  return static_cast<uint32_t>(a >> 6) * 7u + 1u;
}

uint32_t Hash_Murmur3(const void* data, size_t length, uint32_t seed);

inline uint32_t Hash_Text(const char* text) {
  return Hash_Murmur3(text, std::strlen(text), 0);
}

// How a key kind hashes and compares. Integer ids, object pointers and
// NUL-terminated names (compared by their text) are the kinds the engine uses.
template <typename K, typename Enable = void>
struct CHashMapKey;

template <typename K>
struct CHashMapKey<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
  static uint32_t Hash(K key) { return Hash_Int(static_cast<int32_t>(key)); }
  static bool Equal(K a, K b) { return a == b; }
};

template <typename T>
struct CHashMapKey<T*, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>>> {
  static uint32_t Hash(const T* key) { return Hash_Pointer(key); }
  static bool Equal(const T* a, const T* b) { return a == b; }
};

template <>
struct CHashMapKey<const char*> {
  static uint32_t Hash(const char* key) { return Hash_Text(key); }
  static bool Equal(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
};

template <>
struct CHashMapKey<char*> {
  static uint32_t Hash(const char* key) { return Hash_Text(key); }
  static bool Equal(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
};

// ---------------------------------------------------------------------------

template <typename K, typename V, typename KeyOps = CHashMapKey<K>>
class CHashMap {
 public:
  struct Element {
    V value;
    K key;
    // Bit 31 marks the entry in use; bits 0..30 are the key's hash. A key whose
    // 31-bit hash is 0 is therefore still told apart from an empty entry.
    uint32_t tag;

    bool InUse() const { return tag != 0; }
    uint32_t Hash() const { return tag & 0x7FFFFFFFu; }
  };

  // State of a bounded walk: stops once `count` entries were returned.
  struct Cursor {
    int index = 0;
    int visited = 0;
  };

  explicit CHashMap(int capacity = 8) { Init(capacity); }
  // A map over entry storage that its owner provides and keeps (`capacity`, a
  // power of two, entries): used until the map grows or is rebuilt, never freed by it.
  CHashMap(Element* storage, int capacity) {
    m_capacity = capacity;
    m_mask = static_cast<uint32_t>(capacity - 1);
    m_threshold = static_cast<int>(static_cast<float>(capacity) * 0.6f);
    m_count = 0;
    m_elements = storage;
    m_borrowed = true;
    std::memset(static_cast<void*>(storage), 0, sizeof(Element) * capacity);
  }
  ~CHashMap() { ReleaseStorage(m_elements); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // Fresh, empty storage of `capacity` entries (rounded up to a power of two).
  void Init(int capacity) {
    ReleaseStorage(m_elements);
    m_elements = nullptr;
    SetStorage(RoundUp(capacity));
  }

  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  int Threshold() const { return m_threshold; }
  const Element& At(int i) const { return m_elements[i]; }
  Element& At(int i) { return m_elements[i]; }

  static uint32_t HashOf(const K& key) { return KeyOps::Hash(key) & 0x7FFFFFFFu; }

  // Adds the key or replaces the value of the entry that holds it.
  void Insert(K key, V value) {
    if (m_threshold < m_count) Grow();
    m_count++;
    Element placed{value, key, HashOf(key) | 0x80000000u};
    bool original = true;
    uint32_t i = placed.Hash() & m_mask;
    uint32_t d = 0;
    for (;;) {
      Element& e = m_elements[i];
      if (!e.InUse()) {
        e = placed;
        return;
      }
      uint32_t ed = Distance(i, e);
      if (ed < d) {
        Element resident = e;
        e = placed;
        placed = resident;
        d = ed;
        original = false;
      } else if (ed == d && original && e.tag == placed.tag && KeyOps::Equal(e.key, placed.key)) {
        e.key = placed.key;
        e.value = placed.value;
        m_count--;
        return;
      }
      d++;
      i = (i + 1) & m_mask;
    }
  }

  // Index of the entry holding the key (hash and key must match), or -1.
  int FindIndex(const K& key) const {
    uint32_t tag = HashOf(key) | 0x80000000u;
    uint32_t i = tag & m_mask;
    for (uint32_t k = 0; k <= m_mask; k++) {
      const Element& e = m_elements[i];
      if (!e.InUse()) return -1;
      if (e.tag == tag && KeyOps::Equal(e.key, key)) return static_cast<int>(i);
      if (Distance(i, e) < k) return -1;
      i = (i + 1) & m_mask;
    }
    return -1;
  }

  V* Find(const K& key) {
    int i = FindIndex(key);
    return i < 0 ? nullptr : &m_elements[i].value;
  }
  const V* Find(const K& key) const {
    int i = FindIndex(key);
    return i < 0 ? nullptr : &m_elements[i].value;
  }

  // Backward-shift removal: followers that are away from their home slot move
  // back one place, so every remaining key stays reachable.
  void RemoveAt(int index) {
    if (index < 0 || index > static_cast<int>(m_mask) || !m_elements[index].InUse()) return;
    uint32_t i = static_cast<uint32_t>(index);
    for (;;) {
      uint32_t n = (i + 1) & m_mask;
      const Element& next = m_elements[n];
      if (!next.InUse() || Distance(n, next) == 0) break;
      m_elements[i] = next;
      i = n;
    }
    m_elements[i].tag = 0;
    m_count--;
  }

  bool Remove(const K& key) {
    int i = FindIndex(key);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }

  // Entry-order walk: start with index 0; returns null at the end.
  V* GetNext(int& index, K* keyOut = nullptr) {
    while (index >= 0 && index < m_capacity) {
      Element& e = m_elements[index++];
      if (e.InUse()) {
        if (keyOut) *keyOut = e.key;
        return &e.value;
      }
    }
    return nullptr;
  }

  // The n-th entry in use in entry order, or null.
  V* GetNth(int n, K* keyOut = nullptr) {
    if (n < 0 || n > m_count) return nullptr;
    for (int i = 0; i < m_capacity; i++) {
      Element& e = m_elements[i];
      if (!e.InUse()) continue;
      if (n-- == 0) {
        if (keyOut) *keyOut = e.key;
        return &e.value;
      }
    }
    return nullptr;
  }

  // Like GetNext, but empties each entry it returns; for draining a whole map.
  bool TakeNext(int& index, K* keyOut, V* valueOut) {
    while (index >= 0 && index < m_capacity) {
      Element& e = m_elements[index++];
      if (e.InUse()) {
        if (keyOut) *keyOut = e.key;
        if (valueOut) *valueOut = e.value;
        e.tag = 0;
        m_count--;
        return true;
      }
    }
    return false;
  }

  // Bounded walk: stops as soon as `count` entries were returned.
  V* Next(Cursor& c, K* keyOut = nullptr) {
    if (c.visited >= m_count) return nullptr;
    V* v = GetNext(c.index, keyOut);
    if (v) c.visited++;
    return v;
  }

  // Rebuilds into the smallest power of two >= max(minimum, count x 1.6666666)
  // when that is not larger than the current capacity.
  void Shrink(int minimum) {
    int want = static_cast<int>(m_count * 1.6666666);
    if (want < minimum) want = minimum;
    int cap = RoundUp(want);
    if (cap > m_capacity) return;
    Rebuild(cap);
  }

  // Empties the map, keeping its storage.
  void Clear() {
    if (m_elements) std::memset(static_cast<void*>(m_elements), 0, sizeof(Element) * m_capacity);
    m_count = 0;
  }

 private:
  static int RoundUp(int n) {
    int c = 1;
    while (c < n && c < (1 << 30)) c <<= 1;
    return c;
  }

  uint32_t Distance(uint32_t i, const Element& e) const {
    return (static_cast<uint32_t>(m_capacity) + i - (e.tag & m_mask)) & m_mask;
  }

  void ReleaseStorage(Element* storage) {
    if (!m_borrowed) MemoryManager_Free(storage);
    m_borrowed = false;
  }

  void SetStorage(int capacity) {
    m_capacity = capacity;
    m_mask = static_cast<uint32_t>(capacity - 1);
    m_threshold = static_cast<int>(static_cast<float>(capacity) * 0.6f);
    m_count = 0;
    m_elements = static_cast<Element*>(
        MemoryManager_Alloc(sizeof(Element) * capacity, "Platform\\MemoryManager", 69, true));
  }

  void Rebuild(int capacity) {
    Element* old = m_elements;
    const bool borrowed = m_borrowed;
    int oldCapacity = m_capacity;
    m_borrowed = false;
    SetStorage(capacity);
    for (int i = 0; i < oldCapacity; i++)
      if (old[i].InUse()) Insert(old[i].key, old[i].value);
    if (!borrowed) MemoryManager_Free(old);
  }

  void Grow() { Rebuild(m_capacity * 2); }

  int m_capacity = 0;
  int m_count = 0;
  uint32_t m_mask = 0;
  int m_threshold = 0;
  Element* m_elements = nullptr;
  bool m_borrowed = false;  // m_elements belongs to the owner of the map
};

// The n-th entry in use of a map in entry order (and its key), or null.
template <typename K, typename V, typename O>
V* HashMap_GetNth(CHashMap<K, V, O>& map, int n, K* keyOut = nullptr) {
  return map.GetNth(n, keyOut);
}

// ---------------------------------------------------------------------------

// Chained hash keyed by small integer ids; T is the pointee type of the values.
template <typename T>
class CHash {
 public:
  struct Node {
    Node* prev;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* head;
    Node* tail;
  };

  // What Clear does with each value.
  enum ClearMode { kKeep = 0, kDelete = 1, kFree = 2, kDestructFree = 3 };

  explicit CHash(int bucketCount) {
    int c = 1;
    while (c < bucketCount && c < (1 << 30)) c <<= 1;
    m_buckets = static_cast<Bucket*>(MemoryManager_Alloc(sizeof(Bucket) * c, "Platform/Hash", 306, true));
    m_mask = c - 1;
  }
  ~CHash() {
    Clear(kKeep);
    MemoryManager_Free(m_buckets);
  }
  CHash(const CHash&) = delete;
  CHash& operator=(const CHash&) = delete;

  int Count() const { return m_count; }
  int BucketCount() const { return m_mask + 1; }
  Bucket& GetBucket(int i) { return m_buckets[i]; }

  // Appends a node at the tail of the key's bucket; an existing key is not
  // looked for (a later Find still answers the older node).
  void Insert(int32_t key, T* value) {
    Node* n = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), "Platform/Hash", 306, false));
    n->key = key;
    n->value = value;
    n->next = nullptr;
    Bucket& b = m_buckets[key & m_mask];
    n->prev = b.tail;
    if (b.tail)
      b.tail->next = n;
    else
      b.head = n;
    b.tail = n;
    m_count++;
    m_index.Add(key, n);
  }

  T* Find(int32_t key) const {
    const typename Index::Slot* s = m_index.Find(key);
    return s ? s->oldest->value : nullptr;
  }

  // Removes the oldest node of the key (the one Find answers).
  bool Delete(int32_t key) {
    typename Index::Slot* s = m_index.Find(key);
    if (!s) return false;
    Node* n = s->oldest;
    Forget(s, n);
    RemoveNode(m_buckets[key & m_mask], n);
    return true;
  }

  // Removes the node that holds this very value under the key, wherever it
  // stands among nodes of the same key.
  bool DeleteEntry(int32_t key, const T* value) {
    typename Index::Slot* s = m_index.Find(key);
    if (!s) return false;
    Node* n = s->oldest;
    if (n->value == value) {
      Forget(s, n);
    } else {
      // A later node of the same key: only keys held more than once walk.
      do n = n->next;
      while (n && (n->key != key || n->value != value));
      if (!n) return false;
      s->nodes--;
    }
    RemoveNode(m_buckets[key & m_mask], n);
    return true;
  }

  void Clear(int mode) {
    for (int i = m_mask; i >= 0; i--) {
      Node* n = m_buckets[i].head;
      m_buckets[i].head = m_buckets[i].tail = nullptr;
      // A detached chain is no longer found, also by the values' destructors.
      for (Node* f = n; f; f = f->next) Forget(m_index.Find(f->key), f);
      while (n) {
        Node* next = n->next;
        ReleaseValue(n->value, mode);
        MemoryManager_Free(n);
        m_count--;
        n = next;
      }
    }
  }

  // Walk: buckets ascending, each bucket's nodes in insertion order.
  class Iterator {
   public:
    explicit Iterator(CHash& h) : m_hash(h) {}
    // Returns the next node's value (and key), or false at the end.
    bool Next(int32_t* keyOut, T** valueOut) {
      while (!m_node) {
        if (m_bucket > m_hash.m_mask) return false;
        m_node = m_hash.m_buckets[m_bucket++].head;
      }
      if (keyOut) *keyOut = m_node->key;
      if (valueOut) *valueOut = m_node->value;
      m_node = m_node->next;
      return true;
    }

   private:
    CHash& m_hash;
    int m_bucket = 0;
    Node* m_node = nullptr;
  };

 private:
  using Index = CHashIdIndex<Node>;

  // The index lets go of `oldest`, the oldest node of its key: the next
  // node of the key (later in the same bucket) takes its place, or the key
  // leaves the index.
  void Forget(typename Index::Slot* s, Node* oldest) {
    if (s->nodes == 1) {
      m_index.Remove(s);
      return;
    }
    Node* next = oldest->next;
    while (next->key != oldest->key) next = next->next;
    s->oldest = next;
    s->nodes--;
  }

  void RemoveNode(Bucket& b, Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      b.head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      b.tail = n->prev;
    MemoryManager_Free(n);
    m_count--;
  }

  static void ReleaseValue(T* v, int mode) {
    if (!v) return;
    if constexpr (std::is_void_v<T>) {
      if (mode == kFree || mode == kDestructFree) MemoryManager_Free(v);
    } else {
      if (mode == kDelete) {
        delete v;
      } else if (mode == kFree) {
        MemoryManager_Free(v);
      } else if (mode == kDestructFree) {
        v->~T();
        MemoryManager_Free(v);
      }
    }
  }

  Bucket* m_buckets = nullptr;
  int m_mask = 0;
  int m_count = 0;
  Index m_index;
};

template <typename T>
using HashMapIterator = typename CHash<T>::Iterator;
