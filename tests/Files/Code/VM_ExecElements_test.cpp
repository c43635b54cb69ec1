// The fast loop's element helpers: the element a store may overwrite in
// place is exactly the one the general write path writes without a copy,
// and neither helper touches what it turns down.
#include <gtest/gtest.h>

#include "Files/Code/Array.h"
#include "Files/Code/VM_ExecElements.h"
#include "ValueTestUtil.h"

namespace {

class VMExecElementsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = Array_SetCurrentOwner(kCurrent); }
  void TearDown() override { Array_RestoreCurrentOwner(m_previous); }
  static constexpr int64_t kCurrent = 4242;
  int64_t m_previous = 0;
};

TEST_F(VMExecElementsTest, AStoreGoesInPlaceExactlyWhereTheWritePathNeedsNoCopy) {
  struct Case {
    int32_t extraHolders;  // references besides the slot's
    int64_t owner;         // 0: none yet
    uint32_t flags;
    double index;
    bool inPlace;
  };
  constexpr int64_t kOther = 777;
  const Case cases[] = {
      {0, 0, 0, 0, true},                          // the holder's own array, no owner yet
      {0, kOther, 0, 1, true},                     // held once: no copy, whoever owns it
      {1, kCurrent, 0, 1, true},                   // shared, but the current owner's
      {1, kOther, 0, 0, false},                    // shared and another owner's: copied first
      {1, 0, 0, 0, false},                         // shared, no owner yet: copied first
      {0, kCurrent, ARRAY_FLAG_IMMUTABLE, 0, false},
      {1, kCurrent, ARRAY_FLAG_IMMUTABLE, 0, false},
      {0, 0, 2, 0, true},                          // a flag that is not immutability
      {0, kCurrent, 0, 2, false},                  // past the end: grows
      {0, kCurrent, 0, -1, false},
      {0, kCurrent, 0, 1.9, true},                 // truncated to element 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("holders " + std::to_string(c.extraHolders) + ", owner " + std::to_string(c.owner) + ", flags " +
                 std::to_string(c.flags) + ", index " + std::to_string(c.index));
    RValue slot = ArrayOf({Real(1), Real(2)});
    RefDynamicArrayOfRValue* const a = slot.pArray;
    a->m_refCount += c.extraHolders;
    a->m_owner = c.owner;
    a->m_arrayFlags = c.flags;
    const bool writePathInPlace = !Array_MustCopy(a) && !(a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) &&
                                  c.index >= 0 && c.index < a->m_length;
    EXPECT_EQ(writePathInPlace, c.inPlace);
    RValue* const item = vm_fast::PlainElementToStore(&slot, VALUE_REAL, c.index);
    EXPECT_EQ(item, c.inPlace ? &a->m_items[int32_t(c.index)] : nullptr);
    // Owned by the current owner only when taken, and only when it had none.
    EXPECT_EQ(a->m_owner, c.inPlace && c.owner == 0 ? kCurrent : c.owner);
    EXPECT_EQ(a->m_refCount, 1 + c.extraHolders);
    a->m_refCount -= c.extraHolders;
    a->m_arrayFlags = 0;
    FreeValues({&slot});
  }
}

TEST_F(VMExecElementsTest, OnlyPlainElementsOfAnArrayAtARealIndexAreTaken) {
  RValue slot = ArrayOf({Real(1), Str("s"), Bool(true), I64(5), Undef()});
  RefDynamicArrayOfRValue* const a = slot.pArray;
  const RValue realIndex[] = {Real(0), Real(1), Real(2), Real(3), Real(4)};
  const bool plain[] = {true, false, true, true, true};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vm_fast::PlainElementToRead(&slot, &realIndex[i]), plain[i] ? &a->m_items[i] : nullptr);
    EXPECT_EQ(vm_fast::PlainElementToStore(&slot, VALUE_REAL, i), plain[i] ? &a->m_items[i] : nullptr);
  }
  // An index of another kind, or a slot without an array.
  const RValue intIndex = I32(0);
  EXPECT_EQ(vm_fast::PlainElementToRead(&slot, &intIndex), nullptr);
  EXPECT_EQ(vm_fast::PlainElementToStore(&slot, VALUE_INT32, 0), nullptr);
  RValue notArray = Real(3);
  EXPECT_EQ(vm_fast::PlainElementToRead(&notArray, &realIndex[0]), nullptr);
  EXPECT_EQ(vm_fast::PlainElementToStore(&notArray, VALUE_REAL, 0), nullptr);
  FreeValues({&slot});
}

}  // namespace
