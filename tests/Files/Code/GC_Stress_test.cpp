// Many objects and arrays with nested references, created and dropped over
// many collections with the collector thread running. Run under the address
// and the thread sanitizer builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/GC_Fixture.h"
#include "Files/Code/RefString.h"

namespace {

class GCStressTest : public GCFixture {
 protected:
  void SetUp() override {
    GCFixture::SetUp();
    GC_StartThread();
  }

  // A small deterministic generator.
  uint32_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }

  // A struct with a tag, a string and an array that holds a nested struct.
  QBObjectBase* MakeNode(int tag) {
    QBObjectBase* node = NewStruct();
    GCRootScope root(node);
    node->AddReal("tag", tag, 0);
    node->AddString("name", ("node" + std::to_string(tag)).c_str(), 0);
    RefDynamicArrayOfRValue* array = Array_Create();
    RValue arrayValue;
    arrayValue.pArray = array;
    arrayValue.flags = 0;
    arrayValue.kind = VALUE_ARRAY;
    node->AddRValue("items", &arrayValue, 0);
    Array_DecRef(array);
    RValue* items = node->FindValue("items");
    QBObjectBase* leaf = NewStruct();
    leaf->AddReal("tag", tag, 0);
    RValue leafValue;
    leafValue.pObj = leaf;
    leafValue.flags = 0;
    leafValue.kind = VALUE_OBJECT;
    RValue text;
    RValue_Init(&text);
    RValue_SetString(&text, "element");
    Array_SetValue(items, &leafValue, 0);
    Array_SetValue(items, &text, 1);
    RValue_Free(&text);
    return node;
  }

  static int TagOf(QBObjectBase* node) {
    RValue* tag = node->FindValue("tag");
    return tag && tag->Kind() == VALUE_REAL ? static_cast<int>(tag->val) : -1;
  }

  uint32_t m_state = 12345;
};

TEST_F(GCStressTest, HundredThousandObjectsAndArraysOverManyCollections) {
  constexpr int kSlots = 64;
  constexpr int kFrames = 200;
  constexpr int kPerFrame = 170;  // each node is a struct, an array and a leaf: 102,000 objects in all
  int tags[kSlots];
  for (int& t : tags) t = -1;
  std::vector<std::string> names;
  for (int i = 0; i < kSlots; i++) names.push_back("slot" + std::to_string(i));

  int made = 0;
  for (int frame = 0; frame < kFrames; frame++) {
    if (frame == kFrames / 2) g_GCMultithreadRequested = false;  // a stretch without the thread
    if (frame == kFrames * 3 / 4) g_GCMultithreadRequested = true;
    for (int i = 0; i < kPerFrame; i++) {
      QBObjectBase* node = MakeNode(made);
      uint32_t r = Next();
      int slot = static_cast<int>(r % kSlots);
      if (r % 4 == 0) {
        // Replaces (drops) what the global slot held.
        global->AddObject(names[slot].c_str(), node, 0);
        tags[slot] = made;
      } else if (r % 4 == 1 && tags[slot] >= 0) {
        // Nested under a live node's array (an older container).
        RValue* held = global->FindValue(names[slot].c_str());
        RValue* items = held->pObj->FindValue("items");
        RValue nodeValue;
        nodeValue.pObj = node;
        nodeValue.flags = 0;
        nodeValue.kind = VALUE_OBJECT;
        GCRootScope root(held->pObj);
        Array_SetValue(items, &nodeValue, 2 + static_cast<int>(r % 3));
      }
      made++;
    }
    GC_Frame(frame % 50 == 49 ? 3 : -1);
  }
  EXPECT_GE(made * 3, 100000);

  // Every slot still holds the node last stored in it, intact.
  for (int slot = 0; slot < kSlots; slot++) {
    if (tags[slot] < 0) continue;
    RValue* held = global->FindValue(names[slot].c_str());
    ASSERT_EQ(held->Kind(), VALUE_OBJECT);
    QBObjectBase* node = held->pObj;
    EXPECT_EQ(TagOf(node), tags[slot]);
    EXPECT_EQ(std::string(RValue_GetString(node->FindValue("name"))), "node" + std::to_string(tags[slot]));
    RefDynamicArrayOfRValue* items = node->FindValue("items")->pArray;
    ASSERT_GE(items->m_length, 2);
    EXPECT_EQ(TagOf(items->m_items[0].pObj), tags[slot]);
    EXPECT_STREQ(RValue_GetString(&items->m_items[1]), "element");
  }
  GC_CollectAll();
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_LT(GC_ObjectCount(), 20000);  // the dropped ones went
}

TEST_F(GCStressTest, EagerModeOverNestedStores) {
  GC_SetEagerMode(true);
  for (int frame = 0; frame < 40; frame++) {
    QBObjectBase* node = MakeNode(frame);
    global->AddObject("current", node, 0);
    GC_SafePoint();
    GC_Frame(-1);
    RValue* held = global->FindValue("current");
    ASSERT_EQ(TagOf(held->pObj), frame);
    EXPECT_EQ(TagOf(held->pObj->FindValue("items")->pArray->m_items[0].pObj), frame);
  }
}

}  // namespace
