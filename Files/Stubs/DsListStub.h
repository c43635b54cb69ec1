// Test set-up of the ds stand-in (DsListStub.cpp): lists exist only when a
// test makes them here.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// A new list's index; an entry of a list (null past the end); forgets every list.
int32_t DsListStub_Create();
const RValue* DsListStub_Entry(int32_t index, int32_t position);
void DsListStub_Clear();
