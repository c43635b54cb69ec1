// The members of the math family, defined across Function_Math.cpp (math
// and random), Function_String.cpp (strings), Function_Array.cpp (arrays,
// type tests and conversions) and Function_Method.cpp (methods); registered
// by one table in Function_Math.cpp.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"


namespace math_family {

// Type tests, kinds, conversions and methods.
TESSARO_BUILTIN(F_is_bool);
// A member's definition must sit in math_family and match its declaration here: the one table in
// Function_Math.cpp names routines whose bodies are in other source files, so each needs a name
// the linker can see. A declared member that the table uses but no file defines fails at link
// time.
TESSARO_BUILTIN(F_is_real);
TESSARO_BUILTIN(F_is_numeric);
TESSARO_BUILTIN(F_is_string);
TESSARO_BUILTIN(F_is_array);
TESSARO_BUILTIN(F_is_undefined);
TESSARO_BUILTIN(F_is_int32);
TESSARO_BUILTIN(F_is_int64);
TESSARO_BUILTIN(F_is_ptr);
TESSARO_BUILTIN(F_is_vec3);
TESSARO_BUILTIN(F_is_vec4);
TESSARO_BUILTIN(F_is_matrix);
TESSARO_BUILTIN(F_is_struct);
TESSARO_BUILTIN(F_qbAsm);
// Binds the callable in args[1] to the self in args[0]. An object is bound as it is, undefined
// binds no self, and other values are read as an instance target. If no instance matches, result
// is not written.
TESSARO_BUILTIN(F_method);
// Searches the script or built-in table for the routine behind a method value and returns its
// number; script numbers are offset by FUNCTION_ID_SCRIPT. With no match the result stays as the
// caller left it.
TESSARO_BUILTIN(F_method_get_index);
// Gives an instance back as its numeric id but a struct as the object itself, so callers must
// expect either kind. An unbound method writes nothing.
TESSARO_BUILTIN(F_method_get_self);
TESSARO_BUILTIN(F_is_method);
TESSARO_BUILTIN(F_is_nan);
TESSARO_BUILTIN(F_is_infinity);
TESSARO_BUILTIN(F_typeof);
TESSARO_BUILTIN(F_instanceof);
TESSARO_BUILTIN(F_real);
TESSARO_BUILTIN(F_bool);
TESSARO_BUILTIN(F_string);
TESSARO_BUILTIN(F_int64);
TESSARO_BUILTIN(F_ptr);

// Arrays.
TESSARO_BUILTIN(F_array_length);
TESSARO_BUILTIN(F_array_length_2d);
TESSARO_BUILTIN(F_array_height_2d);
TESSARO_BUILTIN(F_array_get);
TESSARO_BUILTIN(F_array_set);
TESSARO_BUILTIN(F_array_set_pre);
TESSARO_BUILTIN(F_array_set_post);
TESSARO_BUILTIN(F_array_get_2D);
TESSARO_BUILTIN(F_array_set_2D);
TESSARO_BUILTIN(F_array_set_2D_pre);
TESSARO_BUILTIN(F_array_set_2D_post);
TESSARO_BUILTIN(F_array_equals);
TESSARO_BUILTIN(F_array_create);
TESSARO_BUILTIN(F_array_copy);
TESSARO_BUILTIN(F_array_resize);
TESSARO_BUILTIN(F_array_set_owner);

// Random.
TESSARO_BUILTIN(F_random);
// The direct helpers in Function_Math.h spend one generator step on a real and two on an integer.
// Swapping one kind for the other therefore shifts the values drawn after it from the same seed.
TESSARO_BUILTIN(F_random_range);
TESSARO_BUILTIN(F_irandom);
TESSARO_BUILTIN(F_irandom_range);
TESSARO_BUILTIN(F_random_use_old_version);
TESSARO_BUILTIN(F_random_set_seed);
TESSARO_BUILTIN(F_random_get_seed);
TESSARO_BUILTIN(F_randomize);

// Math.
TESSARO_BUILTIN(F_abs);
TESSARO_BUILTIN(F_round);
TESSARO_BUILTIN(F_floor);
TESSARO_BUILTIN(F_ceil);
TESSARO_BUILTIN(F_sign);
TESSARO_BUILTIN(F_frac);
TESSARO_BUILTIN(F_sqrt);
TESSARO_BUILTIN(F_sqr);
TESSARO_BUILTIN(F_exp);
TESSARO_BUILTIN(F_ln);
TESSARO_BUILTIN(F_log2);
TESSARO_BUILTIN(F_log10);
TESSARO_BUILTIN(F_sin);
TESSARO_BUILTIN(F_cos);
TESSARO_BUILTIN(F_tan);
TESSARO_BUILTIN(F_arcsin);
TESSARO_BUILTIN(F_arccos);
TESSARO_BUILTIN(F_arctan);
TESSARO_BUILTIN(F_arctan2);
TESSARO_BUILTIN(F_dsin);
TESSARO_BUILTIN(F_dcos);
TESSARO_BUILTIN(F_dtan);
TESSARO_BUILTIN(F_darcsin);
TESSARO_BUILTIN(F_darccos);
TESSARO_BUILTIN(F_darctan);
TESSARO_BUILTIN(F_darctan2);
// MATH_PI_DEGREES is pi rounded to single precision, about 8.7e-8 above the double value.
// Replacing it with a more exact pi would change the low digits of degree conversions that scripts
// may compare.
TESSARO_BUILTIN(F_degtorad);
TESSARO_BUILTIN(F_radtodeg);
TESSARO_BUILTIN(F_power);
TESSARO_BUILTIN(F_logn);
TESSARO_BUILTIN(F_min);
TESSARO_BUILTIN(F_max);
TESSARO_BUILTIN(F_mean);
TESSARO_BUILTIN(F_median);
TESSARO_BUILTIN(F_choose);
TESSARO_BUILTIN(F_clamp);
TESSARO_BUILTIN(F_lerp);
TESSARO_BUILTIN(F_point_distance);
TESSARO_BUILTIN(F_point_direction);
TESSARO_BUILTIN(F_lengthdir_x);
TESSARO_BUILTIN(F_lengthdir_y);
TESSARO_BUILTIN(F_point_distance_3d);
TESSARO_BUILTIN(F_dot_product);
TESSARO_BUILTIN(F_dot_product_normalised);
TESSARO_BUILTIN(F_dot_product_3d);
TESSARO_BUILTIN(F_dot_product_3d_normalised);
TESSARO_BUILTIN(F_math_set_epsilon);
TESSARO_BUILTIN(F_math_get_epsilon);
TESSARO_BUILTIN(F_angle_difference);

// Strings.
TESSARO_BUILTIN(F_string_format);
TESSARO_BUILTIN(F_chr);
TESSARO_BUILTIN(F_ansi_char);
TESSARO_BUILTIN(F_ord);
TESSARO_BUILTIN(F_string_length);
TESSARO_BUILTIN(F_string_pos);
TESSARO_BUILTIN(F_string_pos_ext);
TESSARO_BUILTIN(F_string_last_pos);
TESSARO_BUILTIN(F_string_last_pos_ext);
TESSARO_BUILTIN(F_string_copy);
TESSARO_BUILTIN(F_string_char_at);
TESSARO_BUILTIN(F_string_ord_at);
TESSARO_BUILTIN(F_string_byte_length);
TESSARO_BUILTIN(F_string_byte_at);
TESSARO_BUILTIN(F_string_set_byte_at);
TESSARO_BUILTIN(F_string_delete);
TESSARO_BUILTIN(F_string_insert);
TESSARO_BUILTIN(F_string_lower);
TESSARO_BUILTIN(F_string_upper);
TESSARO_BUILTIN(F_string_repeat);
TESSARO_BUILTIN(F_string_letters);
TESSARO_BUILTIN(F_string_digits);
TESSARO_BUILTIN(F_string_lettersdigits);
TESSARO_BUILTIN(F_string_replace);
TESSARO_BUILTIN(F_string_replace_all);
TESSARO_BUILTIN(F_string_count);
TESSARO_BUILTIN(F_string_hash_to_newline);

}  // namespace math_family
