// The ds_stack_*, ds_queue_* and ds_priority_* built-ins.
#include "DsBuiltinTest.h"

namespace {

using DsQueueBuiltins = DsBuiltinTest;

// The stack hands back the last argument first and the queue the first one. Top and pop both
// answer 3 because top leaves the value in place. The size of 2 after them shows that just one was
// removed. Likewise one dequeue takes 1, leaving 2 at the head and 3 at the tail.
TEST_F(DsQueueBuiltins, PushAndEnqueueTakeTheirValuesLeftToRight) {
  const Value s = Call("ds_stack_create"), q = Call("ds_queue_create");
  Call("ds_stack_push", {s, N(1), N(2), N(3)});
  Call("ds_queue_enqueue", {q, N(1), N(2), N(3)});
  EXPECT_EQ(CallNum("ds_stack_top", {s}), 3.0);
  EXPECT_EQ(CallNum("ds_stack_pop", {s}), 3.0);
  EXPECT_EQ(CallNum("ds_stack_size", {s}), 2.0);
  EXPECT_EQ(CallNum("ds_queue_dequeue", {q}), 1.0);
  EXPECT_EQ(CallNum("ds_queue_head", {q}), 2.0);
  EXPECT_EQ(CallNum("ds_queue_tail", {q}), 3.0);
  EXPECT_EQ(CallNum("ds_queue_empty", {q}), 0.0);
}

TEST_F(DsQueueBuiltins, EmptyContainersAnswerWithoutAReport) {
  const Value s = Call("ds_stack_create"), q = Call("ds_queue_create"), p = Call("ds_priority_create");
  const char* undefinedRows[] = {"ds_stack_pop", "ds_stack_top", "ds_queue_dequeue", "ds_queue_head",
                                 "ds_queue_tail"};
  for (const char* row : undefinedRows) {
    // The fourth character of the name picks the container: 's' after "ds_" means the stack, and
    // the other rows here are queue calls.
    const Value& c = row[3] == 's' ? s : q;
    // Report runs the built-in too, so each row is called twice. That is harmless because the
    // container stays empty.
    EXPECT_EQ(Report(row, {c}), "") << row;
    EXPECT_TRUE(IsUndefined(Call(row, {c}))) << row;
  }
  EXPECT_TRUE(IsUndefined(Call("ds_priority_find_min", {p})));
  EXPECT_TRUE(IsUndefined(Call("ds_priority_find_max", {p})));
  // Deleting from an empty priority queue answers 0 where finding answers undefined, so the result
  // alone does not tell an empty queue from a stored 0.
  EXPECT_EQ(CallNum("ds_priority_delete_min", {p}), 0.0);
  EXPECT_EQ(CallNum("ds_priority_delete_max", {p}), 0.0);
  EXPECT_EQ(CallNum("ds_stack_empty", {s}), 1.0);
}

TEST_F(DsQueueBuiltins, AValueMissingFromPushIsAnErrorAndFromEnqueueNothing) {
  const Value s = Call("ds_stack_create"), q = Call("ds_queue_create");
  EXPECT_EQ(Report("ds_stack_push", {s}), kDsMissingText);
  EXPECT_EQ(Report("ds_queue_enqueue", {q}), "");
  EXPECT_EQ(CallNum("ds_queue_size", {q}), 0.0);
  // Size of a missing container leaves the result undefined when errors are suppressed.
  g_ErrorSuppress = true;
  EXPECT_TRUE(IsUndefined(Call("ds_queue_size", {N(9)})));
}

TEST_F(DsQueueBuiltins, PrioritiesFindChangeAndDelete) {
  const Value p = Call("ds_priority_create");
  Call("ds_priority_add", {p, S("low"), N(1)});
  Call("ds_priority_add", {p, S("high"), N(9)});
  Call("ds_priority_add", {p, S("mid"), N(5)});
  EXPECT_EQ(Text(Call("ds_priority_find_max", {p})), "high");
  // Raising "low" from 1 to 20 lifts it over "high" at 9, so the next delete_max must return
  // "low". An unchanged order would return "high".
  Call("ds_priority_change_priority", {p, S("low"), N(20)});
  EXPECT_EQ(Text(Call("ds_priority_delete_max", {p})), "low");
  EXPECT_EQ(CallNum("ds_priority_find_priority", {p, S("mid")}), 5.0);
  EXPECT_TRUE(IsUndefined(Call("ds_priority_find_priority", {p, S("absent")})));
  Call("ds_priority_delete_value", {p, S("mid")});
  // With "low" and "mid" gone, "high" is the one entry left, so it is the minimum too.
  EXPECT_EQ(Text(Call("ds_priority_delete_min", {p})), "high");
  EXPECT_EQ(CallNum("ds_priority_size", {p}), 0.0);
}

TEST_F(DsQueueBuiltins, DestroyingTwiceReportsTheSecondTime) {
  for (const char* kind : {"stack", "queue", "priority"}) {
    const std::string create = std::string("ds_") + kind + "_create", destroy = std::string("ds_") + kind + "_destroy";
    const Value c = Call(create.c_str());
    EXPECT_EQ(Report(destroy.c_str(), {c}), "") << kind;
    // The handle in c still holds its old number after the first destroy, and that number must now
    // count as missing.
    EXPECT_EQ(Report(destroy.c_str(), {c}), kDsMissingText) << kind;
  }
}

TEST_F(DsQueueBuiltins, CopiesAndTextForms) {
  const Value q = Call("ds_queue_create"), copy = Call("ds_queue_create");
  Call("ds_queue_enqueue", {q, S("a"), N(2)});
  Call("ds_queue_copy", {copy, q});
  EXPECT_EQ(Text(Call("ds_queue_dequeue", {copy})), "a");
  // The destination exists here, so the report comes from the source: no queue 8 was created.
  EXPECT_EQ(Report("ds_queue_copy", {copy, N(8)}), kDsMissingText);

  const Value s = Call("ds_stack_create"), p = Call("ds_priority_create");
  Call("ds_stack_push", {s, N(4), N(5)});
  Call("ds_priority_add", {p, S("v"), N(3)});
  const Value stackText = Call("ds_stack_write", {s}), priorityText = Call("ds_priority_write", {p});
  const Value s2 = Call("ds_stack_create"), p2 = Call("ds_priority_create");
  Call("ds_stack_read", {s2, stackText});
  Call("ds_priority_read", {p2, priorityText});
  // Popping 5 before 4 shows that the text form keeps the order of the stack and not just its
  // values.
  EXPECT_EQ(CallNum("ds_stack_pop", {s2}), 5.0);
  EXPECT_EQ(CallNum("ds_priority_find_priority", {p2, S("v")}), 3.0);
}

}  // namespace
