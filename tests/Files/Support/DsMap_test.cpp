// Ds maps: key hashing and equality across kinds, iteration order by bucket,
// the walk operations, set and replace, bucket counts, copies and the maps
// that engine code builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DsTestUtil.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/Crc32.h"

namespace {

using DsMapTest = DsTest;

// The expected hash of a numeric key: the CRC of the bytes of its double. The tests also use it to
// work out bucket order.
uint32_t RealHash(double d) { return Crc32_Update(&d, sizeof d); }

// Follows the map's own walk and reads val, so the keys must be reals.
std::vector<double> KeysInOrder(const CDS_Map& m) {
  std::vector<double> keys;
  for (CDS_Map::Node* n = m.FirstNode(); n; n = m.NextNode(n)) keys.push_back(n->entry.key.val);
  return keys;
}

TEST_F(DsMapTest, KeysHashByValueSoIntegersMeetReals) {
  for (double d : {3.0, 0.0, -0.0, -1.5, 1e300, 1.000000001, 123456789.125})
    EXPECT_EQ(CDS_Map::HashKey(P(Value(d))), RealHash(d)) << d;
  // Integers and booleans are turned into a double before hashing. Without that, int32 3 and real
  // 3.0 would usually land in different buckets and never meet.
  EXPECT_EQ(CDS_Map::HashKey(P(Value::Int32(3))), RealHash(3.0));
  EXPECT_EQ(CDS_Map::HashKey(P(Value::Int64(3))), RealHash(3.0));
  EXPECT_EQ(CDS_Map::HashKey(P(Value::Bool(true))), RealHash(1.0));
  EXPECT_EQ(CDS_Map::HashKey(P(Value("k"))), Crc32_String("k"));
  // An undefined key hashes to 0, while a string without text hashes to all ones.
  EXPECT_EQ(CDS_Map::HashKey(P(Value())), 0u);
  Value noText;
  RValue_SetString(&noText.v, nullptr);
  EXPECT_EQ(CDS_Map::HashKey(&noText.v), 0xFFFFFFFFu);

  CDS_Map map;
  Value v("three");
  ASSERT_TRUE(map.Add(P(Value::Int32(3)), &v.v));
  ASSERT_NE(map.Find(P(Value(3.0))), nullptr);
  EXPECT_EQ(TextOf(&map.Find(P(Value(3.0)))->value), "three");
  // The key is already there as int32 3, so Add refuses, returns false and keeps the old value.
  EXPECT_FALSE(map.Add(P(Value(3.0)), &v.v));
  map.Delete(P(Value::Int32(3)));
  EXPECT_TRUE(map.Empty());
}

TEST_F(DsMapTest, KeysEqualWithinThePrecisionButWithOtherBytesAreTwoEntries) {
  CDS_Map map;
  Value a("a"), b("b");
  // The two keys differ by 1e-9, which the finds of a list treat as equal. Their bytes differ and
  // so do their hashes, and that keeps them apart here.
  EXPECT_TRUE(map.Add(P(Value(1.0)), &a.v));
  EXPECT_TRUE(map.Add(P(Value(1.000000001)), &b.v));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(TextOf(&map.Find(P(Value(1.0)))->value), "a");
  EXPECT_EQ(TextOf(&map.Find(P(Value(1.000000001)))->value), "b");
}

TEST_F(DsMapTest, IterationRunsByBucketThenInsertionOrder) {
  CDS_Map map;
  std::vector<double> keys;
  for (int i = 0; i < 40; i++) keys.push_back(i * 1.5);
  for (double k : keys) map.Add(P(Value(k)), P(Value(k)));
  std::vector<double> want = keys;
  // 255 is the mask for the default 256 buckets. The sort has to be stable, because keys that
  // share a bucket keep the order in which they were added.
  std::stable_sort(want.begin(), want.end(),
                   [](double a, double b) { return (RealHash(a) & 255) < (RealHash(b) & 255); });
  EXPECT_EQ(KeysInOrder(map), want);
  EXPECT_EQ(map.FindFirst()->key.val, want.front());
  EXPECT_EQ(map.FindLast()->key.val, want.back());
  EXPECT_EQ(map.FindNext(P(Value(want[3])))->key.val, want[4]);
  EXPECT_EQ(map.FindPrevious(P(Value(want[4])))->key.val, want[3]);
  EXPECT_EQ(map.FindNext(P(Value(want.back()))), nullptr);
  // A key that is not in the map has no neighbours, so stepping from it gives null in both
  // directions.
  EXPECT_EQ(map.FindNext(P(Value(-7.0))), nullptr);
  EXPECT_EQ(map.FindPrevious(P(Value(want.front()))), nullptr);
  EXPECT_EQ(map.FindPrevious(P(Value(-7.0))), nullptr);
  CDS_Map empty;
  EXPECT_EQ(empty.FindFirst(), nullptr);
  EXPECT_EQ(empty.FindLast(), nullptr);
}

TEST_F(DsMapTest, SetReplacesKeyAndValueAndReplaceAddsWhenAbsent) {
  CDS_Map map;
  Value one("one"), uno("uno"), out;
  map.Set(P(Value(1.0)), &one.v, &out.v);
  EXPECT_EQ(TextOf(&out.v), "one");  // absent: the new value
  // Int32 1 matches the stored real 1.0, so this replaces the entry and does not add a second one.
  map.Set(P(Value::Int32(1)), &uno.v, &out.v);
  EXPECT_EQ(TextOf(&out.v), "one");  // present: the old value
  EXPECT_EQ(map.Size(), 1);
  EXPECT_EQ(map.FindFirst()->key.kind, VALUE_INT32);  // the key was replaced too
  EXPECT_EQ(TextOf(&map.FindFirst()->value), "uno");

  // False says the key was absent, not that nothing happened: the entry is added, and the size
  // becomes 2.
  EXPECT_FALSE(map.Replace(P(Value(2.0)), &one.v));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_TRUE(map.Replace(P(Value(2.0)), &uno.v));
  EXPECT_EQ(TextOf(&map.Find(P(Value(2.0)))->value), "uno");
  map.Delete(P(Value(5.0)));  // absent: nothing
  EXPECT_EQ(map.Size(), 2);
}

TEST_F(DsMapTest, BucketCountsAreRoundedToAPowerOfTwo) {
  struct Case {
    int32_t asked, got;
  };
  // Bucket selection masks the hash with the count minus 1, which needs a power of two. So 3
  // becomes 4, zero and negative requests become 1, and huge ones stop at kMaxBuckets.
  for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{3, 4}, Case{16, 16}, Case{256, 256},
                        Case{0x7FFFFFFF, CDS_Map::kMaxBuckets}}) {
    CDS_Map map(c.asked);
    EXPECT_EQ(map.BucketCount(), c.got) << c.asked;
    // In a map of one bucket all 20 keys share a single chain and must still be found.
    for (int i = 0; i < 20; i++) map.Add(P(Value(i)), P(Value(i)));
    EXPECT_EQ(map.Size(), 20);
    EXPECT_EQ(map.Find(P(Value(13.0)))->value.val, 13.0);
  }
  EXPECT_EQ(CDS_Map().BucketCount(), 256);
}

TEST_F(DsMapTest, CopyRebucketsTheSourceInItsOrder) {
  CDS_Map source(4), target;
  for (int i = 0; i < 10; i++) source.Add(P(Value(i)), P(Value(i * 10)));
  Value stale("stale");
  target.Add(&stale.v, &stale.v);
  // Entries already in the target are dropped first, and the target keeps its own 256 buckets.
  target.Copy(&source);
  EXPECT_EQ(target.Size(), 10);
  EXPECT_EQ(target.Find(&stale.v), nullptr);
  EXPECT_EQ(target.Find(P(Value(7.0)))->value.val, 70.0);
  // The copy adds entries in the source's walk order, not in the order 0 to 9. Keys that share a
  // target bucket therefore follow that walk.
  std::vector<double> want = KeysInOrder(source);
  std::stable_sort(want.begin(), want.end(),
                   [](double a, double b) { return (RealHash(a) & 255) < (RealHash(b) & 255); });
  EXPECT_EQ(KeysInOrder(target), want);
}

TEST_F(DsMapTest, ClearFollowsTheMarksOfValuesOnly) {
  const int32_t m = DsMap_Create();
  const int32_t keyList = DsList_Create();
  const int32_t valueList = DsList_Create();
  Value key(keyList);
  // The key carries a mark as well, yet the list it names must survive the clear.
  key.v.kind |= DS_MARK_LIST;
  Value value(valueList);
  value.v.kind |= DS_MARK_LIST;
  DS_Map(m)->Add(&key.v, &value.v);
  DsMap_Clear(m);
  EXPECT_NE(DS_List(keyList), nullptr);
  EXPECT_EQ(DS_List(valueList), nullptr);
  EXPECT_TRUE(DS_Map(m)->Empty());
}

TEST_F(DsMapTest, MapsBuiltByEngineCode) {
  // Each of the three entries is a key, a number and a text. A null text selects the number. The
  // second "id" repeats a key and is refused, so two entries remain and "id" stays 1.0.
  const int32_t m = DsMap_CreateWithPairs(3, "id", 1.0, static_cast<const char*>(nullptr), "id", 2.0, "two",
                                          "name", 0.0, "line");
  CDS_Map* map = DS_Map(m);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(map->FindText("id")->value.kind, VALUE_REAL);
  EXPECT_EQ(map->FindText("id")->value.val, 1.0);
  EXPECT_EQ(TextOf(&map->FindText("name")->value), "line");
  EXPECT_EQ(map->FindText("absent"), nullptr);

  EXPECT_TRUE(DsMap_AddString(m, "s", "t"));
  // The key holds "t", so the add is refused and returns false.
  EXPECT_FALSE(DsMap_AddDouble(m, "s", 4));
  EXPECT_TRUE(DsMap_AddInt64(m, "big", int64_t(1) << 40));
  // 1 << 40 does not fit an int32; the value keeps its int64 kind and is not turned into a real.
  EXPECT_EQ(map->FindText("big")->value.kind, VALUE_INT64);
  EXPECT_TRUE(DsMap_AddRealByIndex(m, "s", 9));  // true although the key was there
  EXPECT_EQ(TextOf(&map->FindText("s")->value), "t");
  EXPECT_FALSE(DsMap_AddRealByIndex(m, nullptr, 9));
  // A map that does not exist gives a plain false here, whereas DsMap_AddDouble below reports an
  // error.
  EXPECT_FALSE(DsMap_AddRealByIndex(m + 1, "x", 9));
  EXPECT_TRUE(Extension_DsMapAddDouble(m, "e", 5));
  EXPECT_FALSE(Extension_DsMapAddString(m, "e", "again"));
  EXPECT_FALSE(Extension_DsMapAddString(-3, "e", "again"));  // no live map: refused, nothing read
  EXPECT_EQ(ReportOf([&] { DsMap_AddDouble(m + 5, "k", 1); }), kDsMissingText);

  const int32_t l = DsList_Create();
  EXPECT_TRUE(DsMap_AddList(m, "list", l));
  EXPECT_EQ(map->FindText("list")->value.kind, DS_MARK_LIST);
  // The list index is checked when it is stored, so a mark for a list that does not exist is
  // reported.
  EXPECT_EQ(ReportOf([&] { DsMap_AddList(m, "bad", l + 1); }), "Invalid list index for value");
  EXPECT_STREQ(Value_StringOrEmpty(&map->FindText("name")->value), "line");
  EXPECT_STREQ(Value_StringOrEmpty(&map->FindText("id")->value), "");
}

}  // namespace

// Maps large enough to be found through their index behave as the chains
// alone do: the same finds, the same iteration order after adds, deletes and
// sets, the same walk from any key. The model is the order the buckets give:
// bucket ascending, then insertion order.
TEST_F(DsMapTest, LargeMapsFindAndIterateAsTheirChainsDo) {
  struct Case {
    int32_t buckets;
    int keys;
    bool textKeys;
  };
  // 5000 keys over 256 buckets make chains of about 20, and one bucket puts all 300 keys in a
  // single chain. These cover long chains, and the last case covers a large table.
  for (const Case c : {Case{256, 5000, true}, Case{256, 5000, false}, Case{1, 300, true}, Case{4096, 20000, true}}) {
    SCOPED_TRACE(testing::Message() << c.buckets << " buckets, " << c.keys << (c.textKeys ? " text" : " real"));
    CDS_Map map(c.buckets);
    auto key = [&](int i) { return c.textKeys ? Value(("key" + std::to_string(i)).c_str()) : Value(i * 0.5); };
    for (int i = 0; i < c.keys; i++) ASSERT_TRUE(map.Add(P(key(i)), P(Value(static_cast<double>(i)))));
    // Key 7 survives the deletes and is not set again. Had this add replaced its value with -1,
    // the walk below would find it.
    EXPECT_FALSE(map.Add(P(key(7)), P(Value(-1.0))));
    // Every third key goes; every fifth of the rest is set again.
    for (int i = 0; i < c.keys; i += 3) map.Delete(P(key(i)));
    // Deleted keys are skipped, since Set would add them back at the end of their chain. Key 6 is
    // passed over, while key 11 becomes 11.25.
    for (int i = 1; i < c.keys; i += 5)
      if (i % 3 != 0) map.Set(P(key(i)), P(Value(i + 0.25)));
    // Pushing i in ascending order repeats the order of the adds. Set on a key that is present
    // must leave the entry in its place, or the model and the walk would part.
    std::vector<std::vector<int>> model(map.BucketCount());
    for (int i = 0; i < c.keys; i++)
      if (i % 3 != 0) model[CDS_Map::HashKey(P(key(i))) & (map.BucketCount() - 1)].push_back(i);
    std::vector<int> order;
    for (const auto& bucket : model) order.insert(order.end(), bucket.begin(), bucket.end());
    // The checks below index into order, so a wrong size ends the test here.
    ASSERT_EQ(map.Size(), static_cast<int32_t>(order.size()));

    size_t at = 0;
    for (CDS_Map::Node* n = map.FirstNode(); n; n = map.NextNode(n), at++) {
      ASSERT_LT(at, order.size());
      const int i = order[at];
      const double expected = (i % 5 == 1) ? i + 0.25 : i;
      ASSERT_EQ(n->entry.value.val, expected) << "entry " << at;
      // The addresses are compared, so the find must give the very entry the walk is on and not
      // merely an equal one.
      ASSERT_EQ(map.Find(P(key(i))), &n->entry);
    }
    EXPECT_EQ(at, order.size());
    for (int i = 0; i < c.keys; i += 3) EXPECT_EQ(map.Find(P(key(i))), nullptr);
    // Every 97th entry is tried to keep the test short. The first has no previous entry, which
    // must give null.
    for (size_t k = 0; k < order.size(); k += 97) {
      DsMapEntry* next = map.FindNext(P(key(order[k])));
      DsMapEntry* previous = map.FindPrevious(P(key(order[k])));
      EXPECT_EQ(next, k + 1 < order.size() ? map.Find(P(key(order[k + 1]))) : nullptr) << k;
      EXPECT_EQ(previous, k > 0 ? map.Find(P(key(order[k - 1]))) : nullptr) << k;
    }
    EXPECT_EQ(map.FindFirst(), map.Find(P(key(order.front()))));
    EXPECT_EQ(map.FindLast(), map.Find(P(key(order.back()))));
  }
}

// Entries appended by the older text form may repeat a key; the first one
// stays the one found, before and after the map grows its index.
TEST_F(DsMapTest, RepeatedKeysOfTheOlderTextFormFindTheFirst) {
  // With one bucket both equal keys sit in the same chain, in the order they were appended.
  CDS_Map map(1);
  Value k("same"), first(1.0), second(2.0);
  RValue kc, v1, v2;
  RValue_Copy(&kc, &k.v);
  RValue_Copy(&v1, &first.v);
  // AppendMoved takes the hash from its caller and, unlike Add, does not refuse a key that is
  // already present. The key is copied into kc afresh for each append.
  map.AppendMoved(CDS_Map::HashKey(&k.v), &kc, &v1);
  RValue_Copy(&kc, &k.v);
  RValue_Copy(&v2, &second.v);
  map.AppendMoved(CDS_Map::HashKey(&k.v), &kc, &v2);
  EXPECT_EQ(map.Find(&k.v)->value.val, 1.0);
  // The new keys bring the map to 52 entries. The first "same" must still be the one found after
  // that growth.
  for (int i = 0; i < 50; i++) map.Add(P(Value(("k" + std::to_string(i)).c_str())), P(Value(0.0)));
  EXPECT_EQ(map.Find(&k.v)->value.val, 1.0);
  // Delete removes one entry, the first, which uncovers the second. 52 - 1 leaves 51.
  map.Delete(&k.v);
  EXPECT_EQ(map.Find(&k.v)->value.val, 2.0);
  EXPECT_EQ(map.Size(), 51);
}
