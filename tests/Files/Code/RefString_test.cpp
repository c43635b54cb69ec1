// String records, repetition, TextBuffer growth and the temporary arena.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"

namespace {

TEST(RefStringTest, NullTextBehavesAsEmpty) {
  RValue n = Str(nullptr), e = Str("");
  EXPECT_EQ(n.Kind(), VALUE_STRING);
  EXPECT_EQ(n.pRefString->m_size, 0);
  EXPECT_EQ(RValue_GetString(&n), nullptr);
  EXPECT_EQ(RValue_Compare(&n, &e, 0.0, false), 0);
  EXPECT_EQ(RefString_Release(nullptr), nullptr);
  RValue_Free(&n);
  RValue_Free(&e);
}

TEST(RefStringTest, SetStringFromItsOwnTextReleasesTheOldRecordAfterCopying) {
  RValue v = Str("self");
  RValue_SetString(&v, RValue_GetString(&v));
  EXPECT_STREQ(RValue_GetString(&v), "self");
  RValue_AssignString(&v, "other");
  EXPECT_STREQ(RValue_GetString(&v), "other");
  EXPECT_EQ(v.flags, 0u);
  RValue_Free(&v);
}

TEST(RefStringTest, JoinMakesOneRecordOfBothTexts) {
  RValue a = Str("ab"), b = Str("cde"), none = Str(nullptr);
  const struct {
    const RefString* left;
    const RefString* right;
    const char* text;
  } cases[] = {
      {a.pRefString, b.pRefString, "abcde"}, {b.pRefString, a.pRefString, "cdeab"},
      {a.pRefString, none.pRefString, "ab"}, {nullptr, b.pRefString, "cde"},
      {none.pRefString, nullptr, ""},
  };
  for (const auto& c : cases) {
    RefString* s = RefString_Join(c.left, c.right);
    EXPECT_EQ(s->m_refCount, 1);
    EXPECT_EQ(s->m_size, int32_t(std::strlen(c.text)));
    EXPECT_STREQ(s->m_pString, c.text);
    RefString_Release(s);
  }
  // Every length class of the copy, on both sides of the join.
  const int32_t lengths[] = {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 70};
  for (int32_t n1 : lengths)
    for (int32_t n2 : lengths) {
      std::string l, r;
      for (int32_t i = 0; i < n1; ++i) l += char('a' + i % 26);
      for (int32_t i = 0; i < n2; ++i) r += char('A' + i % 26);
      RefString* x = RefString_Make(l.data(), n1);
      RefString* y = RefString_Make(r.data(), n2);
      RefString* s = RefString_Join(x, y);
      EXPECT_EQ(std::string(s->m_pString, size_t(s->m_size)), l + r);
      EXPECT_EQ(s->m_pString[s->m_size], '\0');
      RefString_Release(s);
      RefString_Release(x);
      RefString_Release(y);
    }
  EXPECT_EQ(a.pRefString->m_refCount, 1);
  RValue_Free(&a);
  RValue_Free(&b);
  RValue_Free(&none);
}

TEST(RefStringTest, ReleasesFromSeveralThreadsAreEachCounted) {
  // Threads drop their shares of the references to the same records at once:
  // each release counts (one reference is kept back to look at the count),
  // and the last one frees the record once.
  constexpr int kThreads = 4, kEach = 2000, kRecords = 64;
  std::vector<RefString*> records;
  for (int i = 0; i < kRecords; ++i) {
    RefString* s = RefString_Make("shared", 6);
    s->m_refCount = kThreads * kEach + 1;
    records.push_back(s);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&records] {
      for (int n = 0; n < kEach; ++n)
        for (RefString* s : records) RefString_Release(s);
    });
  for (std::thread& t : threads) t.join();
  for (RefString* s : records) {
    EXPECT_EQ(s->m_refCount, 1);
    EXPECT_STREQ(s->m_pString, "shared");
    RefString_Release(s);
  }
}

TEST(RefStringTest, OneAsciiByteTextsShareARecordThatOutlivesEveryHolder) {
  // Texts of one byte below 128 (the zero byte too) share one record a
  // byte; any other text gets a record of its own.
  const struct {
    std::string text;
    bool shared;
  } cases[] = {{"a", true}, {std::string(1, '\0'), true}, {"\x7F", true}, {"\x80", false},
               {"\xC3", false}, {"ab", false}, {"", false}};
  for (const auto& c : cases) {
    RValue a, b;
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);
    RValue_SetStringN(&a, c.text.data(), int32_t(c.text.size()));
    RValue_SetStringN(&b, c.text.data(), int32_t(c.text.size()));
    EXPECT_EQ(a.pRefString == b.pRefString, c.shared) << int(c.text.empty() ? -1 : uint8_t(c.text[0]));
    EXPECT_EQ(a.pRefString->m_size, int32_t(c.text.size()));
    EXPECT_EQ(std::string(a.pRefString->m_pString, size_t(a.pRefString->m_size)), c.text);
    EXPECT_EQ(a.pRefString->m_pString[a.pRefString->m_size], '\0');
    if (!c.shared) EXPECT_EQ(a.pRefString->m_refCount, 1);
    RValue_Free(&a);
    RValue_Free(&b);
  }
  // Made, copied and dropped many times over, the shared record keeps its
  // text; a text joined onto it is a new record and leaves it as it was.
  RefString* const first = RefString_OfAscii('q');
  for (int n = 0; n < 100000; ++n) {
    RValue v = Str("q"), copy;
    RValue_SetUndefined(&copy);
    RValue_Copy(&copy, &v);
    RValue_Free(&v);
    RValue_Free(&copy);
  }
  RValue q = Str("q");
  EXPECT_EQ(q.pRefString, first);
  RefString* const joined = RefString_Join(q.pRefString, q.pRefString);
  EXPECT_NE(joined, first);
  EXPECT_STREQ(joined->m_pString, "qq");
  EXPECT_STREQ(first->m_pString, "q");
  EXPECT_EQ(first->m_size, 1);
  RefString_Release(joined);
  RefString_Release(first);
  RValue_Free(&q);
}

TEST(RefStringTest, Repeat) {
  const struct {
    RValue count;
    const char* text;
    const char* result;
  } cases[] = {
      {Real(3), "ab", "ababab"}, {Real(0), "ab", ""},   {Real(-2), "ab", ""},
      {I32(2), "xy", "xyxy"},    {Real(2.9), "q", "qq"}, {Real(2), nullptr, ""},
  };
  for (const auto& c : cases) {
    RValue count = c.count;
    RValue text = Str(c.text);
    RValue_RepeatString(&count, &text);
    ASSERT_EQ(count.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetString(&count), c.result);
    RValue_Free(&count);
    RValue_Free(&text);
  }
  RValue count = Real(3), number = Real(5);
  RValue_RepeatString(&count, &number);
  EXPECT_EQ(count.Kind(), VALUE_STRING);
  EXPECT_STREQ(RValue_GetString(&count), "");
  RValue_Free(&count);
}

TEST(RefStringTest, TextBufferGrowsByHalvesAndKeepsItsText) {
  TextBuffer tb;
  tb.Append("abcd");
  EXPECT_EQ(tb.m_length, 4);
  EXPECT_EQ(tb.m_capacity, 6);  // 4 * 3 / 2
  tb.Append(nullptr);
  tb.Append("efgh");
  EXPECT_EQ(tb.m_capacity, 9);  // 6 * 3 / 2
  tb.Append("i");  // 9 - 8 - 1 = 0 left: grows
  EXPECT_EQ(tb.m_capacity, 13);
  TextBuffer one;
  one.Append("z");  // 1 * 3 / 2 = 1 would leave no room for the terminator
  EXPECT_EQ(one.m_capacity, 2);
  EXPECT_STREQ(one.Text(), "z");
  one.Free();
  EXPECT_STREQ(tb.Text(), "abcdefghi");
  char* at = tb.Reserve(2);
  EXPECT_EQ(at, tb.m_data + 9);
  tb.Free();
  EXPECT_EQ(tb.m_data, nullptr);
  EXPECT_EQ(tb.m_capacity, 0);
  EXPECT_STREQ(tb.Text(), "");
}

TEST(RefStringTest, ConcatTextRefusesUndefined) {
  TextBuffer tb;
  tb.Append("n=");
  RValue n = Real(2.5);
  RValue_ToStringForConcat(&tb, &n);
  EXPECT_STREQ(tb.Text(), "n=2.50");
  RValue u = Undef();
  EXPECT_EQ(REPORTED_ERROR(RValue_ToStringForConcat(&tb, &u)), "unable to add undefined to a string");
  EXPECT_STREQ(tb.Text(), "n=2.50");
  tb.Free();
}

// Texts handed out by the arena stay where they are until the reset, however
// much the arena grows in between.
TEST(TempStringArena, TextsNeverMoveBeforeTheReset) {
  TempString_Reset();
  std::vector<std::pair<char*, std::string>> handed;
  for (int i = 0; i < 200; ++i) {
    std::string text = "text number " + std::to_string(i) + std::string(static_cast<size_t>(i % 37) * 11, 'x');
    char* p = TempString_Alloc(text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    handed.emplace_back(p, text);
  }
  for (const auto& [p, text] : handed) ASSERT_STREQ(p, text.c_str());
  const size_t used = TempString_Used();
  EXPECT_GT(used, 0u);
  TempString_Reset();
  EXPECT_EQ(TempString_Used(), 0u);
  // After the reset one block holds a whole round of the same size.
  char* first = TempString_Alloc(1);
  char* last = TempString_Alloc(used - 1);
  EXPECT_EQ(last, first + 1);
  TempString_Reset();
}

}  // namespace
