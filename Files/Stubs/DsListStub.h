// STAND-IN for the ds list services the collision list built-ins call; the
// data-structures issue replaces this file with the real lists.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDsList;

// The list of an index; a bad index reports "Data structure with index does
// not exist." through the error report and gives null.
CDsList* DsList_Get(int32_t index);
// Appends a copy of the value.
void DsList_Add(CDsList* list, const RValue* value);
int32_t DsList_Size(const CDsList* list);

// Test set-up: a new list's index; an entry of a list (null past the end);
// forgets every list.
int32_t DsListStub_Create();
const RValue* DsListStub_Entry(int32_t index, int32_t position);
void DsListStub_Clear();
