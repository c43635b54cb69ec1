// Method values: a script or a built-in row as a callable object (a script
// reference of class "method" on the method prototype).
#pragma once

#include "Files/Code/RValue.h"

class QBObjectBase;

// The method value of `function` (a built-in row index, a script id, a code
// index or a method value), bound to `bound` (null: unbound), in `result`;
// `result` is left as it is when the value names no function.
void Method_Make(RValue* result, const RValue& function, QBObjectBase* bound);
