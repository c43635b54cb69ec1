/*
 * Checks the hash functions against fixed values, then the containers built around them and the
 * growable arrays. CHashMap keeps one value per key in a table of slots that it probes, while
 * CHash keeps a node for each insertion, duplicates included, in a fixed number of buckets. Both
 * are also compared with a simple reference model under random operations from a fixed seed, so a
 * failure repeats. The CHash and cARRAY tests share Counted::live, which shows whether values were
 * destroyed, so each test has to bring it back to 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Platform/Hash.h"
#include "Platform/cARRAY.h"

TEST(HashFunctions, KnownValues) {
  EXPECT_EQ(Hash_Int(0), 1u);
  EXPECT_EQ(Hash_Int(1), 1u - 0x61C8864Fu);
  EXPECT_EQ(Hash_Int(-1), 1u + 0x61C8864Fu);
  // The address is shifted right by 6, multiplied by 7 and raised by 1: 0x1000 gives 64, then 448,
  // then 449.
  EXPECT_EQ(Hash_Pointer(reinterpret_cast<void*>(uintptr_t{0x1000})), (0x1000u >> 6) * 7u + 1u);
  // Arithmetic shift of the address as a signed 32-bit number.
  EXPECT_EQ(Hash_Pointer(reinterpret_cast<void*>(uintptr_t{0x80000000})),
            static_cast<uint32_t>(static_cast<int32_t>(0xFE000000u) * 7 + 1));
  // MurmurHash3 x86_32 reference values.
  EXPECT_EQ(Hash_Murmur3("", 0, 0), 0u);
  EXPECT_EQ(Hash_Murmur3("", 0, 1), 0x514E28B7u);
  EXPECT_EQ(Hash_Text("test"), 0xBA6BD213u);
  EXPECT_EQ(Hash_Text("Hello, world!"), 0xC0363E43u);
  EXPECT_EQ(Hash_Text("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
}

// The threshold is six tenths of the capacity rounded down: 4.8 gives 4, 9.6 gives 9, 19.2 gives
// 19. An insert grows the map only if the count is already above it, so 8 slots take five entries
// and the sixth insert doubles them.
TEST(CHashMap, GrowsAtSixTenthsLoad) {
  struct Case { int capacity, threshold; };
  for (Case c : {Case{8, 4}, Case{16, 9}, Case{32, 19}}) {
    CHashMap<int, int> m(c.capacity);
    EXPECT_EQ(m.Threshold(), c.threshold) << c.capacity;
  }
  CHashMap<int, int> m(8);
  for (int i = 0; i < 5; i++) m.Insert(i, i * 10);
  EXPECT_EQ(m.Capacity(), 8);
  EXPECT_EQ(m.Count(), 5);
  m.Insert(5, 50);
  EXPECT_EQ(m.Capacity(), 16);
  EXPECT_EQ(m.Threshold(), 9);
  EXPECT_EQ(m.Count(), 6);
  for (int i = 0; i < 6; i++) {
    ASSERT_NE(m.Find(i), nullptr);
    EXPECT_EQ(*m.Find(i), i * 10);
  }
}

TEST(CHashMap, ReplaceKeepsCount) {
  CHashMap<int, int> m(8);
  m.Insert(7, 1);
  m.Insert(7, 2);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(*m.Find(7), 2);
  EXPECT_EQ(m.Find(8), nullptr);
}

// The search stops at key 1, whose hash 0x9E3779B2 has bit 31 set. It is stored as 0x1E3779B2.
TEST(CHashMap, HashStoredWithBit31Cleared) {
  CHashMap<int, int> m(8);
  int key = 0;
  while ((Hash_Int(key) & 0x80000000u) == 0) key++;
  m.Insert(key, 3);
  int i = m.FindIndex(key);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m.At(i).Hash(), Hash_Int(key) & 0x7FFFFFFFu);
  // A lone entry sits in its home slot, the hash masked by capacity minus one: 0x1E3779B2 & 7 is
  // 2.
  EXPECT_EQ(static_cast<uint32_t>(i), m.At(i).Hash() & 7u);
}

TEST(CHashMap, KeyWithZeroHashIsNotAnEmptySlot) {
  // Hash_Int(k) == 0 or 0x80000000 gives a 31-bit hash of 0.
  // 1 - k*0x61C8864F == 0 (mod 2^32) -> k = inverse(0x61C8864F).
  uint32_t inv = 1;
  // Newton's iteration for the inverse of an odd number modulo 2^32. The start value 1 is right in
  // the lowest bit and each step doubles the number of right bits, so five steps reach all 32.
  for (int i = 0; i < 5; i++) inv *= 2 - 0x61C8864Fu * inv;
  int32_t key = static_cast<int32_t>(inv);
  ASSERT_EQ(Hash_Int(key) & 0x7FFFFFFFu, 0u);
  CHashMap<int, int> m(8);
  m.Insert(key, 42);
  m.Insert(1, 1);
  EXPECT_EQ(m.Count(), 2);
  ASSERT_NE(m.Find(key), nullptr);
  EXPECT_EQ(*m.Find(key), 42);
  // The walk must also count the entry whose stored hash is 0; if 0 meant an empty slot, it would
  // see only one.
  int index = 0, k = 0, seen = 0;
  while (m.GetNext(index, &k)) seen++;
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(m.Remove(key));
  EXPECT_EQ(m.Find(key), nullptr);
  EXPECT_EQ(*m.Find(1), 1);
}

TEST(CHashMap, IntKeysSharingLow31BitsStayDistinct) {
  CHashMap<int, int> m(8);
  // Keys that differ only in bit 31 after the multiply share the 31-bit hash.
  int a = 5;
  // Multiplying bit 31 by an odd number leaves just bit 31, modulo 2^32. The two full hashes
  // therefore differ only in the bit that the map clears, and only comparing the keys can separate
  // them.
  int b = static_cast<int>(static_cast<uint32_t>(a) ^ 0x80000000u);
  ASSERT_EQ(Hash_Int(a) & 0x7FFFFFFFu, Hash_Int(b) & 0x7FFFFFFFu);
  m.Insert(a, 1);
  m.Insert(b, 2);
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(*m.Find(a), 1);
  EXPECT_EQ(*m.Find(b), 2);
}

TEST(CHashMap, RemovalInsideProbeRunKeepsKeysFindable) {
  // Keys that all land on the same home slot of a 16-entry map form one run.
  CHashMap<int, int> m(16);
  std::vector<int> keys;
  for (int k = 0; keys.size() < 6; k++)
    if ((Hash_Int(k) & 15u) == 3u) keys.push_back(k);
  for (int k : keys) m.Insert(k, k + 1000);
  // Removes each position of the run in turn, from a new copy each time. Simply emptying the slot
  // would leave a gap at which the search for later keys stops. Six entries stay under the
  // threshold of 9, so no growth rebuilds the run and hides such a loss.
  for (size_t r = 0; r < keys.size(); r++) {
    CHashMap<int, int> copy(16);
    for (int k : keys) copy.Insert(k, k + 1000);
    ASSERT_TRUE(copy.Remove(keys[r]));
    EXPECT_EQ(copy.Count(), 5);
    for (size_t j = 0; j < keys.size(); j++) {
      if (j == r) {
        EXPECT_EQ(copy.FindIndex(keys[j]), -1);
      } else {
        ASSERT_NE(copy.Find(keys[j]), nullptr) << "removed " << r << " lost " << j;
        EXPECT_EQ(*copy.Find(keys[j]), keys[j] + 1000);
      }
    }
  }
}

// Keys range from -100 to 599 and two of three operations insert, so replacing, removing and
// failing to remove all occur often while the map grows. The last loop looks up every possible
// key, present or not.
TEST(CHashMap, MatchesReferenceUnderRandomOperations) {
  std::mt19937 rng(1234);
  CHashMap<int, int> m(8);
  std::map<int, int> ref;
  for (int step = 0; step < 20000; step++) {
    int key = static_cast<int>(rng() % 700) - 100;
    int op = rng() % 3;
    if (op < 2) {
      m.Insert(key, step);
      ref[key] = step;
    } else {
      EXPECT_EQ(m.Remove(key), ref.erase(key) == 1);
    }
    ASSERT_EQ(m.Count(), static_cast<int>(ref.size()));
  }
  for (int key = -100; key < 600; key++) {
    auto it = ref.find(key);
    int* v = m.Find(key);
    if (it == ref.end()) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, it->second);
    }
  }
}

TEST(CHashMap, TextKeysCompareTheText) {
  CHashMap<const char*, int> m(8);
  std::string a = "alpha", b = "beta";
  m.Insert(a.c_str(), 1);
  m.Insert(b.c_str(), 2);
  std::string lookup = "alpha";  // different storage, same text
  ASSERT_NE(m.Find(lookup.c_str()), nullptr);
  EXPECT_EQ(*m.Find(lookup.c_str()), 1);
  EXPECT_EQ(m.Find("gamma"), nullptr);
  // The pointer is new but the text is the same, so this replaces the value and the count stays at
  // 2.
  m.Insert(lookup.c_str(), 3);
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(*m.Find("alpha"), 3);
}

// A key kind whose hash always collides: only the key comparison can tell
// two names apart.
struct CollidingText {
  static uint32_t Hash(const char*) { return 77; }
  static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

TEST(CHashMap, TextKeysWithEqualHashesStayApart) {
  // All three keys start from slot 77 & 7 = 5, so they form one run; removing "x", the first of
  // them, must not cut off "z".
  CHashMap<const char*, int, CollidingText> m(8);
  m.Insert("x", 1);
  m.Insert("y", 2);
  m.Insert("z", 3);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(*m.Find("x"), 1);
  EXPECT_EQ(*m.Find("y"), 2);
  EXPECT_EQ(*m.Find("z"), 3);
  EXPECT_EQ(m.Find("w"), nullptr);
  EXPECT_TRUE(m.Remove("x"));
  EXPECT_EQ(*m.Find("z"), 3);
}

// Hash_Pointer drops the low six address bits, so neighbouring ints in this array hash alike and
// the pointers themselves must be compared.
TEST(CHashMap, PointerKeys) {
  int objects[20];
  CHashMap<int*, int*> m(8);
  for (int& o : objects) m.Insert(&o, &o);
  EXPECT_EQ(m.Count(), 20);
  for (int& o : objects) EXPECT_EQ(*m.Find(&o), &o);
  // A null key is an ordinary miss and must not match an empty slot.
  EXPECT_EQ(m.Find(nullptr), nullptr);
}

TEST(CHashMap, IterationForms) {
  CHashMap<int, int> m(16);
  for (int i = 0; i < 7; i++) m.Insert(i * 3, i);
  std::vector<int> order;
  int index = 0, key = 0;
  while (m.GetNext(index, &key)) order.push_back(key);
  ASSERT_EQ(order.size(), 7u);
  // Entry order: GetNth walks the same sequence.
  for (int n = 0; n < 7; n++) {
    int k = -1;
    ASSERT_NE(HashMap_GetNth(m, n, &k), nullptr);
    EXPECT_EQ(k, order[n]);
  }
  // Valid positions run from 0 to Count() - 1; anything outside, negative included, gives null.
  EXPECT_EQ(m.GetNth(7), nullptr);
  EXPECT_EQ(m.GetNth(-1), nullptr);
  EXPECT_EQ(m.GetNth(100), nullptr);

  CHashMap<int, int>::Cursor c;
  int seen = 0;
  while (m.Next(c)) seen++;
  EXPECT_EQ(seen, 7);

  int v = 0;
  // The index holds the walk's position, so it must return to 0 before a new walk. TakeNext
  // removes each entry it hands out and leaves the map empty.
  index = 0;
  seen = 0;
  while (m.TakeNext(index, &key, &v)) seen++;
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Find(0), nullptr);
}

TEST(CHashMap, ShrinkRebuildsSmaller) {
  CHashMap<int, int> m(8);
  for (int i = 0; i < 100; i++) m.Insert(i, i);
  // 128 slots have a threshold of 76, so the 78th insert moves to 256. The removals below do not
  // shrink the map; only Shrink does.
  EXPECT_EQ(m.Capacity(), 256);
  for (int i = 10; i < 100; i++) m.Remove(i);
  m.Shrink(16);  // 10 x 1.666 = 16
  EXPECT_EQ(m.Capacity(), 16);
  for (int i = 0; i < 10; i++) EXPECT_EQ(*m.Find(i), i);
  m.Shrink(64);  // would be larger: left alone
  EXPECT_EQ(m.Capacity(), 16);
}

// The destructor is virtual because Clear deletes through Counted pointers, and a derived value
// must run its own destructor.
struct Counted {
  static int live;
  int id;
  explicit Counted(int i) : id(i) { live++; }
  virtual ~Counted() { live--; }
};
int Counted::live = 0;

TEST(CHash, BucketsAscendingAndInsertionOrderWithinBucket) {
  CHash<Counted> h(4);
  Counted a(1), b(5), c(2), d(9), e(5);
  h.Insert(5, &b);
  h.Insert(2, &c);
  h.Insert(1, &a);
  h.Insert(9, &d);
  h.Insert(5, &e);  // duplicate key: second node, find keeps the older one
  EXPECT_EQ(h.Count(), 5);
  EXPECT_EQ(h.Find(5), &b);
  std::vector<std::pair<int, Counted*>> walk;
  HashMapIterator<Counted> it(h);
  int32_t key;
  Counted* value;
  while (it.Next(&key, &value)) walk.push_back({key, value});
  // With 4 buckets the bucket is key & 3: keys 5, 1, 9 and 5 share bucket 1 in the order they were
  // inserted, and key 2 follows in bucket 2.
  std::vector<std::pair<int, Counted*>> want = {{5, &b}, {1, &a}, {9, &d}, {5, &e}, {2, &c}};
  EXPECT_EQ(walk, want);
  EXPECT_TRUE(h.Delete(5));
  EXPECT_EQ(h.Find(5), &e);
  EXPECT_FALSE(h.Delete(42));
  EXPECT_EQ(h.Count(), 4);
  EXPECT_EQ(h.Find(-3), nullptr);
}

TEST(CHash, DeleteEntryTakesOnlyThatValuesNode) {
  CHash<Counted> h(4);
  Counted a(5), b(5), c(1);
  h.Insert(5, &a);
  h.Insert(1, &c);
  h.Insert(5, &b);
  EXPECT_FALSE(h.DeleteEntry(5, &c));  // the value is there, but under another key
  EXPECT_TRUE(h.DeleteEntry(5, &b));   // the newer node of the key
  EXPECT_EQ(h.Find(5), &a);
  EXPECT_FALSE(h.DeleteEntry(5, &b));
  EXPECT_TRUE(h.DeleteEntry(5, &a));
  EXPECT_EQ(h.Find(5), nullptr);
  EXPECT_EQ(h.Find(1), &c);
  EXPECT_EQ(h.Count(), 1);
}

// Many keys per bucket (ids in the shape instances get them, with some keys
// held twice and negative ones), against a reference that keeps every node
// in insertion order: finds answer the oldest node of a key, deletes take the
// oldest (or that value's) node, and the walk stays buckets ascending, each
// bucket in insertion order, through the index growing and shrinking.
TEST(CHash, MatchesInsertionOrderReferenceAtScale) {
  constexpr int kBuckets = 16;
  CHash<Counted> h(kBuckets);
  std::vector<Counted*> values;
  std::vector<std::pair<int32_t, Counted*>> model;  // every node, oldest first
  std::mt19937 rng(95);
  auto oldest = [&](int32_t key) -> Counted* {
    for (auto& [k, v] : model)
      if (k == key) return v;
    return nullptr;
  };
  // Mirrors both deletes: with a null value it takes the key's oldest node, as Delete does, and
  // otherwise only the node holding that value, as DeleteEntry does.
  auto erase = [&](int32_t key, Counted* value) {
    for (size_t i = 0; i < model.size(); i++)
      if (model[i].first == key && (!value || model[i].second == value)) {
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    return false;
  };
  // Each new id is taken from here and then counted up, so next is above every key in use and
  // looking it up must fail.
  int32_t next = 100000;
  for (int round = 0; round < 6000; round++) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 5 || model.empty()) {
      // Mostly new ids; now and then one already held, or a negative one.
      int32_t key = next++;
      if (op == 1 && !model.empty()) key = model[rng() % model.size()].first;
      if (op == 2) key = -static_cast<int32_t>(rng() % 50) - 1;
      values.push_back(new Counted(key));
      h.Insert(key, values.back());
      model.push_back({key, values.back()});
    } else if (op < 8) {
      // Operation 7 asks for the neighbouring key, which may or may not be held; the hash and the
      // model must agree either way.
      const int32_t key = model[rng() % model.size()].first + (op == 7 ? 1 : 0);
      EXPECT_EQ(h.Delete(key), erase(key, nullptr)) << key;
    } else {
      // The binding copies the pair. A reference into the model would show another node after
      // erase shifts the entries, and the second DeleteEntry would test the wrong one.
      const auto [key, value] = model[rng() % model.size()];
      EXPECT_TRUE(h.DeleteEntry(key, value));
      erase(key, value);
      EXPECT_FALSE(h.DeleteEntry(key, value));
    }
    // The full comparison searches the model once per node, so its cost grows with the square of
    // the size; it runs every 500 rounds and at the end.
    if (round % 500 == 0 || round == 5999) {
      ASSERT_EQ(h.Count(), static_cast<int>(model.size()));
      for (const auto& [k, v] : model) ASSERT_EQ(h.Find(k), oldest(k)) << k;
      ASSERT_EQ(h.Find(next), nullptr);
      std::vector<std::pair<int32_t, Counted*>> want;
      // Builds the expected walk by filtering the model once per bucket, which keeps insertion
      // order within each. The mask also places negative keys: -1 & 15 is 15.
      for (int b = 0; b < kBuckets; b++)
        for (const auto& node : model)
          if ((node.first & (kBuckets - 1)) == b) want.push_back(node);
      std::vector<std::pair<int32_t, Counted*>> walk;
      HashMapIterator<Counted> it(h);
      int32_t key;
      Counted* value;
      while (it.Next(&key, &value)) walk.push_back({key, value});
      ASSERT_EQ(walk, want);
    }
  }
  // Emptied by deletes alone, then used again.
  while (!model.empty()) {
    EXPECT_TRUE(h.Delete(model.front().first));
    model.erase(model.begin());
  }
  EXPECT_EQ(h.Count(), 0);
  Counted again(7);
  h.Insert(100000, &again);
  EXPECT_EQ(h.Find(100000), &again);
  // The values must survive this call: one is on the stack and the loop below deletes the others.
  h.Clear(CHash<Counted>::kKeep);
  for (Counted* v : values) delete v;
}

// A value whose destructor takes nodes out of the same hash while Clear
// runs: a node of a bucket already detached is no longer found; the other
// buckets' nodes still are, and leave the hash.
struct Unregistering : Counted {
  CHash<Counted>* hash;
  Unregistering(int i, CHash<Counted>* h) : Counted(i), hash(h) {}
  // DeleteEntry needs both key and value to match, so id must equal the key the value was inserted
  // under.
  ~Unregistering() override { hash->DeleteEntry(id, this); }
};

TEST(CHash, ClearWhileValuesLeaveTheHash) {
  CHash<Counted> h(4);
  // Forty keys in 4 buckets give ten nodes each, so every destructor runs while other nodes of its
  // bucket are being cleared too.
  for (int i = 0; i < 40; i++) h.Insert(i, new Unregistering(i, &h));
  h.Clear(CHash<Counted>::kDelete);
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(h.Find(3), nullptr);
}

TEST(CHash, ClearModes) {
  {
    CHash<Counted> h(8);
    for (int i = 0; i < 5; i++) h.Insert(i, new Counted(i));
    // A null value is a legal entry: it adds to the hash's count but not to the live objects, and
    // Clear must pass over it.
    h.Insert(7, nullptr);
    EXPECT_EQ(Counted::live, 5);
    h.Clear(CHash<Counted>::kDelete);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.Find(1), nullptr);
  }
  {
    CHash<Counted> h(8);
    for (int i = 0; i < 3; i++) {
      // An object built with placement new in a MEM_ALLOC block must not be passed to delete, so
      // this mode runs the destructor and releases the memory as separate steps.
      void* mem = MEM_ALLOC(sizeof(Counted));
      h.Insert(i, new (mem) Counted(i));
    }
    h.Clear(CHash<Counted>::kDestructFree);
    EXPECT_EQ(Counted::live, 0);
  }
  {
    // Void values have no destructor to run; their blocks are only freed.
    CHash<void> h(8);
    h.Insert(1, MEM_ALLOC(40));
    h.Insert(2, MEM_ALLOC(4000));
    h.Clear(CHash<void>::kFree);
    EXPECT_EQ(h.Count(), 0);
  }
}

TEST(cARRAY, ClassAddReusesLowestNullSlotAndGrowsByStep) {
  cARRAY_CLASS<Counted> a(2, 3);
  EXPECT_EQ(a.Add(new Counted(0)), 0);
  EXPECT_EQ(a.Add(new Counted(1)), 1);
  EXPECT_EQ(a.Add(new Counted(2)), 2);
  // The array starts with 2 slots and a step of 3, so the third add takes it to 5.
  EXPECT_EQ(a.length, 5);
  // The array does not delete an entry that is overwritten, so the caller deletes it before
  // setting the slot to null.
  delete a[0];
  a[0] = nullptr;
  delete a[1];
  a[1] = nullptr;
  EXPECT_EQ(a.Add(new Counted(3)), 0);
  EXPECT_EQ(a.Add(new Counted(4)), 1);
  EXPECT_EQ(a.Add(new Counted(5)), 3);
  // The adds refilled slots 0 and 1, skipped the occupied slot 2 and took 3, so slots 0 to 3 are
  // in use.
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(a.items[4], nullptr);
  a.SetLength(0);
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.count, 0);
  // A step of 0 still grows rather than writing past the end.
  cARRAY_CLASS<Counted> fixed(1, 0);
  EXPECT_EQ(fixed.Add(new Counted(0)), 0);
  EXPECT_EQ(fixed.Add(new Counted(1)), 1);
  EXPECT_EQ(fixed.length, 2);
}

TEST(cARRAY, SetLengthKeepsEntriesAndZeroesNewOnes) {
  cARRAY_STRUCTURE<int> s;
  s.SetLength(3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(s[i], 0);
    s[i] = i + 1;
  }
  s.SetLength(1000);
  EXPECT_EQ(s[2], 3);
  EXPECT_EQ(s[999], 0);
  // Shrinking drops the third entry for good: growing back must show 0 there, not the old 3.
  s.SetLength(2);
  s.SetLength(3);
  EXPECT_EQ(s[2], 0);

  // This kind never deletes its entries, which is what allows it to hold the address of a stack
  // object.
  cARRAY_CLASS_NO_DELETE<Counted> nd;
  Counted x(1);
  nd.SetLength(4);
  nd[3] = &x;
  nd.SetLength(0);
  EXPECT_EQ(Counted::live, 1);
}

TEST(cARRAY, MemoryClearFreesOnlyHeapBlocks) {
  MemoryManager_Init();
  // Other tests may have left memory in use, so totals are compared with this start value. The
  // 1000-byte block is large enough to be counted; small pool blocks are not.
  int64_t start = MemoryManager_TotalUsed();
  cARRAY_MEMORY<char> m;
  m.SetLength(3);
  char foreign[8] = "static";
  m[0] = static_cast<char*>(MEM_ALLOC(1000));  // heap block: freed
  m[1] = foreign;                              // not the manager's: left alone
  m[2] = nullptr;
  EXPECT_EQ(MemoryManager_TotalUsed(), start + 1000);
  m.Clear();
  EXPECT_EQ(m.length, 0);
  EXPECT_EQ(m.items, nullptr);
  EXPECT_EQ(MemoryManager_TotalUsed(), start);
  EXPECT_STREQ(foreign, "static");
}

// Adding a pointer that is already held returns its first index and leaves the count alone, also
// after the array has grown.
TEST(PtrArray, AddUniqueAnswersExistingIndex) {
  PtrArray a;
  int x, y, z;
  EXPECT_EQ(PtrArray_AddUnique(&a, &x), 0);
  EXPECT_EQ(PtrArray_AddUnique(&a, &y), 1);
  EXPECT_EQ(PtrArray_AddUnique(&a, &x), 0);
  for (int i = 0; i < 20; i++) PtrArray_AddUnique(&a, reinterpret_cast<char*>(&z) + i);
  EXPECT_EQ(a.count, 22);
  EXPECT_EQ(PtrArray_AddUnique(&a, &y), 1);
  PtrArray_Free(&a);
  EXPECT_EQ(a.count, 0);
}

