// The byte form of values: layout, alignment, round trips and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/TestBuffers.h"
#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Code/Array.h"
#include "Files/Code/ValueTestUtil.h"

namespace {

// Builds the expected bytes item by item, aligned like the buffer.
struct Bytes {
  // The alignment must not be 0, because Pad divides by it. With the default of 1 every size is
  // already a multiple and no padding is added.
  explicit Bytes(size_t alignment = 1) : align(alignment) {}
  Bytes& Pad() {
    while (data.size() % align) data.push_back(0);
    return *this;
  }
  template <typename T>
  Bytes& Put(T v) {
    // Padding goes in front of an item and not behind it, so the expected bytes end right after
    // the last item. At alignment 8, a 4-byte word at offset 0 is followed by the next item at
    // offset 8.
    Pad();
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    data.insert(data.end(), p, p + sizeof v);
    return *this;
  }
  Bytes& Text(const char* s) {
    Pad();
    // The added 1 takes in the terminator, which is part of the stored form: "x" takes two bytes.
    data.insert(data.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  size_t align;
  std::vector<uint8_t> data;
};

TEST(ValueSerialise, ArrayOfNumberTextAndUndefinedHasTheDocumentedBytes) {
  for (size_t align : {1u, 4u, 8u}) {
    RValue arr = ArrayOf({Real(1), Str("x"), Undef()});
    GrowBuffer buf(static_cast<int32_t>(align));
    RValue_Serialise(&arr, &buf);
    Bytes want(align);
    // An array is its kind word, its count, then each element as a kind word and payload;
    // undefined has no payload. The kinds are plain numbers, so a renumbered enum fails here. The
    // total is 30 bytes at alignment 1, 32 at 4 and 52 at 8.
    want.Put<int32_t>(2).Put<int32_t>(3).Put<int32_t>(0).Put<double>(1.0).Put<int32_t>(1).Text("x").Put<int32_t>(5);
    EXPECT_EQ(buf.Bytes(), want.data) << "alignment " << align;

    ReadBuffer in(buf.Bytes(), static_cast<int32_t>(align));
    RValue back;
    RValue_Init(&back);
    RValue_Deserialise(&back, &in);
    ASSERT_EQ(back.Kind(), VALUE_ARRAY);
    EXPECT_EQ(back.pArray->m_refCount, 1);
    EXPECT_EQ(back.pArray->m_owner, 0);
    EXPECT_EQ(RValue_Compare(&back.pArray->m_items[1], &arr.pArray->m_items[1], 0, false), 0);
    EXPECT_EQ(TextOf(back), "[ 1,\"x\",undefined ]");
    // Zero bytes left shows that the reader skipped the same padding as the writer put in.
    EXPECT_EQ(in.BytesLeft(), 0);
    FreeValues({&arr, &back});
  }
}

TEST(ValueSerialise, EveryKindRoundTrips) {
  char marker;
  RValue ptr = OfKind(VALUE_PTR);
  ptr.ptr = &marker;
  ptr.flags = RVALUE_FLAG_OWNED;  // not really owned: the flag must not survive the trip
  RValue values[] = {Real(-2.5), Bool(true), I32(-7), I64(INT64_MIN + 3), Str("text"), Str(nullptr),
                     OfKind(VALUE_NULL), Undef(), ptr, ArrayOf({ArrayOf({Real(4)}), ArrayOf({})})};
  GrowBuffer out(8);
  // All values share one stream, so a kind that reads too few or too many bytes also upsets the
  // values after it.
  for (const RValue& v : values) RValue_Serialise(&v, &out);
  ReadBuffer buf(out.Bytes(), 8);
  for (RValue& v : values) {
    RValue back;
    RValue_Init(&back);
    // Cleared by hand so that the owned bit tested below can only come from the read.
    back.flags = 0;
    RValue_Deserialise(&back, &buf);
    EXPECT_EQ(back.Kind(), v.Kind());
    if (v.Kind() == VALUE_PTR) {
      EXPECT_EQ(back.ptr, v.ptr);
      EXPECT_EQ(back.flags & RVALUE_FLAG_OWNED, 0u);
    } else if (v.Kind() == VALUE_INT64) {
      // Compared as an integer: INT64_MIN + 3 has no exact double, so a detour through a real
      // would lose the 3.
      EXPECT_EQ(back.v64, v.v64);
    } else {
      EXPECT_EQ(TextOf(back), TextOf(v));
    }
    FreeValues({&back});
  }
  // Index 8 is the pointer value. It still carries the owned flag while pointing at a local
  // variable, so the flag has to go before FreeValues sees it.
  values[8].flags = 0;
  for (RValue& v : values) FreeValues({&v});
}

TEST(ValueSerialise, NullArrayIsWrittenAsEmptySoTheStreamStaysInStep) {
  RValue nullArr = OfKind(VALUE_ARRAY);
  RValue after = Real(9);
  GrowBuffer out(4);
  RValue_Serialise(&nullArr, &out);
  // The second value is what exposes a missing count. The reader would take this real's kind word,
  // 0, as the count, so the array would still look empty and only the 9 would come out wrong.
  RValue_Serialise(&after, &out);
  ReadBuffer buf(out.Bytes(), 4);
  RValue a, b;
  RValue_Init(&a);
  RValue_Init(&b);
  RValue_Deserialise(&a, &buf);
  RValue_Deserialise(&b, &buf);
  ASSERT_EQ(a.Kind(), VALUE_ARRAY);
  EXPECT_EQ(a.pArray->m_length, 0);
  ASSERT_EQ(b.Kind(), VALUE_REAL);
  EXPECT_EQ(b.val, 9.0);
  FreeValues({&a});
}

TEST(ValueSerialise, BadCountsAreRefusedBeforeAnyAllocation) {
  const struct {
    int32_t count;
    int32_t extraElements;
  } cases[] = {{-1, 0}, {0x7FFFFFFF, 0}, {3, 2}};
  for (const auto& c : cases) {
    Bytes in;
    in.Put<int32_t>(VALUE_ARRAY).Put<int32_t>(c.count);
    for (int i = 0; i < c.extraElements; ++i) in.Put<int32_t>(VALUE_UNDEFINED);
    ReadBuffer buf(in.data);
    RValue v;
    RValue_Init(&v);
    const std::string error = REPORTED_ERROR(RValue_Deserialise(&v, &buf));
    EXPECT_NE(error.find("array count"), std::string::npos) << error;
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    // After the error the value is still a usable array of length 0, not a null one.
    EXPECT_EQ(v.pArray->m_length, 0);
    FreeValues({&v});
  }
}

TEST(ValueSerialise, OddKindsAndTruncatedInputStayHarmless) {
  Bytes in;
  in.Put<int32_t>(VALUE_ITERATOR).Put<int32_t>(-1).Put<int32_t>(VALUE_STRING).Put<uint8_t>('a');  // no terminator
  ReadBuffer buf(in.data);
  RValue v;
  RValue_Init(&v);
  RValue_Deserialise(&v, &buf);
  EXPECT_EQ(v.Kind(), VALUE_ITERATOR);
  // An iterator has no payload in the stream: its value is 0 and the next read starts at the word
  // right behind its kind.
  EXPECT_EQ(v.v64, 0);
  RValue_Deserialise(&v, &buf);
  EXPECT_EQ(v.Kind(), VALUE_UNSET);  // kind word 0xFFFFFFFF
  RValue_Deserialise(&v, &buf);
  ASSERT_EQ(v.Kind(), VALUE_STRING);
  EXPECT_STREQ(RValue_GetString(&v), "a");  // a string read stops at the end of the data
  RValue_Free(&v);
  RValue_Init(&v);
  RValue_Deserialise(&v, &buf);  // nothing left: the real 0
  EXPECT_EQ(v.Kind(), VALUE_REAL);
}

TEST(ValueSerialise, DeepNestingIsRefusedNotOverflowed) {
  Bytes in;
  // Each level holds one element and has enough bytes behind it, so the count check passes and
  // only the depth limit can stop the read.
  for (int i = 0; i < 5000; ++i) in.Put<int32_t>(VALUE_ARRAY).Put<int32_t>(1);
  in.Put<int32_t>(VALUE_UNDEFINED);
  ReadBuffer buf(in.data);
  RValue v;
  RValue_Init(&v);
  EXPECT_EQ(REPORTED_ERROR(RValue_Deserialise(&v, &buf)), "RValue_Deserialise: arrays nested too deeply");
  FreeValues({&v});

  RValue self = ArrayOf({Real(0)});
  // The array becomes its own first element, so a writer without a depth limit would never reach
  // an end.
  RValue_Copy(&self.pArray->m_items[0], &self);
  GrowBuffer out(1);
  EXPECT_EQ(REPORTED_ERROR(RValue_Serialise(&self, &out)),
            "RValue_Serialise: arrays nested too deeply (recursive array?)");
  FreeValues({&self});
}

}  // namespace
