// Ds containers as the collision list built-ins see them: the list of an
// index, appending to it and its size.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_List;

// The list of an index; a bad index reports "Data structure with index does
// not exist." through the error report and gives null.
CDS_List* DsList_Get(int32_t index);
// Appends a copy of the value.
void DsList_Add(CDS_List* list, const RValue* value);
int32_t DsList_Size(const CDS_List* list);

// The ds map of the asynchronous event being performed, -1 when none (the
// built-in variable async_load).
extern int32_t g_AsyncLoadMap;

// Live containers of each kind (the debug statistics).
int32_t DS_CountLists();
int32_t DS_CountMaps();
int32_t DS_CountQueues();
int32_t DS_CountGrids();
int32_t DS_CountPriority();
int32_t DS_CountStacks();
