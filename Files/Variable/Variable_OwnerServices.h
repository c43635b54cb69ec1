// What the built-in variables read and write through their owners: room
// settings, legacy backgrounds and views (Variable_RoomRows.cpp), layers
// (Room_LayerInstances.cpp), and the phy_* rows, which physics registers in
// their place among the instance variables. The frame rates, delta_time and the
// frame timer's game speed are the base's (Platform/RunState.h,
// Platform/FrameTimer.h), read directly.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// ---------------------------------------------------------------------------
// Rooms (each call is made only while a room runs).

const char* VarRoom_GetCaption();             // null when the room has none
void VarRoom_SetCaption(const char* text);    // copied; null leaves no caption
int32_t VarRoom_GetSpeed();
void VarRoom_SetSpeed(int32_t speed);
uint32_t VarRoom_GetColour();
void VarRoom_SetColour(int32_t colour);
bool VarRoom_GetShowColour();
void VarRoom_SetShowColour(bool on);
bool VarRoom_GetViewsEnabled();
void VarRoom_SetViewsEnabled(bool on);
int32_t VarRoom_First();
int32_t VarRoom_Last();

// Legacy backgrounds and views: index 0..7 (already clamped); values travel
// as doubles holding the stored value exactly (flags 0/1, floats widened,
// integers widened).
enum class BackgroundField { Visible, Foreground, Index, X, Y, HTiled, VTiled, XScale, YScale, HSpeed, VSpeed,
                             Blend, Alpha };
enum class ViewField { Visible, XView, YView, WView, HView, XPort, YPort, WPort, HPort, Angle, HBorder, VBorder,
                       HSpeed, VSpeed, Object, SurfaceId, Camera };
double VarRoom_GetBackground(int32_t index, BackgroundField field);
void VarRoom_SetBackground(int32_t index, BackgroundField field, double value);
double VarRoom_GetView(int32_t index, ViewField field);
void VarRoom_SetView(int32_t index, ViewField field, double value);
// Width and height of a background asset; false when the index names none.
bool VarAsset_BackgroundSize(int32_t index, int32_t* width, int32_t* height);

// ---------------------------------------------------------------------------
// Layers.

// The id of the instance's layer when it exists and was not made for a depth; -1 otherwise.
int32_t VarLayer_GetInstanceLayer(CInstance* instance);
// Takes the instance off its layer, stores the id and adds it to the layer of that id when it exists.
void VarLayer_SetInstanceLayer(CInstance* instance, int32_t layerId);

// ---------------------------------------------------------------------------
// Physics: registers phy_* in their place among the instance variables.
void VarPhysics_RegisterVariables();
