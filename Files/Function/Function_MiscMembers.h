// The members of the miscellaneous family, defined across Function_Misc.cpp,
// Function_Date.cpp, Function_Variables.cpp and Function_External.cpp;
// registered by one table in Function_Misc.cpp.
#pragma once

#include "Files/Function/Function_MathMembers.h"

namespace misc_family {

// Dates.
TESSARO_BUILTIN(F_date_current_datetime);
// The macro takes just a name and supplies the whole parameter list, so the built-ins declared
// here share one signature. Bodies written with the same macro in Function_Physics.cpp use result,
// self, other, args and argc from it. The declaration says nothing about how many arguments a
// built-in expects.
TESSARO_BUILTIN(F_date_create_datetime);
TESSARO_BUILTIN(F_date_create_date);
TESSARO_BUILTIN(F_date_create_time);
TESSARO_BUILTIN(F_date_valid_datetime);
TESSARO_BUILTIN(F_date_valid_date);
TESSARO_BUILTIN(F_date_valid_time);
TESSARO_BUILTIN(F_date_inc_year);
TESSARO_BUILTIN(F_date_inc_month);
TESSARO_BUILTIN(F_date_inc_week);
TESSARO_BUILTIN(F_date_inc_day);
TESSARO_BUILTIN(F_date_inc_hour);
TESSARO_BUILTIN(F_date_inc_minute);
TESSARO_BUILTIN(F_date_inc_second);
TESSARO_BUILTIN(F_date_get_year);
TESSARO_BUILTIN(F_date_get_month);
TESSARO_BUILTIN(F_date_get_week);
TESSARO_BUILTIN(F_date_get_day);
TESSARO_BUILTIN(F_date_get_hour);
TESSARO_BUILTIN(F_date_get_minute);
TESSARO_BUILTIN(F_date_get_second);
TESSARO_BUILTIN(F_date_get_weekday);
TESSARO_BUILTIN(F_date_get_day_of_year);
TESSARO_BUILTIN(F_date_get_hour_of_year);
TESSARO_BUILTIN(F_date_get_minute_of_year);
TESSARO_BUILTIN(F_date_get_second_of_year);
TESSARO_BUILTIN(F_date_year_span);
TESSARO_BUILTIN(F_date_month_span);
TESSARO_BUILTIN(F_date_week_span);
TESSARO_BUILTIN(F_date_day_span);
TESSARO_BUILTIN(F_date_hour_span);
TESSARO_BUILTIN(F_date_minute_span);
TESSARO_BUILTIN(F_date_second_span);
TESSARO_BUILTIN(F_date_compare_datetime);
TESSARO_BUILTIN(F_date_compare_date);
TESSARO_BUILTIN(F_date_compare_time);
TESSARO_BUILTIN(F_date_date_of);
TESSARO_BUILTIN(F_date_time_of);
TESSARO_BUILTIN(F_date_datetime_string);
TESSARO_BUILTIN(F_date_date_string);
TESSARO_BUILTIN(F_date_time_string);
TESSARO_BUILTIN(F_date_days_in_month);
TESSARO_BUILTIN(F_date_days_in_year);
TESSARO_BUILTIN(F_date_leap_year);
TESSARO_BUILTIN(F_date_is_today);
TESSARO_BUILTIN(F_date_set_timezone);
TESSARO_BUILTIN(F_date_get_timezone);

// Variables by name.
TESSARO_BUILTIN(F_variable_global_exists);
// The definition of this function must stand inside misc_family as well. Put into an unnamed or a
// different namespace, it would be a separate function, and a table that refers to this name would
// fail to link.
TESSARO_BUILTIN(F_variable_global_get);
TESSARO_BUILTIN(F_variable_global_set);
TESSARO_BUILTIN(F_variable_instance_exists);
TESSARO_BUILTIN(F_variable_instance_get);
TESSARO_BUILTIN(F_variable_instance_set);
TESSARO_BUILTIN(F_variable_instance_get_names);
TESSARO_BUILTIN(F_variable_instance_names_count);

// External calls.
TESSARO_BUILTIN(F_external_define);
TESSARO_BUILTIN(F_external_call);
TESSARO_BUILTIN(F_external_free);
TESSARO_BUILTIN(F_external_define0);
// The digit belongs to the name and is not a parameter, so to the compiler each numbered form is
// an unrelated function that needs its own definition once something refers to it. One overloaded
// name could not replace them, because their parameter lists are identical.
TESSARO_BUILTIN(F_external_define1);
TESSARO_BUILTIN(F_external_define2);
TESSARO_BUILTIN(F_external_define3);
TESSARO_BUILTIN(F_external_define4);
TESSARO_BUILTIN(F_external_define5);
TESSARO_BUILTIN(F_external_define6);
TESSARO_BUILTIN(F_external_define7);
TESSARO_BUILTIN(F_external_define8);
TESSARO_BUILTIN(F_external_call0);
// As with the numbered define forms, the digit only separates names. The function itself still
// receives its arguments through the common args and argc.
TESSARO_BUILTIN(F_external_call1);
TESSARO_BUILTIN(F_external_call2);
TESSARO_BUILTIN(F_external_call3);
TESSARO_BUILTIN(F_external_call4);
TESSARO_BUILTIN(F_external_call5);
TESSARO_BUILTIN(F_external_call6);
TESSARO_BUILTIN(F_external_call7);
TESSARO_BUILTIN(F_external_call8);

}  // namespace misc_family
