// Stacks, queues and priority queues: order of removal, the queue's
// compaction and dead slots, and the ties of the priority queue.
#include <gtest/gtest.h>

#include <string>

#include "DsTestUtil.h"
#include "Files/Support/Support_DsQueues.h"

namespace {

using DsQueuesTest = DsTest;

TEST_F(DsQueuesTest, StackPopsTheLastPushed) {
  CDS_Stack s;
  for (double d : {1.0, 2.0, 3.0}) {
    Value v(d);
    s.Push(&v.v);
  }
  EXPECT_EQ(s.Pop()->val, 3.0);
  EXPECT_EQ(s.Pop()->val, 2.0);
  EXPECT_EQ(s.Top()->val, 1.0);
  EXPECT_EQ(s.Size(), 1);
  s.Pop();
  EXPECT_EQ(s.Pop(), nullptr);
  EXPECT_EQ(s.Top(), nullptr);

  // A popped string keeps its slot until a push overwrites it; clear and
  // copy release it.
  Value text("kept");
  s.Push(&text.v);
  EXPECT_EQ(TextOf(s.Pop()), "kept");
  CDS_Stack copy;
  copy.Copy(&s);
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_EQ(copy.m_capacity, s.m_capacity);
  s.Clear();
  EXPECT_EQ(s.m_elements, nullptr);
}

TEST_F(DsQueuesTest, DequeueCompactsOnceTheDeadPrefixOutgrowsTheRest) {
  CDS_Queue q;
  for (int i = 0; i < 40; i++) {
    Value v(i);
    q.Enqueue(&v.v);
  }
  for (int i = 0; i < 17; i++) EXPECT_EQ(q.Dequeue()->val, double(i));
  EXPECT_EQ(q.m_head, 17);  // 17 > 16 but not above 40 / 2
  for (int i = 17; i < 20; i++) q.Dequeue();
  RValue* last = q.Dequeue();  // the 21st
  EXPECT_EQ(q.m_tail, 19);
  EXPECT_EQ(q.m_head, 0);
  EXPECT_EQ(last, &q.m_elements[20]);
  EXPECT_EQ(last->val, 20.0);
  EXPECT_EQ(q.Head()->val, 21.0);
  EXPECT_EQ(q.Tail()->val, 39.0);
  EXPECT_EQ(q.m_elements[25].val, 25.0);  // a leftover copy past the tail
  EXPECT_EQ(q.Size(), 19);

  CDS_Queue copy;
  copy.Copy(&q);
  EXPECT_EQ(copy.m_capacity, q.m_capacity);
  EXPECT_EQ(copy.m_elements[25].val, 25.0);  // dead and leftover slots copy too
  q.Clear();
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Dequeue(), nullptr);
  EXPECT_EQ(q.m_elements[0].kind, VALUE_UNDEFINED);
}

// Entries given as (value, priority).
void Fill(CDS_Priority& p, std::initializer_list<std::pair<const char*, double>> entries) {
  for (const auto& e : entries) {
    Value v(e.first), pr(e.second);
    p.Add(&v.v, &pr.v);
  }
}

TEST_F(DsQueuesTest, PriorityTiesGoToTheLowestIndexAfterTheMove) {
  CDS_Priority p;
  Fill(p, {{"a", 5}, {"b", 7}, {"c", 7}});
  Value out;
  p.DeleteMax(&out.v);
  EXPECT_EQ(TextOf(&out.v), "b");
  EXPECT_EQ(TextOf(&p.m_values[1]), "c");  // the last entry took b's place
  p.DeleteMax(&out.v);
  EXPECT_EQ(TextOf(&out.v), "c");

  CDS_Priority q;
  Fill(q, {{"a", 1}, {"b", 1}, {"c", 0}, {"d", 1}});
  q.DeleteMin(&out.v);
  EXPECT_EQ(TextOf(&out.v), "c");
  EXPECT_EQ(TextOf(&q.m_values[2]), "d");
  q.DeleteMin(&out.v);
  EXPECT_EQ(TextOf(&out.v), "a");
  EXPECT_EQ(TextOf(q.FindMax()), "d");  // b at 1, d at 0 now: d has the lower index
  EXPECT_EQ(TextOf(q.FindMin()), "d");

  CDS_Priority empty;
  Value kept("x");
  empty.DeleteMin(&kept.v);
  EXPECT_EQ(kept.v.kind, VALUE_REAL);
  EXPECT_EQ(kept.v.val, 0.0);
  EXPECT_EQ(empty.FindMax(), nullptr);
}

TEST_F(DsQueuesTest, PriorityValueOperationsTakeTheFirstMatch) {
  CDS_Priority p;
  Fill(p, {{"x", 1}, {"y", 2}, {"x", 3}});
  Value x("x"), nine(9.0), missing("missing");
  EXPECT_EQ(p.FindPriority(&x.v)->val, 1.0);
  p.ChangePriority(&x.v, &nine.v);
  EXPECT_EQ(p.m_priorities[0].val, 9.0);
  EXPECT_EQ(p.m_priorities[2].val, 3.0);
  p.DeleteValue(&x.v);
  EXPECT_EQ(p.Size(), 2);
  EXPECT_EQ(p.m_priorities[0].val, 3.0);  // the last entry moved in
  p.DeleteValue(&missing.v);
  p.ChangePriority(&missing.v, &nine.v);
  EXPECT_EQ(p.FindPriority(&missing.v), nullptr);
  EXPECT_EQ(p.Size(), 2);

  CDS_Priority copy;
  copy.Copy(&p);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_EQ(TextOf(copy.FindMax()), "x");
  // A copy made shorter still takes more entries.
  for (int i = 0; i < 20; i++) Fill(copy, {{"more", double(i)}});
  EXPECT_EQ(copy.Size(), 22);
}

}  // namespace
