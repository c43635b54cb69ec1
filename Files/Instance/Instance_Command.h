// Instance commands: creating, destroying, changing, copying, counting and
// finding instances, and switching their active state. List membership
// changes are recorded and applied by Instance_ProcessDeferred.
#pragma once

#include <cstdint>

#include "Files/Instance/InstancePtrList.h"

class CInstance;
class QBObjectBase;
struct RValue;

// The last id given to an instance; a new one takes the next.
extern int32_t g_LastInstanceId;

// Region of the region activation built-ins.
struct ActivationRegion {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool inside = false;
};
extern ActivationRegion g_ActivationRegion;

// Creation: pre-create and create run inside the call; null when nothing was made.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       QBObjectBase* sequenceInstance);
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       QBObjectBase* sequenceInstance);
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             QBObjectBase* sequenceInstance);

// Destruction and change.
void Command_InstanceDestroy(QBObjectBase* object);
void Instance_DestroyTargets(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent);
void Command_InstanceChange(QBObjectBase* object, int32_t newObjectIndex, bool performEvents);
// Every live instance of the room whose mask holds the point changes object / is destroyed.
void Command_PositionChange(float x, float y, int32_t newObjectIndex, bool performEvents);
void Command_PositionDestroy(float x, float y);
// instance_copy: the new id, -1 without a room.
int32_t Instance_Copy(CInstance* self, bool performEvents);

// Snapshots of the active and inactive instances; a visitor sees each
// selected instance before it is appended (and forces a rebuild).
using InstanceVisitor = void (*)(CInstance* instance, void* context);
InstancePtrList* InstanceList_Active(InstanceVisitor visitor = nullptr, void* context = nullptr);
InstancePtrList* InstanceList_Inactive(InstanceVisitor visitor = nullptr, void* context = nullptr);
void InstanceList_FreeSnapshots();

// Activation.
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target);
void Instance_ActivateAll();
void Instance_DeactivateAll(CInstance* self, bool notMe);
void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
// True when an element of the array value, as an int32, is the instance's id,
// its object index or an ancestor of its object. Anything but an array names nothing.
bool Instance_InValueList(const RValue* list, const CInstance* instance);
// instance_deactivate_region_special: instances named by `force` are
// deactivated, those named by `keep` left alone, the others go by the region.
void Instance_DeactivateRegionSpecial(CInstance* self, float left, float top, float width, float height, bool inside,
                                      bool notMe, const RValue* keep, const RValue* force);

// Queries.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// The n-th (from 0) live instance of the target, or null.
CInstance* Instance_FindNth(CInstance* self, CInstance* other, int32_t target, int32_t n);

void Command_SetSprite(CInstance* instance, int32_t spriteIndex);
// The prefix and the number in decimal, in one static buffer.
const char* Command_FormatError(const char* prefix, int32_t number);
