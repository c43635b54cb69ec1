// The ds_stack_*, ds_queue_* and ds_priority_* built-ins (main thread, no
// lock). A value handed back by a container is copied into the result;
// nothing handed back leaves the result undefined.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsQueues.h"

namespace {

// Script calls on stacks, queues and priority queues are passed on to the container that the first
// argument names. The three lookups here turn that argument into a pointer, and a null pointer
// ends the call with the result left as it came in. Copy, size, empty, write and read work alike
// for the three kinds, so they share the templates below; only adding and taking out values is
// written per kind. Values taken out pass through DsResult_CopyStored, except for the two priority
// deletes, which fill the result themselves.
CDS_Stack* StackArg(RValue* args, int i = 0) { return DsStack_Get(Arg_GetInt32(args, i)); }
CDS_Queue* QueueArg(RValue* args, int i = 0) { return DsQueue_Get(Arg_GetInt32(args, i)); }
CDS_Priority* PriorityArg(RValue* args, int i = 0) { return DsPriority_Get(Arg_GetInt32(args, i)); }

// The lookup is passed as a function pointer, which doesn't carry the default for its second
// parameter, so both calls name the argument position.
template <typename Container>
void CopyContainer(Container* (*lookup)(RValue*, int), RValue* args) {
  Container* destination = lookup(args, 0);
  if (!destination) return;
  // Looked up before the copy starts, so a missing source leaves the destination with its old
  // contents.
  Container* source = lookup(args, 1);
  if (!source) return;
  destination->Copy(source);
}

// Takes the container already looked up, so the null test is made here once for the three kinds.
template <typename Container>
void Size(RValue* result, Container* c) {
  if (c) RValue_SetReal(result, c->Size());
}

template <typename Container>
void Empty(RValue* result, Container* c) {
  if (c) RValue_SetReal(result, c->Empty() ? 1.0 : 0.0);
}

// WriteText must return text from the memory manager that belongs to the caller, because
// DsResult_TakeText frees it.
template <typename Container>
void Write(RValue* result, Container* c) {
  if (c) DsResult_TakeText(result, c->WriteText());
}

// The caller works out the legacy flag before this runs, so that argument is read even when the
// container is missing. The text is read only for a live container, and null text leaves the
// contents alone.
template <typename Container>
void Read(Container* c, RValue* args, bool legacy) {
  if (!c) return;
  if (const char* text = Arg_GetString(args, 1)) c->ReadText(text, legacy);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stacks

TESSARO_BUILTIN(F_ds_stack_create) { RValue_SetReal(result, DS_CreateStack()); }
TESSARO_BUILTIN(F_ds_stack_destroy) { DsStack_Destroy(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_ds_stack_clear) {
  if (CDS_Stack* stack = StackArg(args)) stack->Clear();
}
TESSARO_BUILTIN(F_ds_stack_copy) { CopyContainer<CDS_Stack>(StackArg, args); }
TESSARO_BUILTIN(F_ds_stack_size) { Size(result, StackArg(args)); }
TESSARO_BUILTIN(F_ds_stack_empty) { Empty(result, StackArg(args)); }

TESSARO_BUILTIN(F_ds_stack_push) {
  CDS_Stack* stack = StackArg(args);
  if (!stack) return;
  // Tested after the lookup, so a missing stack ends the call before this report. The queue's
  // version tests the count first and stays silent.
  if (argc < 2) {
    Error_Report("%s", kDsMissingText);
    return;
  }
  // Pushes from left to right: with a stack and the values 1, 2, 3, argc is 4, i runs from 1 to 3,
  // and 3 is pushed last.
  for (int32_t i = 1; i < argc; i++) stack->Push(&args[i]);
}

TESSARO_BUILTIN(F_ds_stack_pop) {
  // Pop returns a pointer to the value, or null for none. It is copied into the result at once,
  // without nesting marks, and null becomes undefined.
  if (CDS_Stack* stack = StackArg(args)) DsResult_CopyStored(result, stack->Pop());
}
TESSARO_BUILTIN(F_ds_stack_top) {
  if (CDS_Stack* stack = StackArg(args)) DsResult_CopyStored(result, stack->Top());
}
TESSARO_BUILTIN(F_ds_stack_write) { Write(result, StackArg(args)); }
// The flag counts only when exactly three arguments are passed; with two, the text is read as not
// legacy.
TESSARO_BUILTIN(F_ds_stack_read) { Read(StackArg(args), args, DsArg_LegacyFlag(argc, args)); }

// ---------------------------------------------------------------------------
// Queues

TESSARO_BUILTIN(F_ds_queue_create) { RValue_SetReal(result, DS_CreateQueue()); }
TESSARO_BUILTIN(F_ds_queue_destroy) { DsQueue_Destroy(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_ds_queue_clear) {
  if (CDS_Queue* queue = QueueArg(args)) queue->Clear();
}
TESSARO_BUILTIN(F_ds_queue_copy) { CopyContainer<CDS_Queue>(QueueArg, args); }
TESSARO_BUILTIN(F_ds_queue_size) { Size(result, QueueArg(args)); }
TESSARO_BUILTIN(F_ds_queue_empty) { Empty(result, QueueArg(args)); }

TESSARO_BUILTIN(F_ds_queue_enqueue) {
  // The queue alone: nothing to do, nothing reported.
  if (argc < 2) return;
  CDS_Queue* queue = QueueArg(args);
  if (!queue) return;
  // Enqueues in argument order, so the leftmost value goes in first.
  for (int32_t i = 1; i < argc; i++) queue->Enqueue(&args[i]);
}

TESSARO_BUILTIN(F_ds_queue_dequeue) {
  // Same path as a stack's pop: an empty queue that returns null gives undefined.
  if (CDS_Queue* queue = QueueArg(args)) DsResult_CopyStored(result, queue->Dequeue());
}
TESSARO_BUILTIN(F_ds_queue_head) {
  if (CDS_Queue* queue = QueueArg(args)) DsResult_CopyStored(result, queue->Head());
}
TESSARO_BUILTIN(F_ds_queue_tail) {
  if (CDS_Queue* queue = QueueArg(args)) DsResult_CopyStored(result, queue->Tail());
}
TESSARO_BUILTIN(F_ds_queue_write) { Write(result, QueueArg(args)); }
TESSARO_BUILTIN(F_ds_queue_read) { Read(QueueArg(args), args, DsArg_LegacyFlag(argc, args)); }

// ---------------------------------------------------------------------------
// Priority queues

TESSARO_BUILTIN(F_ds_priority_create) { RValue_SetReal(result, DS_CreatePriority()); }
TESSARO_BUILTIN(F_ds_priority_destroy) { DsPriority_Destroy(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_ds_priority_clear) {
  if (CDS_Priority* priority = PriorityArg(args)) priority->Clear();
}
TESSARO_BUILTIN(F_ds_priority_copy) { CopyContainer<CDS_Priority>(PriorityArg, args); }
TESSARO_BUILTIN(F_ds_priority_size) { Size(result, PriorityArg(args)); }
TESSARO_BUILTIN(F_ds_priority_empty) { Empty(result, PriorityArg(args)); }

TESSARO_BUILTIN(F_ds_priority_add) {
  // The second and third arguments go on in the order the script gave them, and the result isn't
  // written. ChangePriority below is called the same way.
  if (CDS_Priority* priority = PriorityArg(args)) priority->Add(&args[1], &args[2]);
}
TESSARO_BUILTIN(F_ds_priority_change_priority) {
  if (CDS_Priority* priority = PriorityArg(args)) priority->ChangePriority(&args[1], &args[2]);
}
TESSARO_BUILTIN(F_ds_priority_find_priority) {
  // Null from FindPriority gives undefined, which a script can tell apart from a priority of 0.
  if (CDS_Priority* priority = PriorityArg(args)) DsResult_CopyStored(result, priority->FindPriority(&args[1]));
}
TESSARO_BUILTIN(F_ds_priority_delete_value) {
  if (CDS_Priority* priority = PriorityArg(args)) priority->DeleteValue(&args[1]);
}
TESSARO_BUILTIN(F_ds_priority_delete_min) {
  // The result is passed in for DeleteMin to fill, with no DsResult_CopyStored after it. What a
  // script gets, also from an empty queue, is therefore settled inside the container; DeleteMax
  // works the same way.
  if (CDS_Priority* priority = PriorityArg(args)) priority->DeleteMin(result);
}
TESSARO_BUILTIN(F_ds_priority_find_min) {
  // Unlike the delete, this returns a pointer to a stored value, so it needs the copy and gives
  // undefined for null.
  if (CDS_Priority* priority = PriorityArg(args)) DsResult_CopyStored(result, priority->FindMin());
}
TESSARO_BUILTIN(F_ds_priority_delete_max) {
  if (CDS_Priority* priority = PriorityArg(args)) priority->DeleteMax(result);
}
TESSARO_BUILTIN(F_ds_priority_find_max) {
  if (CDS_Priority* priority = PriorityArg(args)) DsResult_CopyStored(result, priority->FindMax());
}
TESSARO_BUILTIN(F_ds_priority_write) { Write(result, PriorityArg(args)); }
TESSARO_BUILTIN(F_ds_priority_read) {
  // Unlike the other read built-ins, the flag is read as a bool.
  Read(PriorityArg(args), args, argc == 3 && Arg_GetBool(args, 2));
}
