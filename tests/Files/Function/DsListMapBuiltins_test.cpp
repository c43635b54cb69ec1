// The ds family's registration and the ds_list_* and ds_map_* built-ins:
// nesting marks, results, messages, and the lock of the map built-ins.
#include <chrono>
#include <cstring>
#include <future>

#include "DsBuiltinTest.h"
#include "Files/Code/Array.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"

namespace {

using DsListMapBuiltins = DsBuiltinTest;

TEST_F(DsListMapBuiltins, TheFamilyRegisters136RowsInItsOrder) {
  // The fixture registers the ds family first, so its rows take 0 to 135 and the JSON rows follow.
  // The anchors check positions as well as the count: a row added in the middle would shift the
  // names after it.
  EXPECT_EQ(Function_GetCount(), 136 + 2);  // and the two JSON rows
  const struct {
    int32_t index;
    const char* name;
  } anchors[] = {
      {0, "ds_set_precision"},   {1, "ds_exists"},           {2, "ds_stack_create"},
      {13, "ds_queue_create"},   {25, "ds_list_create"},     {47, "ds_list_set_pre"},
      {48, "ds_map_create"},     {75, "ds_map_read"},        {76, "ds_map_secure_save"},
      {79, "ds_map_secure_save_buffer"}, {80, "ds_priority_create"}, {96, "ds_grid_create"},
      {135, "ds_grid_sort"},
  };
  for (const auto& a : anchors) EXPECT_STREQ(Function_GetRow(a.index)->name, a.name) << a.index;
}

TEST_F(DsListMapBuiltins, AListAddedWithItsMarkReadsBackWithoutIt) {
  // Lists 0 to 3 exist, so 3.7 is accepted only if it is cut to 3; rounding would ask for list 4,
  // which is not there.
  for (int i = 0; i < 4; i++) CallNum("ds_list_create");
  const Value m = Call("ds_map_create");
  EXPECT_EQ(CallNum("ds_map_add_list", {m, S("k"), N(3.7)}), 1.0);
  const Value found = Call("ds_map_find_value", {m, S("k")});
  // The raw kind field is compared, so a mark bit left in it would fail the check.
  EXPECT_EQ(found.v.kind, static_cast<uint32_t>(VALUE_REAL));  // no mark in the result
  EXPECT_EQ(found.v.val, 3.7);
  EXPECT_EQ(Call("ds_map_is_list", {m, S("k")}).v.kind, static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(CallNum("ds_map_is_list", {m, S("k")}), 1.0);
  EXPECT_EQ(CallNum("ds_map_is_map", {m, S("k")}), 0.0);
  // An absent key gives undefined, which keeps it apart from the 0 of a key whose value lacks the
  // mark.
  EXPECT_TRUE(IsUndefined(Call("ds_map_is_list", {m, S("absent")})));
  // The stored value keeps the mark: destroying the map takes the list with it.
  Call("ds_map_destroy", {m});
  // The stored 3.7 leads to list 3 again at destruction. List 2 was never put in the map and
  // stays.
  EXPECT_EQ(DS_List(3), nullptr);
  EXPECT_NE(DS_List(2), nullptr);
}

TEST_F(DsListMapBuiltins, MarkedValuesAreCheckedAsTheirBuiltinsAsk) {
  CallNum("ds_list_create");
  const Value m = Call("ds_map_create");
  // List 0 exists, so ds_map_add_list refuses Int32(0) and Int64(0) for their kind alone, while
  // ds_map_replace_list takes the same Int32(0). Only the reports are compared, because the cases
  // share one map and one key and an accepted value stays for the cases after it.
  const struct {
    const char* name;
    Value value;
    const char* report;
  } cases[] = {
      {"ds_map_add_list", Value::Int32(0), "Invalid list index for value"},  // not a plain real
      {"ds_map_add_list", Value::Int64(0), "Invalid list index for value"},
      {"ds_map_add_list", N(5), "Invalid list index for value"},  // no list there
      {"ds_map_add_map", N(9), "Invalid map index for value"},
      {"ds_map_add_map", Value("0"), "Invalid map index for value"},
      {"ds_map_replace_list", Value::Int32(0), ""},  // any number that converts
      {"ds_map_replace_list", N(5), "Invalid list index for value"},
      {"ds_map_replace_map", N(9), "Invalid map index for value"},
      {"ds_map_replace_map", m, "Unable to use same map for replace"},
      {"ds_map_add_map", m, ""},  // a map may hold itself
  };
  for (const auto& c : cases) EXPECT_EQ(Report(c.name, {m, S("key"), c.value}), c.report) << c.name;
}

TEST_F(DsListMapBuiltins, ReplaceListKeepsTheKindAndSetsTheMark) {
  CallNum("ds_list_create");
  const Value m = Call("ds_map_create");
  Call("ds_map_replace_list", {m, S("k"), Value::Int32(0)});
  // The entry is read from the map itself, since the find row answers without the mark.
  const DsMapEntry* e = DS_Map(0)->FindText("k");
  ASSERT_NE(e, nullptr);
  // The value stays an int32 instead of becoming a real, with the list mark added to its kind.
  EXPECT_EQ(e->value.kind, VALUE_INT32 | DS_MARK_LIST);
}

TEST_F(DsListMapBuiltins, AddAndReplaceAnswerWhetherTheKeyWasThere) {
  const Value m = Call("ds_map_create");
  // The two rows answer in opposite senses: add gives 1 when the key was new, and 0 when it was
  // there, keeping the old value. Replace gives 1 when it overwrote a value and 0 when it had to
  // add the key.
  EXPECT_EQ(CallNum("ds_map_add", {m, S("a"), N(1)}), 1.0);
  EXPECT_EQ(CallNum("ds_map_add", {m, S("a"), N(2)}), 0.0);
  EXPECT_EQ(CallNum("ds_map_find_value", {m, S("a")}), 1.0);
  EXPECT_EQ(CallNum("ds_map_replace", {m, S("b"), N(3)}), 0.0);  // added
  EXPECT_EQ(CallNum("ds_map_replace", {m, S("b"), N(4)}), 1.0);
  EXPECT_EQ(CallNum("ds_map_find_value", {m, S("b")}), 4.0);
  EXPECT_EQ(CallNum("ds_map_set_post", {m, S("b"), N(5)}), 4.0);  // the old value
  EXPECT_EQ(CallNum("ds_map_set_post", {m, S("c"), N(6)}), 6.0);  // absent: the new one
  EXPECT_EQ(CallNum("ds_map_set_pre", {m, S("c"), N(7)}), 7.0);
  // Only a, b and c were ever new; the other calls changed nothing or overwrote a value.
  EXPECT_EQ(CallNum("ds_map_size", {m}), 3.0);
}

TEST_F(DsListMapBuiltins, KeysAndValuesAppendToTheArrayGiven) {
  const Value m = Call("ds_map_create");
  Call("ds_map_add", {m, S("a"), N(1)});
  Call("ds_map_add", {m, S("b"), N(2)});
  Call("ds_map_add", {m, S("c"), N(3)});
  Value given;
  RValue_SetIndexed(&given.v, P(N(10)), 0);
  RValue_SetIndexed(&given.v, P(N(11)), 1);
  const Value keys = Call("ds_map_keys_to_array", {m, given});
  ASSERT_EQ(keys.v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // The two given elements keep places 0 and 1 and the three keys follow at 2 to 4, which makes 5.
  EXPECT_EQ(keys.v.pArray->m_length, 5);
  EXPECT_EQ(keys.v.pArray->m_items[0].val, 10.0);
  const Value values = Call("ds_map_values_to_array", {m});
  ASSERT_EQ(values.v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // The order of a map with many buckets is not the order of adding, so the values are checked by
  // their sum, 1 + 2 + 3.
  double sum = 0;
  for (int32_t i = 0; i < values.v.pArray->m_length; i++) sum += values.v.pArray->m_items[i].val;
  EXPECT_EQ(values.v.pArray->m_length, 3);
  EXPECT_EQ(sum, 6.0);
  // The same order for keys and values: the map's iteration order.
  for (int32_t i = 0; i < 3; i++) {
    // Keys start at 2, after the given elements, while values start at 0 because no array was
    // passed for them.
    const Value k(TextOf(&keys.v.pArray->m_items[2 + i]).c_str());
    EXPECT_EQ(CallNum("ds_map_find_value", {m, k}), values.v.pArray->m_items[i].val);
  }

  const Value empty = Call("ds_map_create");
  // An empty map with no array given answers undefined and not an array of length 0.
  EXPECT_TRUE(IsUndefined(Call("ds_map_keys_to_array", {empty})));
  EXPECT_EQ(Report("ds_map_keys_to_array", {m, N(4)}), "expected array got number\n");
}

TEST_F(DsListMapBuiltins, MarkingListElements) {
  const Value l = Call("ds_list_create");
  // One call appends every value after the list index, so element 0 is 0 and element 1 is 1.
  Call("ds_list_add", {l, N(0), N(1)});
  // Marking past the end answers -1, but asking about the same position gives undefined.
  EXPECT_EQ(CallNum("ds_list_mark_as_map", {l, N(5)}), -1.0);  // past the end
  EXPECT_TRUE(IsUndefined(Call("ds_list_is_map", {l, N(5)})));
  EXPECT_EQ(CallNum("ds_list_mark_as_list", {l, N(1)}), 1.0);
  const Value r = Call("ds_list_mark_as_map", {l, N(1)});
  EXPECT_EQ(r.v.kind, static_cast<uint32_t>(VALUE_REAL));
  // Marking as a map adds to the list mark instead of replacing it, so ds_list_is_list still
  // answers 1 below.
  EXPECT_EQ(DS_List(0)->GetItem(1)->kind, VALUE_REAL | DS_MARK_MAP | DS_MARK_LIST);  // both marks
  EXPECT_EQ(CallNum("ds_list_is_list", {l, N(1)}), 1.0);
  EXPECT_EQ(CallNum("ds_list_is_map", {l, N(0)}), 0.0);
  const Value found = Call("ds_list_find_value", {l, N(1)});
  EXPECT_EQ(found.v.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {l, N(-1)})));
}

TEST_F(DsListMapBuiltins, ListSettersAndTheirMessages) {
  const Value l = Call("ds_list_create");
  EXPECT_EQ(Report("ds_list_add", {l}), kDsMissingText);  // the list exists
  {
    CaptureConsole debug(&g_DebugConsole);
    // A negative position is written to the debug console only: no error is reported and the list
    // stays empty.
    EXPECT_EQ(Report("ds_list_set", {l, N(-1), N(7)}), "");
    EXPECT_EQ(debug.text, "LIST 0 index is negative (-1)\n");
  }
  EXPECT_EQ(CallNum("ds_list_size", {l}), 0.0);
  // Setting position 2 of an empty list also creates elements 0 and 1, hence the size of 3.
  Call("ds_list_set", {l, N(2), S("x")});  // grows to the position
  EXPECT_EQ(CallNum("ds_list_size", {l}), 3.0);
  // The post setter hands back the replaced "x", and the pre setter the new 5.
  EXPECT_EQ(Text(Call("ds_list_set_post", {l, N(2), N(4)})), "x");
  EXPECT_EQ(CallNum("ds_list_set_pre", {l, N(2), N(5)}), 5.0);
  EXPECT_EQ(CallNum("ds_list_find_value", {l, N(2)}), 5.0);
  EXPECT_EQ(CallNum("ds_list_find_index", {l, N(5)}), 2.0);
  EXPECT_EQ(CallNum("ds_list_find_index", {l, N(9)}), -1.0);
}

TEST_F(DsListMapBuiltins, MapCreateTakesABucketCountOnlyWhenGivenOne) {
  const Value small = Call("ds_map_create", {N(16)});
  const Value normal = Call("ds_map_create");
  // The row's result is the map's index as a real, so it is cast before the map is looked up.
  EXPECT_EQ(DS_Map(static_cast<int32_t>(small.v.val))->BucketCount(), 16);
  EXPECT_EQ(DS_Map(static_cast<int32_t>(normal.v.val))->BucketCount(), 256);
}

TEST_F(DsListMapBuiltins, WalkingTheKeysInIterationOrder) {
  // With more buckets the walk would depend on how the keys hash, and the neighbours expected
  // below would not be fixed.
  const Value m = Call("ds_map_create", {N(1)});  // one bucket: insertion order
  for (const char* k : {"a", "b", "c"}) Call("ds_map_add", {m, S(k), N(0)});
  EXPECT_EQ(Text(Call("ds_map_find_first", {m})), "a");
  EXPECT_EQ(Text(Call("ds_map_find_next", {m, S("a")})), "b");
  EXPECT_EQ(Text(Call("ds_map_find_previous", {m, S("c")})), "b");
  EXPECT_EQ(Text(Call("ds_map_find_last", {m})), "c");
  // The walk does not wrap: stepping past either end gives undefined, as does the first key of an
  // empty map.
  EXPECT_TRUE(IsUndefined(Call("ds_map_find_next", {m, S("c")})));
  EXPECT_TRUE(IsUndefined(Call("ds_map_find_previous", {m, S("a")})));
  EXPECT_TRUE(IsUndefined(Call("ds_map_find_first", {Call("ds_map_create")})));
}

TEST_F(DsListMapBuiltins, TextFormsRoundTripThroughTheBuiltins) {
  const Value l = Call("ds_list_create"), m = Call("ds_map_create");
  Call("ds_list_add", {l, N(1), S("two")});
  Call("ds_map_add", {m, S("k"), N(3)});
  const Value listText = Call("ds_list_write", {l});
  const Value mapText = Call("ds_map_write", {m});
  // The texts are read into new, empty containers, so the values found there can only have come
  // from the text.
  const Value l2 = Call("ds_list_create"), m2 = Call("ds_map_create");
  Call("ds_list_read", {l2, listText});
  Call("ds_map_read", {m2, mapText});
  EXPECT_EQ(Text(Call("ds_list_find_value", {l2, N(1)})), "two");
  EXPECT_EQ(CallNum("ds_map_find_value", {m2, S("k")}), 3.0);
}

TEST_F(DsListMapBuiltins, ResultsLeftWhenErrorsAreSuppressed) {
  g_ErrorSuppress = true;
  // No list or map has index 42. With reporting off, the calls return and the caller sees each
  // row's fallback: 0 for the list size, -1 for the mark, the given 8 for ds_map_set_pre, and
  // undefined for the map size.
  const Value bad = N(42);
  EXPECT_EQ(CallNum("ds_list_size", {bad}), 0.0);
  EXPECT_EQ(CallNum("ds_map_add", {bad, S("k"), N(1)}), 0.0);
  EXPECT_EQ(CallNum("ds_map_replace", {bad, S("k"), N(1)}), 0.0);
  EXPECT_EQ(CallNum("ds_list_mark_as_map", {bad, N(0)}), -1.0);
  EXPECT_EQ(CallNum("ds_map_set_pre", {bad, S("k"), N(8)}), 8.0);
  EXPECT_TRUE(IsUndefined(Call("ds_map_size", {bad})));
  EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {bad, N(0)})));
}

TEST_F(DsListMapBuiltins, AnErrorInAMapBuiltinReleasesTheLock) {
  // The report leaves the row in the middle of its work, after which the lock must be free again.
  EXPECT_EQ(Report("ds_map_add", {N(3), S("k"), N(1)}), kDsMissingText);
  // Another thread (an asynchronous producer) must get the lock at once.
  auto other = std::async(std::launch::async, [] {
    DsMutexScope lock;
    return true;
  });
  // The other thread can finish only once it has taken the lock, so being ready within five
  // seconds shows that it was released.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(other.get());
}

TEST_F(DsListMapBuiltins, ExistsAnswersPerKindWithoutReporting) {
  Call("ds_list_create");
  // The list just made answers to index 0 with kind 2. The same index under another kind gives 0,
  // so an index means nothing without its kind.
  EXPECT_EQ(CallNum("ds_exists", {N(0), N(2)}), 1.0);
  EXPECT_EQ(CallNum("ds_exists", {N(0), N(1)}), 0.0);
  EXPECT_EQ(CallNum("ds_exists", {N(0), N(7)}), 0.0);
  EXPECT_EQ(CallNum("ds_exists", {N(-1), N(2)}), 0.0);
}

}  // namespace
