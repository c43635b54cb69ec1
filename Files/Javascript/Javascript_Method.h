// Method values made from scripts and built-ins.
#pragma once

#include "Files/Code/RValue.h"

class QBObjectBase;

// The method value of a function (a method value, a built-in row index or a
// script id) bound to `bound` (null: unbound): a built-in row becomes a native
// function object, a script a method over its static object. Nothing is
// written when the function names neither.
void JS_MakeMethod(RValue* result, QBObjectBase* bound, const RValue* function);
