// The ds built-in family: its registration table (the order fixes the row
// indices), ds_exists and ds_set_precision, and the switch between the
// checked and unchecked grid accessors.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Support/Support_DsPools.h"

// Hands the number straight to DS_SetPrecision. Unlike ds_exists it takes no lock here, and it
// leaves the result unwritten.
TESSARO_BUILTIN(F_ds_set_precision) { DS_SetPrecision(Arg_GetReal(args, 0)); }

// Answers by looking the index up in the pool that the second argument names and testing the
// pointer for null. The pointer is not kept past the switch, so nothing found under the lock is
// used after the lock is gone.
TESSARO_BUILTIN(F_ds_exists) {
  // Every kind under the lock, and never a report.
  DsMutexScope lock;
  // Makes the result a real 0 before anything else, which also fixes its kind. The last line
  // relies on that, since it stores only val and would otherwise leave the kind as it was.
  RValue_SetReal(result, 0.0);
  const int32_t index = Arg_GetInt32(args, 0);
  bool exists = false;
  // The index alone does not identify a structure, because each kind has its own lookup. Index 3
  // may be a live list while there is no map 3, so ds_exists gives 1 for one kind and 0 for the
  // other.
  switch (Arg_GetInt32(args, 1)) {
    case DS_KIND_MAP: exists = DS_Map(index) != nullptr; break;
    case DS_KIND_LIST: exists = DS_List(index) != nullptr; break;
    case DS_KIND_STACK: exists = DS_Stack(index) != nullptr; break;
    case DS_KIND_QUEUE: exists = DS_Queue(index) != nullptr; break;
    case DS_KIND_GRID: exists = DS_Grid(index) != nullptr; break;
    case DS_KIND_PRIORITY: exists = DS_Priority(index) != nullptr; break;
    // A kind that matches no case is not an error; exists stays false and the answer is 0.
    default: break;
  }
  result->val = exists ? 1.0 : 0.0;
}

namespace {

// Each row gives the script name, the function and an argument number, which has to agree with
// what the function reads: ds_exists reads arguments 0 and 1 and carries 2, ds_set_precision reads
// only argument 0 and carries 1. Counted from 0, ds_stack_create is row 2, the 11 stack rows end
// at 12 and ds_queue_create is row 13. A row put in among the stack rows would move every queue,
// list, map, priority and grid row up by one, while a row added at the end moves none.
constexpr BuiltinRow kRows[] = {
    {"ds_set_precision", F_ds_set_precision, 1},
    {"ds_exists", F_ds_exists, 2},

    {"ds_stack_create", F_ds_stack_create, 0},
    {"ds_stack_destroy", F_ds_stack_destroy, 1},
    {"ds_stack_clear", F_ds_stack_clear, 1},
    {"ds_stack_copy", F_ds_stack_copy, 2},
    {"ds_stack_size", F_ds_stack_size, 1},
    {"ds_stack_empty", F_ds_stack_empty, 1},
    {"ds_stack_push", F_ds_stack_push, -1},
    {"ds_stack_pop", F_ds_stack_pop, 1},
    {"ds_stack_top", F_ds_stack_top, 1},
    {"ds_stack_write", F_ds_stack_write, 1},
    {"ds_stack_read", F_ds_stack_read, 2},

    {"ds_queue_create", F_ds_queue_create, 0},
    {"ds_queue_destroy", F_ds_queue_destroy, 1},
    {"ds_queue_clear", F_ds_queue_clear, 1},
    {"ds_queue_copy", F_ds_queue_copy, 2},
    {"ds_queue_size", F_ds_queue_size, 1},
    {"ds_queue_empty", F_ds_queue_empty, 1},
    {"ds_queue_enqueue", F_ds_queue_enqueue, -1},
    {"ds_queue_dequeue", F_ds_queue_dequeue, 1},
    {"ds_queue_head", F_ds_queue_head, 1},
    {"ds_queue_tail", F_ds_queue_tail, 1},
    {"ds_queue_write", F_ds_queue_write, 1},
    {"ds_queue_read", F_ds_queue_read, 2},

    {"ds_list_create", F_ds_list_create, 0},
    {"ds_list_destroy", F_ds_list_destroy, 1},
    {"ds_list_clear", F_ds_list_clear, 1},
    {"ds_list_copy", F_ds_list_copy, 2},
    {"ds_list_size", F_ds_list_size, 1},
    {"ds_list_empty", F_ds_list_empty, 1},
    {"ds_list_add", F_ds_list_add, -1},
    {"ds_list_insert", F_ds_list_insert, 3},
    {"ds_list_replace", F_ds_list_replace, 3},
    {"ds_list_delete", F_ds_list_delete, 2},
    {"ds_list_find_index", F_ds_list_find_index, 2},
    {"ds_list_find_value", F_ds_list_find_value, 2},
    {"ds_list_is_map", F_ds_list_is_map, 2},
    {"ds_list_is_list", F_ds_list_is_list, 2},
    {"ds_list_mark_as_list", F_ds_list_mark_as_list, 2},
    {"ds_list_mark_as_map", F_ds_list_mark_as_map, 2},
    {"ds_list_sort", F_ds_list_sort, 2},
    {"ds_list_shuffle", F_ds_list_shuffle, 1},
    {"ds_list_write", F_ds_list_write, 1},
    {"ds_list_read", F_ds_list_read, 2},
    {"ds_list_set", F_ds_list_set, 3},
    {"ds_list_set_post", F_ds_list_set_post, 3},
    {"ds_list_set_pre", F_ds_list_set_pre, 3},

    {"ds_map_create", F_ds_map_create, 0},
    {"ds_map_destroy", F_ds_map_destroy, 1},
    {"ds_map_clear", F_ds_map_clear, 1},
    {"ds_map_copy", F_ds_map_copy, 2},
    {"ds_map_size", F_ds_map_size, 1},
    {"ds_map_empty", F_ds_map_empty, 1},
    {"ds_map_add", F_ds_map_add, 3},
    {"ds_map_set", F_ds_map_set, 3},
    {"ds_map_set_pre", F_ds_map_set_pre, 3},
    {"ds_map_set_post", F_ds_map_set_post, 3},
    {"ds_map_add_list", F_ds_map_add_list, 3},
    {"ds_map_add_map", F_ds_map_add_map, 3},
    {"ds_map_replace", F_ds_map_replace, 3},
    {"ds_map_replace_list", F_ds_map_replace_list, 3},
    {"ds_map_replace_map", F_ds_map_replace_map, 3},
    {"ds_map_delete", F_ds_map_delete, 2},
    {"ds_map_exists", F_ds_map_exists, 2},
    {"ds_map_keys_to_array", F_ds_map_keys_to_array, -1},
    {"ds_map_values_to_array", F_ds_map_values_to_array, -1},
    {"ds_map_find_value", F_ds_map_find_value, 2},
    {"ds_map_is_map", F_ds_map_is_map, 2},
    {"ds_map_is_list", F_ds_map_is_list, 2},
    {"ds_map_find_previous", F_ds_map_find_previous, 2},
    {"ds_map_find_next", F_ds_map_find_next, 2},
    {"ds_map_find_first", F_ds_map_find_first, 1},
    {"ds_map_find_last", F_ds_map_find_last, 1},
    {"ds_map_write", F_ds_map_write, 1},
    {"ds_map_read", F_ds_map_read, 2},
    {"ds_map_secure_save", F_ds_map_secure_save, 2},
    {"ds_map_secure_load", F_ds_map_secure_load, 1},
    {"ds_map_secure_load_buffer", F_ds_map_secure_load_buffer, 1},
    {"ds_map_secure_save_buffer", F_ds_map_secure_save_buffer, 2},

    {"ds_priority_create", F_ds_priority_create, 0},
    {"ds_priority_destroy", F_ds_priority_destroy, 1},
    {"ds_priority_clear", F_ds_priority_clear, 1},
    {"ds_priority_copy", F_ds_priority_copy, 2},
    {"ds_priority_size", F_ds_priority_size, 1},
    {"ds_priority_empty", F_ds_priority_empty, 1},
    {"ds_priority_add", F_ds_priority_add, 3},
    {"ds_priority_change_priority", F_ds_priority_change_priority, 3},
    {"ds_priority_find_priority", F_ds_priority_find_priority, 2},
    {"ds_priority_delete_value", F_ds_priority_delete_value, 2},
    {"ds_priority_delete_min", F_ds_priority_delete_min, 1},
    {"ds_priority_find_min", F_ds_priority_find_min, 1},
    {"ds_priority_delete_max", F_ds_priority_delete_max, 1},
    {"ds_priority_find_max", F_ds_priority_find_max, 1},
    {"ds_priority_write", F_ds_priority_write, 1},
    {"ds_priority_read", F_ds_priority_read, 2},

    {"ds_grid_create", F_ds_grid_create, 2},
    {"ds_grid_destroy", F_ds_grid_destroy, 1},
    {"ds_grid_copy", F_ds_grid_copy, 2},
    {"ds_grid_resize", F_ds_grid_resize, 3},
    {"ds_grid_width", F_ds_grid_width, 1},
    {"ds_grid_height", F_ds_grid_height, 1},
    {"ds_grid_clear", F_ds_grid_clear, 2},
    {"ds_grid_set", F_ds_grid_set, 4},
    {"ds_grid_set_pre", F_ds_grid_set_pre, 4},
    {"ds_grid_set_post", F_ds_grid_set_post, 4},
    {"ds_grid_add", F_ds_grid_add, 4},
    {"ds_grid_multiply", F_ds_grid_multiply, 4},
    {"ds_grid_set_region", F_ds_grid_set_region, 6},
    {"ds_grid_add_region", F_ds_grid_add_region, 6},
    {"ds_grid_multiply_region", F_ds_grid_multiply_region, 6},
    {"ds_grid_set_disk", F_ds_grid_set_disk, 5},
    {"ds_grid_add_disk", F_ds_grid_add_disk, 5},
    {"ds_grid_multiply_disk", F_ds_grid_multiply_disk, 5},
    {"ds_grid_set_grid_region", F_ds_grid_set_grid_region, 8},
    {"ds_grid_add_grid_region", F_ds_grid_add_grid_region, 8},
    {"ds_grid_multiply_grid_region", F_ds_grid_multiply_grid_region, 8},
    {"ds_grid_get", F_ds_grid_get, 3},
    {"ds_grid_get_sum", F_ds_grid_get_sum, 5},
    {"ds_grid_get_max", F_ds_grid_get_max, 5},
    {"ds_grid_get_min", F_ds_grid_get_min, 5},
    {"ds_grid_get_mean", F_ds_grid_get_mean, 5},
    {"ds_grid_get_disk_sum", F_ds_grid_get_disk_sum, 4},
    {"ds_grid_get_disk_max", F_ds_grid_get_disk_max, 4},
    {"ds_grid_get_disk_min", F_ds_grid_get_disk_min, 4},
    {"ds_grid_get_disk_mean", F_ds_grid_get_disk_mean, 4},
    {"ds_grid_value_exists", F_ds_grid_value_exists, 6},
    {"ds_grid_value_x", F_ds_grid_value_x, 6},
    {"ds_grid_value_y", F_ds_grid_value_y, 6},
    {"ds_grid_value_disk_exists", F_ds_grid_value_disk_exists, 5},
    {"ds_grid_value_disk_x", F_ds_grid_value_disk_x, 5},
    {"ds_grid_value_disk_y", F_ds_grid_value_disk_y, 5},
    {"ds_grid_shuffle", F_ds_grid_shuffle, 1},
    {"ds_grid_write", F_ds_grid_write, 1},
    {"ds_grid_read", F_ds_grid_read, 2},
    {"ds_grid_sort", F_ds_grid_sort, 3},
};

}  // namespace

// Has to run before DS_SelectGridAccessors, which looks functions up by names that are added here.
void DS_RegisterFunctions() {
  // The rows go in first, because the two calls below refer to names that this table brings in. In
  // the table, ds_grid_set and ds_grid_get are tied to their checked functions.
  Function_AddRows(kRows);
  // The checked pair is bound from the start; release mode binds the other.
  Function_AddUnguarded("ds_grid_set", F_ds_grid_set_unchecked);
  // Get and set are registered as a pair. A name given here must be spelled exactly as in its
  // table row, and any further grid function that gains an unchecked form needs a line here and
  // another in DS_SelectGridAccessors.
  Function_AddUnguarded("ds_grid_get", F_ds_grid_get_unchecked);
}

// Binds both names outright instead of toggling them, so calling it twice with the same value
// changes nothing more, and passing true after false brings the checked pair back. The table
// itself is constant and keeps its rows and their order.
void DS_SelectGridAccessors(bool checked) {
  Function_Replace("ds_grid_set", checked ? F_ds_grid_set : F_ds_grid_set_unchecked);
  // Switched together with ds_grid_set, so reads and writes of single cells follow the same mode.
  // The other grid functions, ds_grid_set_pre and ds_grid_set_post among them, keep the binding
  // they got from the table.
  Function_Replace("ds_grid_get", checked ? F_ds_grid_get : F_ds_grid_get_unchecked);
}
