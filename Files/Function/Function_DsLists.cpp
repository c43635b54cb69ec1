// The ds_list_* built-ins (main thread, no lock of their own).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Returns null for a missing list, and the built-ins then return without going further.
CDS_List* ListArg(RValue* args, int i = 0) { return DsList_Get(Arg_GetInt32(args, i)); }

// Callers pass the outcome of a bit test, and the conversion to bool turns any nonzero mask into
// true.
void SetBool(RValue* result, bool b) { RValue_SetBool(result, b); }

// Marks are extra bits in the kind of the stored element, so they stay with it in the list. The
// result is -1 unless both the list and the element exist; then it is the value of the element
// without marks.
void MarkElement(RValue* result, RValue* args, uint32_t mark) {
  RValue_SetReal(result, -1.0);
  CDS_List* list = ListArg(args);
  if (!list) return;
  RValue* element = list->GetItem(Arg_GetInt32(args, 1));
  if (!element) return;
  element->kind |= mark;  // the other mark stays
  DsResult_CopyStored(result, element);
}

}  // namespace

// Only the copy loses its marks; the stored element keeps them. A null pointer, as for a position
// without an element, clears the result.
void DsResult_CopyStored(RValue* result, const RValue* stored) {
  if (!stored) {
    RValue_Clear(result);
    return;
  }
  DS_CopyOut(result, stored);
  DsResult_ClearMarks(result);
}

// The count is tested first, so args[2] is not read when the script passed two arguments. A third
// argument of 0 or less also means false.
bool DsArg_LegacyFlag(int32_t argc, RValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }

// Takes ownership of the text. The result must have its own copy before the buffer is freed, so
// the order of the two calls matters. Null gives empty text.
void DsResult_TakeText(RValue* result, char* text) {
  RValue_SetString(result, text ? text : "");
  MemoryManager_Free(text);
}

TESSARO_BUILTIN(F_ds_list_create) { RValue_SetReal(result, DsList_Create()); }

TESSARO_BUILTIN(F_ds_list_destroy) { DsList_Destroy(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_ds_list_clear) {
  if (CDS_List* list = ListArg(args)) list->Clear();
}

TESSARO_BUILTIN(F_ds_list_copy) {
  CDS_List* destination = ListArg(args, 0);
  if (!destination) return;
  CDS_List* source = ListArg(args, 1);
  if (!source) return;
  destination->Copy(source);
}

TESSARO_BUILTIN(F_ds_list_size) {
  // Set first so that a missing list has size 0.
  RValue_SetReal(result, 0.0);
  if (CDS_List* list = ListArg(args)) result->val = list->Size();
}

TESSARO_BUILTIN(F_ds_list_empty) {
  // Unlike the size, a missing list leaves the result as it was.
  if (CDS_List* list = ListArg(args)) RValue_SetReal(result, list->Empty() ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_ds_list_add) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  if (argc < 2) {
    Error_Report("%s", kDsMissingText);
    return;
  }
  // Appends every further argument in order, so a call with a list and two values has argc 3 and
  // adds two elements.
  for (int32_t i = 1; i < argc; i++) list->Add(&args[i]);
}

TESSARO_BUILTIN(F_ds_list_insert) {
  if (CDS_List* list = ListArg(args)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

TESSARO_BUILTIN(F_ds_list_replace) {
  if (CDS_List* list = ListArg(args)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

TESSARO_BUILTIN(F_ds_list_delete) {
  if (CDS_List* list = ListArg(args)) list->Delete(Arg_GetInt32(args, 1));
}

TESSARO_BUILTIN(F_ds_list_find_index) {
  if (CDS_List* list = ListArg(args)) RValue_SetReal(result, list->FindIndex(&args[1]));
}

TESSARO_BUILTIN(F_ds_list_find_value) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  DsResult_CopyStored(result, list->GetItem(Arg_GetInt32(args, 1)));
}

TESSARO_BUILTIN(F_ds_list_is_map) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  // The result is set only if the element exists, so a bad position does not read as an explicit
  // false.
  if (const RValue* element = list->GetItem(Arg_GetInt32(args, 1))) SetBool(result, element->kind & DS_MARK_MAP);
}

TESSARO_BUILTIN(F_ds_list_is_list) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  if (const RValue* element = list->GetItem(Arg_GetInt32(args, 1))) SetBool(result, element->kind & DS_MARK_LIST);
}

TESSARO_BUILTIN(F_ds_list_mark_as_list) { MarkElement(result, args, DS_MARK_LIST); }
TESSARO_BUILTIN(F_ds_list_mark_as_map) { MarkElement(result, args, DS_MARK_MAP); }

TESSARO_BUILTIN(F_ds_list_sort) {
  if (CDS_List* list = ListArg(args)) list->Sort(Arg_GetBool(args, 1));
}

TESSARO_BUILTIN(F_ds_list_shuffle) {
  if (CDS_List* list = ListArg(args)) list->Shuffle();
}

TESSARO_BUILTIN(F_ds_list_write) {
  if (CDS_List* list = ListArg(args)) DsResult_TakeText(result, list->WriteText());
}

TESSARO_BUILTIN(F_ds_list_read) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  // Evaluated in the same way as for grids, so both read built-ins treat the optional argument
  // alike.
  const bool legacy = DsArg_LegacyFlag(argc, args);
  if (const char* text = Arg_GetString(args, 1)) list->ReadText(text, legacy);
}

TESSARO_BUILTIN(F_ds_list_set) {
  const int32_t index = Arg_GetInt32(args, 0);
  CDS_List* list = DsList_Get(index);
  if (!list) return;
  const int32_t position = Arg_GetInt32(args, 1);
  // Only negative positions are refused here, with a message that names the list. Positions past
  // the end go on to Set.
  if (position < 0) {
    g_DebugConsole->Output("LIST %d index is negative (%d)\n", index, position);
    return;
  }
  list->Set(position, &args[2]);
}

TESSARO_BUILTIN(F_ds_list_set_post) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  // Set receives the result to fill in. What comes from a stored element can carry marks in its
  // kind, so they are removed when Set returns true.
  if (list->Set(Arg_GetInt32(args, 1), &args[2], result)) DsResult_ClearMarks(result);
}

TESSARO_BUILTIN(F_ds_list_set_pre) {
  CDS_List* list = ListArg(args);
  if (!list) return;
  list->Set(Arg_GetInt32(args, 1), &args[2]);
  // Copied from the argument and not from the list, whatever Set returned.
  DS_CopyOut(result, &args[2]);
}
