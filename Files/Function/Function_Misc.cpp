// The miscellaneous built-ins' registration table.
#include "Files/Function/Function_Families.h"

void Function_Misc_Register() {}
