// The ds text form: the exact texts of the writers, the three value codings,
// the older map text, round trips of every kind, and the refusal of damaged
// or hostile records; and the memory stream under it.
#include <gtest/gtest.h>

#include <string>

#include "DsTestUtil.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "Files/Support/Support_DsText.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"

namespace {

using DsTextTest = DsTest;

// Little-endian words in hex: marker 0x12E (302), count 2, kind 0 with the eight bytes of 1.0,
// then kind 1 with length 1 and the byte 61, which is 'a'.
constexpr const char* kListText = "2E0100000200000000000000000000000000F03F010000000100000061";

void FillOneA(CDS_List& list) {
  Value one(1.0), a("a");
  list.Add(&one.v);
  list.Add(&a.v);
}

// A hex text of little-endian i32 words.
std::string Words(std::initializer_list<uint32_t> words) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint32_t w : words)
    for (int b = 0; b < 4; b++) {
      const unsigned byte = (w >> (8 * b)) & 0xFF;
      s += kDigits[byte >> 4];
      s += kDigits[byte & 15];
    }
  return s;
}

TEST_F(DsTextTest, StreamReadsAndWritesAsLaidOut) {
  CStream s;
  s.WriteInt32(1);
  EXPECT_EQ(TakeText(s.ToHex()), "01000000");
  EXPECT_EQ(s.GetSize(), 4u);
  EXPECT_EQ(CStream().ToHex(), nullptr);

  struct Case {
    const char* hex;
    std::string bytes;
  };
  // Digits are taken in pairs, and decoding ends at the first pair that is incomplete or not hex:
  // 0G12 gives no byte although 12 would be valid, and ABC drops its last digit.
  for (const Case& c : {Case{"0aFF", "\x0a\xff"}, Case{"0G12", ""}, Case{"ABC", "\xab"}}) {
    CStream r;
    r.FromHex(c.hex);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.GetData()), r.GetSize()), c.bytes) << c.hex;
  }

  CStream r;
  r.FromHex("0300000061620000AA");
  // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. A read
  // that does not fit leaves the position alone, so the relative seek below goes from 6 to 2.
  EXPECT_EQ(r.Seek(6, 0), 6u);
  EXPECT_EQ(r.ReadInteger(), 0);  // 3 bytes left
  EXPECT_EQ(r.GetPosition(), 6u);
  EXPECT_EQ(r.Seek(-4, 1), 2u);
  EXPECT_EQ(r.Seek(0, 2), 9u);
  CStream t;
  // The length says 3 but two bytes follow. The string is cut to those two, the position stops at
  // the end, and the caller owns the returned text.
  t.FromHex("030000006162");
  char* ab = t.ReadString();
  EXPECT_STREQ(ab, "ab");
  MemoryManager_Free(ab);
  EXPECT_EQ(t.GetPosition(), 6u);

  // A length far past the data asks for no more than the data.
  CStream huge;
  huge.FromHex("FFFFFF7F6162");
  char* text = huge.ReadString();
  EXPECT_STREQ(text, "ab");
  MemoryManager_Free(text);
}

TEST_F(DsTextTest, ListAndGridWriteTheirExactTexts) {
  CDS_List list;
  FillOneA(list);
  EXPECT_EQ(TakeText(list.WriteText()), kListText);

  // After marker 0x25A (602) come width 1 and height 2. The 5.0 takes a kind and eight bytes, the
  // undefined cell its kind 5 alone, so cells differ in length.
  CDS_Grid grid(1, 2);
  Value five(5.0), undefined;
  grid.Set(0, 0, &five.v);
  grid.Set(0, 1, &undefined.v);
  EXPECT_EQ(TakeText(grid.WriteText()), "5A020000010000000200000000000000000000000000144005000000");
}

TEST_F(DsTextTest, ReadingReplacesTheContentAndAcceptsTheOlderMarker) {
  CDS_List list;
  for (int i = 0; i < 10; i++) {
    Value v(i);
    list.Add(&v.v);
  }
  ASSERT_TRUE(list.ReadText(kListText, false));
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list.GetItem(0)->val, 1.0);
  EXPECT_EQ(TextOf(list.GetItem(1)), "a");

  std::string older = kListText;
  older[1] = 'D';  // marker 301: the older coding, same values here
  CDS_List again;
  ASSERT_TRUE(again.ReadText(older.c_str(), false));
  EXPECT_EQ(TakeText(again.WriteText()), kListText);

  // Lower-case digits read as well; a wrong marker leaves the list alone.
  std::string lower = kListText;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  ASSERT_TRUE(again.ReadText(lower.c_str(), false));
  EXPECT_EQ(again.Size(), 2);
  // 2F01 is marker 303, one past the current 302; it is refused with the content untouched.
  EXPECT_FALSE(again.ReadText("2F01000000000000", false));
  EXPECT_FALSE(again.ReadText("", false));
  EXPECT_FALSE(again.ReadText(nullptr, false));
  EXPECT_EQ(again.Size(), 2);
}

TEST_F(DsTextTest, ValueKindsOfTheCurrentCoding) {
  CaptureConsole release(&g_ReleaseConsole);
  CDS_List list;
  Value i32 = Value::Int32(7), b = Value::Bool(true), i64 = Value::Int64(-5);
  list.Add(&i32.v);
  list.Add(&b.v);
  list.Add(&i64.v);
  // A struct is written as its bare kind, with a message.
  QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue structValue;
  structValue.pObj = object;
  structValue.flags = 0;
  structValue.kind = VALUE_OBJECT;
  list.Add(&structValue);
  // Marks are not written.
  Value marked(3.0);
  marked.v.kind |= DS_MARK_MAP;
  list.Add(&marked.v);
  const std::string text = TakeText(list.WriteText());
  // Count 5, then kind 7 with the value 7; kind 13, a bool stored as the real 1.0; kind 10 with
  // -5, low word first; kind 6 without payload; kind 0 with 3.0, its mark gone.
  EXPECT_EQ(text, "2E010000" + Words({5, 7, 7, 13, 0, 0x3FF00000, 10, 0xFFFFFFFB, 0xFFFFFFFF, 6, 0, 0,
                                       0x40080000}));
  EXPECT_EQ(release.text, "Attempting to WriteValue for unsupported type 6\n");

  release.text.clear();
  CDS_List back;
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  EXPECT_EQ(back.GetItem(0)->kind, VALUE_INT32);
  EXPECT_EQ(back.GetItem(0)->v32, 7);
  EXPECT_EQ(back.GetItem(1)->kind, VALUE_BOOL);
  EXPECT_EQ(back.GetItem(2)->v64, -5);
  // Kind 6 has no payload in the text, so the reader makes the value undefined and goes straight
  // on to the next kind. Skipping bytes here would lose the 3.0 that follows.
  EXPECT_EQ(back.GetItem(3)->kind, VALUE_UNDEFINED);
  EXPECT_EQ(back.GetItem(4)->kind, VALUE_REAL);
  EXPECT_EQ(back.m_proxy, nullptr);
  EXPECT_EQ(release.text, "Attempting to ReadValue for unsupported type 6\n");
  // The list lets go of the object before it is freed by hand; otherwise its entry would point at
  // freed memory.
  list.Clear();
  GC_FreeObject(object, false);
}

TEST_F(DsTextTest, ArraysRoundTripAndAPointerIsNeverRead) {
  CDS_List list;
  Value arr;
  RefDynamicArrayOfRValue* a = Array_MakeIn(&arr.v, nullptr);
  Array_Resize(a, 2);
  RValue_SetString(&a->m_items[1], "in");
  Value inner;
  Array_MakeIn(&inner.v, nullptr);
  RValue_Copy(&a->m_items[0], &inner.v);
  list.Add(&arr.v);
  const std::string text = TakeText(list.WriteText());
  CDS_List back;
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  ASSERT_EQ(back.GetItem(0)->kind, VALUE_ARRAY);
  EXPECT_NE(back.m_proxy, nullptr);  // an array arrived
  RefDynamicArrayOfRValue* got = back.GetItem(0)->pArray;
  ASSERT_EQ(got->m_length, 2);
  EXPECT_EQ(got->m_items[0].kind, VALUE_ARRAY);
  EXPECT_EQ(TextOf(&got->m_items[1]), "in");

  // Kind 3 in a text: the 8 bytes are skipped and the value is undefined.
  CaptureConsole release(&g_ReleaseConsole);
  // Two values: kind 3 with eight bytes, then kind 0. Were the eight bytes not skipped, 0xDEADBEEF
  // would be taken for the second kind. The final real has no bytes left and still arrives as a
  // real.
  const std::string pointer = "2E010000" + Words({2, 3, 0xDEADBEEF, 0, 0});
  ASSERT_TRUE(back.ReadText(pointer.c_str(), false));
  EXPECT_EQ(back.GetItem(0)->kind, VALUE_UNDEFINED);
  EXPECT_EQ(back.GetItem(1)->kind, VALUE_REAL);
  EXPECT_EQ(release.text, "Attempting to ReadValue for unsupported type 3\n");
}

TEST_F(DsTextTest, AnArrayThatHoldsItselfIsWrittenOnce) {
  CaptureConsole release(&g_ReleaseConsole);
  Value arr;
  RefDynamicArrayOfRValue* a = Array_MakeIn(&arr.v, nullptr);
  Array_Resize(a, 1);
  RValue_Copy(&a->m_items[0], &arr.v);
  CDS_List list;
  list.Add(&arr.v);
  // Count 1, kind 2 with length 1, then 5: on meeting the same array again the writer puts
  // undefined in its place, which ends the recursion and keeps the text readable.
  EXPECT_EQ(TakeText(list.WriteText()), "2E010000" + Words({1, 2, 1, 5}));
  EXPECT_EQ(release.text, "Attempting to WriteValue for an array that holds itself or nests too deep\n");
  list.Clear();
  // The cycle is opened by hand: the element gives up its hold on the array and then becomes a
  // plain real, so the release of arr finds nothing that points back.
  RValue_Free(&a->m_items[0]);
  RValue_SetReal(&a->m_items[0], 0);
}

TEST_F(DsTextTest, OlderAndLegacyCodings) {
  // The x01 coding: kind 7 carries no payload there; kind 6 is not trusted.
  const std::string older = "2D010000" + Words({3, 1, 0, 7, 6});
  CDS_List list;
  // Marker 0x12D (301) selects this coding. Under 302 the kind 7 would take the following 6 as its
  // number, and the third kind would be lost.
  ASSERT_TRUE(list.ReadText(older.c_str(), false));
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list.GetItem(0)->kind, VALUE_STRING);
  EXPECT_EQ(RValue_GetString(list.GetItem(0)), nullptr);  // a string without text
  EXPECT_EQ(list.GetItem(1)->kind, VALUE_INT32);
  EXPECT_EQ(list.GetItem(2)->kind, VALUE_UNDEFINED);

  // Legacy: every value a kind, a real and a string field, read as the string.
  const std::string legacy = "2E010000" + Words({1, 0, 0, 0, 2}) + "6869";
  // The words are count 1, kind 0, a real of 0.0 and length 2, followed by the bytes of "hi". Kind
  // 0 alone would mean a real, yet the string field wins.
  ASSERT_TRUE(list.ReadText(legacy.c_str(), true));
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(TextOf(list.GetItem(0)), "hi");
}

TEST_F(DsTextTest, TruncatedDataReadsZerosButImpossibleCountsAreRefused) {
  // The second value stops half way through its real.
  std::string cut = std::string(kListText).substr(0, 8 + 8 + 8 + 8);
  CDS_List list;
  // 32 digits are 16 bytes: marker, count 2, the first kind and half of the first real. The count
  // of 2 is still accepted, and what is missing reads as zero.
  ASSERT_TRUE(list.ReadText(cut.c_str(), false));
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list.GetItem(0)->val, 0.0);

  CaptureConsole release(&g_ReleaseConsole);
  Value keep(42.0);
  list.Set(0, &keep.v);
  struct Case {
    const char* name;
    std::string text;
  };
  // The last text repeats kind 2, length 1, so it opens an array inside an array 200 times. Since
  // missing data would merely read as zeros, it takes a depth limit to refuse it.
  const Case cases[] = {
      {"list count", "2E010000" + Words({0x7FFFFFFF, 0})},
      {"negative list count", "2E010000" + Words({0xFFFFFFFF})},
      {"array length", "2E010000" + Words({1, 2, 0x7FFFFFFF})},
      {"nesting", "2E010000" + Words({1}) + [] {
         std::string s;
         for (int i = 0; i < 200; i++) s += Words({2, 1});
         return s;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(list.ReadText(c.text.c_str(), false)) << c.name;
    EXPECT_EQ(list.GetItem(0)->val, 42.0) << c.name;  // unchanged
  }
  EXPECT_NE(release.text.find("Unable to read ds text"), std::string::npos);

  CDS_Grid grid(2, 2);
  // 0x10000 times 0x10000 is 2^32, which is 0 in 32 bits, so a product taken in 32 bits would look
  // small enough. The second text has a width of -1.
  EXPECT_FALSE(grid.ReadText(("5A020000" + Words({0x10000, 0x10000, 0})).c_str(), false));
  EXPECT_FALSE(grid.ReadText(("5A020000" + Words({0xFFFFFFFF, 2})).c_str(), false));
  EXPECT_EQ(grid.Width(), 2);
  CDS_Queue queue;
  // The three words after the marker are tail, head and capacity; a readable queue needs head <=
  // tail <= capacity.
  EXPECT_FALSE(queue.ReadText(("CA000000" + Words({5, 3, 2, 0, 0})).c_str(), false));  // tail past capacity
  EXPECT_FALSE(queue.ReadText(("CA000000" + Words({1, 2, 2, 0, 0})).c_str(), false));  // head past tail
  CDS_Priority priority;
  EXPECT_FALSE(priority.ReadText(("F6010000" + Words({0x40000000, 0, 0})).c_str(), false));
  CDS_Map map;
  EXPECT_FALSE(map.ReadText(("92010000" + Words({0x7FFFFFFF})).c_str(), false));
}

TEST_F(DsTextTest, MapTextsCurrentAndOlder) {
  CDS_Map map;
  Value k("k"), v("v"), one(1.0), two(2.0);
  map.Add(&k.v, &v.v);
  map.Add(&one.v, &two.v);
  const std::string text = TakeText(map.WriteText());
  CDS_Map back;
  Value stale("stale");
  back.Add(&stale.v, &stale.v);
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  EXPECT_EQ(back.Size(), 2);
  EXPECT_EQ(TextOf(&back.FindText("k")->value), "v");
  EXPECT_EQ(back.Find(&one.v)->value.val, 2.0);

  // In the older text an entry is a type digit, the key and the value, split by colons. With 3
  // both are the hex bytes of strings, 6B for k and 76 for v; with 0 both are the digits of a
  // real, highest first.
  ASSERT_TRUE(back.ReadText("3:6B:76,", false));
  EXPECT_EQ(back.Size(), 1);
  EXPECT_EQ(TextOf(&back.FindText("k")->value), "v");
  ASSERT_TRUE(back.ReadText("0:3FF0000000000000:4000000000000000", false));
  EXPECT_EQ(back.Find(&one.v)->value.val, 2.0);
  // Short digits fill from the top; a key given twice is two entries; an
  // entry cut short after its key ends the read.
  ASSERT_TRUE(back.ReadText("0:3FF:4,0:3FF:5,1:6B", false));
  // 3FF is padded to 3FF0000000000000, which is 1.0, and 4 to 4000000000000000, which is 2.0. The
  // key 1.0 is there twice, and Find gives the entry read first.
  EXPECT_EQ(back.Size(), 2);
  EXPECT_EQ(back.Find(&one.v)->value.val, 2.0);

  EXPECT_FALSE(back.ReadText("", false));
  // Here a refused text leaves the map empty, unlike the list, which kept its entries.
  EXPECT_TRUE(back.Empty());
  back.Add(&k.v, &v.v);
  EXPECT_FALSE(back.ReadText("Z", false));
  EXPECT_TRUE(back.Empty());  // emptied before the tests
}

TEST_F(DsTextTest, EveryKindRoundTrips) {
  Value a("a"), b(2.5), c = Value::Int64(9);

  CDS_Stack stack;
  for (const Value* x : {&a, &b, &c}) stack.Push(&x->v);
  CDS_Stack stackBack;
  ASSERT_TRUE(stackBack.ReadText(TakeText(stack.WriteText()).c_str(), false));
  EXPECT_EQ(stackBack.Size(), 3);
  EXPECT_EQ(stackBack.Pop()->v64, 9);
  stack.Pop();
  EXPECT_EQ(TakeText(stackBack.WriteText()), TakeText(stack.WriteText()));

  // A queue of capacity 16 whose head is 3 keeps its slots and head.
  CDS_Queue queue;
  for (int i = 0; i < 5; i++) {
    Value v(i);
    queue.Enqueue(&v.v);
  }
  for (int i = 0; i < 3; i++) queue.Dequeue();
  const std::string queueText = TakeText(queue.WriteText());
  EXPECT_EQ(queueText.substr(0, 8 + 24), "CA000000" + Words({5, 3, 16}));
  // Eight digits of marker, 24 for the three words, then 16 slots of 24 digits, a kind and eight
  // bytes each: 416 in all. Dead and unused slots are written too, so head and tail keep their
  // meaning.
  EXPECT_EQ(queueText.size(), 8 + 24 + 16 * 24u);
  CDS_Queue queueBack;
  ASSERT_TRUE(queueBack.ReadText(queueText.c_str(), false));
  EXPECT_EQ(queueBack.m_head, 3);
  EXPECT_EQ(queueBack.Dequeue()->val, 3.0);
  EXPECT_EQ(queueBack.Dequeue()->val, 4.0);

  CDS_Priority priority;
  priority.Add(&a.v, &b.v);
  priority.Add(&b.v, &c.v);
  CDS_Priority priorityBack;
  ASSERT_TRUE(priorityBack.ReadText(TakeText(priority.WriteText()).c_str(), false));
  EXPECT_EQ(priorityBack.Size(), 2);
  // FindMax gives the value, not its priority: the entry 2.5 has priority 9, the entry a has
  // priority 2.5.
  EXPECT_EQ(priorityBack.FindMax()->val, 2.5);
  EXPECT_EQ(TextOf(priorityBack.FindMin()), "a");

  CDS_Grid grid(3, 2);
  grid.Set(2, 1, &a.v);
  grid.Set(1, 0, &b.v);
  CDS_Grid gridBack(1, 1);
  ASSERT_TRUE(gridBack.ReadText(TakeText(grid.WriteText()).c_str(), false));
  EXPECT_EQ(gridBack.Width(), 3);
  EXPECT_EQ(gridBack.Height(), 2);
  EXPECT_EQ(TextOf(gridBack.Cell(2, 1)), "a");
  EXPECT_EQ(gridBack.Cell(1, 0)->val, 2.5);
  EXPECT_FALSE(gridBack.ReadText(kListText, false));
}

}  // namespace
