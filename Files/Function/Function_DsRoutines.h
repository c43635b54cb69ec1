// The routines of the ds built-in family, one per script name (the unchecked
// grid accessors have a suffix). The registration table is in
// Function_Data_Structures.cpp; the routines live by container kind in
// Function_DsLists.cpp, Function_DsMaps.cpp, Function_DsGrids.cpp,
// Function_DsQueues.cpp and Function_DsSecure.cpp.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;


// Shared steps of the routines.
// Clears the nesting marks (the top 8 bits of the kind word) of a result.
inline void DsResult_ClearMarks(RValue* result) { result->kind &= 0x00FFFFFFu; }
// A copy of a stored value as the result, without marks; undefined for none.
void DsResult_CopyStored(RValue* result, const RValue* stored);
// The legacy flag of the read built-ins: the third argument as an integer
// above 0, read only when exactly three arguments are passed.
bool DsArg_LegacyFlag(int32_t argc, RValue* args);
// The result becomes a string holding the memory-manager text, which is freed.
void DsResult_TakeText(RValue* result, char* text);

TESSARO_BUILTIN(F_ds_set_precision);
TESSARO_BUILTIN(F_ds_exists);

TESSARO_BUILTIN(F_ds_stack_create);
TESSARO_BUILTIN(F_ds_stack_destroy);
TESSARO_BUILTIN(F_ds_stack_clear);
TESSARO_BUILTIN(F_ds_stack_copy);
TESSARO_BUILTIN(F_ds_stack_size);
TESSARO_BUILTIN(F_ds_stack_empty);
TESSARO_BUILTIN(F_ds_stack_push);
TESSARO_BUILTIN(F_ds_stack_pop);
TESSARO_BUILTIN(F_ds_stack_top);
TESSARO_BUILTIN(F_ds_stack_write);
TESSARO_BUILTIN(F_ds_stack_read);

TESSARO_BUILTIN(F_ds_queue_create);
TESSARO_BUILTIN(F_ds_queue_destroy);
TESSARO_BUILTIN(F_ds_queue_clear);
TESSARO_BUILTIN(F_ds_queue_copy);
TESSARO_BUILTIN(F_ds_queue_size);
TESSARO_BUILTIN(F_ds_queue_empty);
TESSARO_BUILTIN(F_ds_queue_enqueue);
TESSARO_BUILTIN(F_ds_queue_dequeue);
TESSARO_BUILTIN(F_ds_queue_head);
TESSARO_BUILTIN(F_ds_queue_tail);
TESSARO_BUILTIN(F_ds_queue_write);
TESSARO_BUILTIN(F_ds_queue_read);

TESSARO_BUILTIN(F_ds_list_create);
TESSARO_BUILTIN(F_ds_list_destroy);
TESSARO_BUILTIN(F_ds_list_clear);
TESSARO_BUILTIN(F_ds_list_copy);
TESSARO_BUILTIN(F_ds_list_size);
TESSARO_BUILTIN(F_ds_list_empty);
TESSARO_BUILTIN(F_ds_list_add);
TESSARO_BUILTIN(F_ds_list_insert);
TESSARO_BUILTIN(F_ds_list_replace);
TESSARO_BUILTIN(F_ds_list_delete);
TESSARO_BUILTIN(F_ds_list_find_index);
TESSARO_BUILTIN(F_ds_list_find_value);
TESSARO_BUILTIN(F_ds_list_is_map);
TESSARO_BUILTIN(F_ds_list_is_list);
TESSARO_BUILTIN(F_ds_list_mark_as_list);
TESSARO_BUILTIN(F_ds_list_mark_as_map);
TESSARO_BUILTIN(F_ds_list_sort);
TESSARO_BUILTIN(F_ds_list_shuffle);
TESSARO_BUILTIN(F_ds_list_write);
TESSARO_BUILTIN(F_ds_list_read);
TESSARO_BUILTIN(F_ds_list_set);
TESSARO_BUILTIN(F_ds_list_set_post);
TESSARO_BUILTIN(F_ds_list_set_pre);

TESSARO_BUILTIN(F_ds_map_create);
TESSARO_BUILTIN(F_ds_map_destroy);
TESSARO_BUILTIN(F_ds_map_clear);
TESSARO_BUILTIN(F_ds_map_copy);
TESSARO_BUILTIN(F_ds_map_size);
TESSARO_BUILTIN(F_ds_map_empty);
TESSARO_BUILTIN(F_ds_map_add);
TESSARO_BUILTIN(F_ds_map_set);
TESSARO_BUILTIN(F_ds_map_set_pre);
TESSARO_BUILTIN(F_ds_map_set_post);
TESSARO_BUILTIN(F_ds_map_add_list);
TESSARO_BUILTIN(F_ds_map_add_map);
TESSARO_BUILTIN(F_ds_map_replace);
TESSARO_BUILTIN(F_ds_map_replace_list);
TESSARO_BUILTIN(F_ds_map_replace_map);
TESSARO_BUILTIN(F_ds_map_delete);
TESSARO_BUILTIN(F_ds_map_exists);
TESSARO_BUILTIN(F_ds_map_keys_to_array);
TESSARO_BUILTIN(F_ds_map_values_to_array);
TESSARO_BUILTIN(F_ds_map_find_value);
TESSARO_BUILTIN(F_ds_map_is_map);
TESSARO_BUILTIN(F_ds_map_is_list);
TESSARO_BUILTIN(F_ds_map_find_previous);
TESSARO_BUILTIN(F_ds_map_find_next);
TESSARO_BUILTIN(F_ds_map_find_first);
TESSARO_BUILTIN(F_ds_map_find_last);
TESSARO_BUILTIN(F_ds_map_write);
TESSARO_BUILTIN(F_ds_map_read);
TESSARO_BUILTIN(F_ds_map_secure_save);
TESSARO_BUILTIN(F_ds_map_secure_load);
TESSARO_BUILTIN(F_ds_map_secure_load_buffer);
TESSARO_BUILTIN(F_ds_map_secure_save_buffer);

TESSARO_BUILTIN(F_ds_priority_create);
TESSARO_BUILTIN(F_ds_priority_destroy);
TESSARO_BUILTIN(F_ds_priority_clear);
TESSARO_BUILTIN(F_ds_priority_copy);
TESSARO_BUILTIN(F_ds_priority_size);
TESSARO_BUILTIN(F_ds_priority_empty);
TESSARO_BUILTIN(F_ds_priority_add);
TESSARO_BUILTIN(F_ds_priority_change_priority);
TESSARO_BUILTIN(F_ds_priority_find_priority);
TESSARO_BUILTIN(F_ds_priority_delete_value);
TESSARO_BUILTIN(F_ds_priority_delete_min);
TESSARO_BUILTIN(F_ds_priority_find_min);
TESSARO_BUILTIN(F_ds_priority_delete_max);
TESSARO_BUILTIN(F_ds_priority_find_max);
TESSARO_BUILTIN(F_ds_priority_write);
TESSARO_BUILTIN(F_ds_priority_read);

TESSARO_BUILTIN(F_ds_grid_create);
TESSARO_BUILTIN(F_ds_grid_destroy);
TESSARO_BUILTIN(F_ds_grid_copy);
TESSARO_BUILTIN(F_ds_grid_resize);
TESSARO_BUILTIN(F_ds_grid_width);
TESSARO_BUILTIN(F_ds_grid_height);
TESSARO_BUILTIN(F_ds_grid_clear);
TESSARO_BUILTIN(F_ds_grid_set);
TESSARO_BUILTIN(F_ds_grid_set_unchecked);
TESSARO_BUILTIN(F_ds_grid_set_pre);
TESSARO_BUILTIN(F_ds_grid_set_post);
TESSARO_BUILTIN(F_ds_grid_add);
TESSARO_BUILTIN(F_ds_grid_multiply);
TESSARO_BUILTIN(F_ds_grid_set_region);
TESSARO_BUILTIN(F_ds_grid_add_region);
TESSARO_BUILTIN(F_ds_grid_multiply_region);
TESSARO_BUILTIN(F_ds_grid_set_disk);
TESSARO_BUILTIN(F_ds_grid_add_disk);
TESSARO_BUILTIN(F_ds_grid_multiply_disk);
TESSARO_BUILTIN(F_ds_grid_set_grid_region);
TESSARO_BUILTIN(F_ds_grid_add_grid_region);
TESSARO_BUILTIN(F_ds_grid_multiply_grid_region);
TESSARO_BUILTIN(F_ds_grid_get);
TESSARO_BUILTIN(F_ds_grid_get_unchecked);
TESSARO_BUILTIN(F_ds_grid_get_sum);
TESSARO_BUILTIN(F_ds_grid_get_max);
TESSARO_BUILTIN(F_ds_grid_get_min);
TESSARO_BUILTIN(F_ds_grid_get_mean);
TESSARO_BUILTIN(F_ds_grid_get_disk_sum);
TESSARO_BUILTIN(F_ds_grid_get_disk_max);
TESSARO_BUILTIN(F_ds_grid_get_disk_min);
TESSARO_BUILTIN(F_ds_grid_get_disk_mean);
TESSARO_BUILTIN(F_ds_grid_value_exists);
TESSARO_BUILTIN(F_ds_grid_value_x);
TESSARO_BUILTIN(F_ds_grid_value_y);
TESSARO_BUILTIN(F_ds_grid_value_disk_exists);
TESSARO_BUILTIN(F_ds_grid_value_disk_x);
TESSARO_BUILTIN(F_ds_grid_value_disk_y);
TESSARO_BUILTIN(F_ds_grid_shuffle);
TESSARO_BUILTIN(F_ds_grid_write);
TESSARO_BUILTIN(F_ds_grid_read);
TESSARO_BUILTIN(F_ds_grid_sort);

// The JSON rows of the file family (json_encode, json_decode), registered
// by File_RegisterFunctions between the INI and the archive rows.
TESSARO_BUILTIN(F_json_encode);
TESSARO_BUILTIN(F_json_decode);
void Json_RegisterFunctions();
