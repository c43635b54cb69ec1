// Ds lists: growth, the exposed spare slots, positions out of range, the
// precision of finds, nesting marks (and cycles of them), copies and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DsTestUtil.h"
#include "Files/Code/Array.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/Random.h"

namespace {

using DsListTest = DsTest;

// Reads only val, so it suits lists of real numbers.
std::vector<double> Reals(const CDS_List& l) {
  std::vector<double> out;
  for (int32_t i = 0; i < l.Size(); i++) out.push_back(l.GetItem(i)->val);
  return out;
}

TEST_F(DsListTest, AppendsGrowBySixteenThenByAnEighth) {
  CDS_List list;
  std::vector<int32_t> capacities;
  // 129 adds are just enough to outgrow capacity 128. That last step is 16 slots, which is also an
  // eighth of 128.
  for (int i = 0; i < 129; i++) {
    Value v(i);
    list.Add(&v.v);
    // A capacity is noted only when it changes. The test for an empty vector comes first because
    // back() needs an element.
    if (capacities.empty() || capacities.back() != list.m_capacity) capacities.push_back(list.m_capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144}));
  EXPECT_EQ(list.Size(), 129);
  EXPECT_EQ(list.GetItem(128)->val, 128.0);
  // Slot 129 exists, as the capacity is 144, but positions from the count upward are not handed
  // out.
  EXPECT_EQ(list.GetItem(129), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

TEST_F(DsListTest, SetExposesSpareSlotsAsTheyWereLeft) {
  Value x("x");
  CDS_List fresh;
  // Index 5 makes the count 6, so slots 0 to 4 join the list without ever having been written.
  fresh.Set(5, &x.v);
  ASSERT_EQ(fresh.Size(), 6);
  EXPECT_EQ(fresh.m_capacity, 22);  // grown to count + 16
  for (int32_t i = 0; i < 5; i++) {
    EXPECT_EQ(fresh.GetItem(i)->kind, VALUE_REAL);
    EXPECT_EQ(fresh.GetItem(i)->val, 0.0);
  }
  EXPECT_EQ(TextOf(fresh.GetItem(5)), "x");

  // After a clear the vacated slots read undefined.
  CDS_List cleared;
  // Ten items fit the first capacity of 16, so the later Set(5) needs no growth and shows the old
  // slots as Clear left them.
  for (int i = 0; i < 10; i++) {
    Value v(i);
    cleared.Add(&v.v);
  }
  cleared.Clear();
  EXPECT_EQ(cleared.Size(), 0);
  cleared.Set(5, &x.v);
  for (int32_t i = 0; i < 5; i++) EXPECT_EQ(cleared.GetItem(i)->kind, VALUE_UNDEFINED);

  // The out value receives what the slot held.
  Value y("y"), old;
  // Set returns the out pointer it was given, filled with the value from before the store.
  EXPECT_EQ(cleared.Set(5, &y.v, &old.v), &old.v);
  EXPECT_EQ(TextOf(&old.v), "x");
  EXPECT_EQ(TextOf(cleared.GetItem(5)), "y");
}

TEST_F(DsListTest, NegativeSetIsReportedAndChangesNothing) {
  CDS_List list;
  Value one(1.0);
  list.Add(&one.v);
  EXPECT_EQ(ReportOf([&] { list.Set(-1, &one.v); }), "DS_LIST index is negative (-1)\n");
  EXPECT_EQ(list.Size(), 1);
  // An index whose count would pass the largest int32 is refused as well.
  EXPECT_EQ(ReportOf([&] { list.Set(2147483647, &one.v); }), "DS_LIST index is too large (2147483647)\n");
  EXPECT_EQ(list.Size(), 1);
}

TEST_F(DsListTest, InsertDeleteAndReplaceIgnoreOutOfRangePositions) {
  CDS_List list;
  for (double d : {1.0, 2.0, 3.0}) {
    Value v(d);
    list.Add(&v.v);
  }
  Value nine(9.0);
  // The list goes from 1,2,3 to 1,2,3,9; position 5 is then past the count of 4 and ignored, and
  // the insert at 0 gives 9,1,2,3,9.
  list.Insert(3, &nine.v);  // at count: appends
  list.Insert(5, &nine.v);  // past count: nothing
  list.Insert(-1, &nine.v);
  list.Insert(0, &nine.v);
  EXPECT_EQ(Reals(list), (std::vector<double>{9, 1, 2, 3, 9}));
  list.Delete(0);
  // After the first delete the count is 4, so position 4 is already outside.
  list.Delete(4);
  list.Delete(-1);
  EXPECT_EQ(Reals(list), (std::vector<double>{1, 2, 3, 9}));
  list.Delete(3);
  // The vacated last slot is real 0 again.
  EXPECT_EQ(list.m_elements[3].kind, VALUE_REAL);
  // The slot is read from m_elements directly because GetItem(3) is null once the count is 3.
  EXPECT_EQ(list.m_elements[3].val, 0.0);
  list.Replace(1, &nine.v);
  // Position 3 equals the count. Replace ignores it, where Set would have extended the list.
  list.Replace(3, &nine.v);
  EXPECT_EQ(Reals(list), (std::vector<double>{1, 9, 3}));
}

TEST_F(DsListTest, FindComparesWithinThePrecision) {
  CDS_List list;
  for (double d : {1.00000002, 1.000000005}) {
    Value v(d);
    list.Add(&v.v);
  }
  Value one(1.0);
  // 1.00000002 is 2e-8 away and too far under the starting precision; 1.000000005 is 5e-9 away and
  // matches.
  EXPECT_EQ(list.FindIndex(&one.v), 1);
  // The sign is dropped. With 0.5 both items match, and the lower index wins.
  DS_SetPrecision(-0.5);
  EXPECT_EQ(g_DsPrecision, 0.5);
  EXPECT_EQ(list.FindIndex(&one.v), 0);
  Value missing("missing");
  EXPECT_EQ(list.FindIndex(&missing.v), -1);
}

TEST_F(DsListTest, ClearDestroysMarkedContainersAndCopiesCarryTheMarks) {
  // Five maps give indices 0 to 4, so map 3 can show that only the marked map goes.
  for (int i = 0; i < 5; i++) DsMap_Create();
  const int32_t l = DsList_Create();
  DsList_AddMap(l, 4);
  // The mark is a bit in the item's kind, and the item's number is the index of the container it
  // stands for.
  EXPECT_TRUE(DS_List(l)->GetItem(0)->kind & DS_MARK_MAP);

  // A copy carries the mark and destroys nothing.
  const int32_t copy = DsList_Create();
  DS_List(copy)->Copy(DS_List(l));
  EXPECT_EQ(DS_List(copy)->GetItem(0)->kind, DS_MARK_MAP);
  EXPECT_NE(DS_Map(4), nullptr);

  DS_List(l)->Clear();
  EXPECT_EQ(DS_Map(4), nullptr);
  EXPECT_NE(DS_Map(3), nullptr);
  // The copy's mark now names an empty slot: skipped quietly.
  DsList_Destroy(copy);
  EXPECT_EQ(DS_List(copy), nullptr);
}

TEST_F(DsListTest, MarksThatFormACycleDestroyEachContainerOnce) {
  // A list that marks itself, a list and a map that mark each other, and a
  // map that names itself.
  const int32_t self = DsList_Create();
  Value selfIndex(self);
  DS_List(self)->Add(&selfIndex.v);
  DS_List(self)->GetItem(0)->kind |= DS_MARK_LIST;
  // Clearing follows the list's mark back to the list itself, which must survive its own clear.
  // Only DsList_Destroy below frees the slot.
  DS_List(self)->Clear();
  EXPECT_NE(DS_List(self), nullptr);
  DS_List(self)->Add(&selfIndex.v);
  DS_List(self)->GetItem(0)->kind |= DS_MARK_LIST;
  DsList_Destroy(self);
  EXPECT_EQ(DS_List(self), nullptr);

  const int32_t m = DsMap_Create();
  const int32_t l = DsList_Create();
  DsMap_AddList(m, "list", l);
  DsList_AddMap(l, m);
  Value key("me"), mine(m);
  mine.v.kind |= DS_MARK_MAP;
  DS_Map(m)->Add(&key.v, &mine.v);
  // The map names itself and the list, and the list names the map. Following these marks without
  // noticing containers already being destroyed would never end, or would free one twice.
  DsMap_Destroy(m);
  EXPECT_EQ(DS_Map(m), nullptr);
  EXPECT_EQ(DS_List(l), nullptr);
}

TEST_F(DsListTest, AMarkedStringIsSkippedWithoutAnError) {
  const int32_t l = DsList_Create();
  // This map takes index 0, the one the text "0" names.
  DsMap_Create();
  Value word("not a number"), zero("0");
  DS_List(l)->Add(&word.v);
  DS_List(l)->Add(&zero.v);
  DS_List(l)->GetItem(0)->kind |= DS_MARK_MAP;
  DS_List(l)->GetItem(1)->kind |= DS_MARK_MAP;
  EXPECT_EQ(ReportOf([&] { DS_List(l)->Clear(); }), "");
  EXPECT_EQ(DS_Map(0), nullptr);  // "0" names map 0
}

TEST_F(DsListTest, CopyMirrorsTheSourceSlotsAndCapacity) {
  CDS_List source, target;
  for (int i = 0; i < 20; i++) {
    Value v(i);
    target.Add(&v.v);
  }
  Value a("a");
  source.Add(&a.v);
  source.Add(&a.v);
  source.Delete(0);
  // The target shrinks from capacity 32 to the source's 16. Slots past the count are copied too,
  // which is why slot 1 is checked below.
  target.Copy(&source);
  EXPECT_EQ(target.Size(), 1);
  EXPECT_EQ(target.m_capacity, 16);
  EXPECT_EQ(TextOf(target.GetItem(0)), "a");
  EXPECT_EQ(target.m_elements[1].kind, VALUE_REAL);  // the source's vacated slot
  target.Copy(nullptr);
  EXPECT_EQ(target.Size(), 0);
}

TEST_F(DsListTest, SortOrdersBothWaysAndSurvivesUnorderedValues) {
  CDS_List list;
  for (double d : {3.0, 1.0, 2.0}) {
    Value v(d);
    list.Add(&v.v);
  }
  list.Sort(true);
  EXPECT_EQ(Reals(list), (std::vector<double>{1, 2, 3}));
  list.Sort(false);
  EXPECT_EQ(Reals(list), (std::vector<double>{3, 2, 1}));

  // NaN, strings and numbers equal within the precision make no strict order;
  // the sort still keeps every value.
  CDS_List mixed;
  for (int i = 0; i < 200; i++) {
    // Neighbours 1e-9 apart count as equal while the far ends do not, so equality is not
    // transitive here. A sort that relies on a strict order, such as std::sort, has undefined
    // behaviour on such input.
    Value v(i % 3 == 0 ? NAN : i * 1e-9);
    Value s("s");
    mixed.Add(i % 7 == 0 ? &s.v : &v.v);
  }
  mixed.Sort(true);
  int strings = 0;
  for (int32_t i = 0; i < mixed.Size(); i++) strings += mixed.GetItem(i)->Kind() == VALUE_STRING;
  EXPECT_EQ(mixed.Size(), 200);
  // i % 7 == 0 holds for 0, 7, up to 196, which makes 196 / 7 + 1 = 29 strings.
  EXPECT_EQ(strings, 29);
}

TEST_F(DsListTest, ShuffleKeepsTheValues) {
  // A fixed seed makes the order repeatable, so the check that it changed cannot fail by chance.
  Random_SetSeed(7);
  CDS_List list;
  for (int i = 0; i < 10; i++) {
    Value v(i);
    list.Add(&v.v);
  }
  list.Shuffle();
  std::vector<double> got = Reals(list);
  EXPECT_NE(got, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  CDS_List empty;
  empty.Shuffle();
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(DsListTest, AProxyOnlyOnceAnObjectIsStoredAndDetachedByClear) {
  CDS_List list;
  Value n(1.0), s("text");
  list.Add(&n.v);
  list.Add(&s.v);
  // Numbers and strings need no proxy; the array stored next is what creates it.
  EXPECT_EQ(list.m_proxy, nullptr);
  Value arr;
  Array_MakeIn(&arr.v, nullptr);
  list.Set(3, &arr.v);
  ASSERT_NE(list.m_proxy, nullptr);
  EXPECT_EQ(list.m_proxy->m_dsKind, DS_KIND_LIST);
  EXPECT_EQ(list.m_proxy->m_container, &list);
  list.Clear();
  EXPECT_EQ(list.m_proxy, nullptr);
}

}  // namespace
