// What the built-in variables read and write in subsystems that are not built
// yet: room settings, legacy backgrounds and views, input, the frame timer,
// graphics, drawing assets, audio and asynchronous events, and the operating
// system facts. Variable_RoomRows.cpp holds the rows of the rooms, which
// exist; Variable_OwnerStubs.cpp holds a minimal stand-in for every other row:
// when a subsystem lands it deletes its rows there and defines them beside its
// own code (the physics variables are registered from that file as a whole).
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
// The view being drawn (stand-in until the room drawing lands).
int32_t VarRoom_ViewCurrent();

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

// ---------------------------------------------------------------------------
// Drawing assets and graphics.

// Width and height of a background asset; false when the index names none.
bool VarAsset_BackgroundSize(int32_t index, int32_t* width, int32_t* height);
// Size and origin of a sprite; false when the index names none.
bool VarAsset_SpriteSize(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin);
void VarGraphics_InvalidateCullRect();
int32_t VarGraphics_ApplicationSurface();   // -17899859 until it exists
int32_t VarGraphics_DisplayAA();            // bit mask of 2, 4, 8, 16
int64_t VarDraw_GetFontTexturePageSize();   // 1024 at start
void VarDraw_SetFontTexturePageSize(int32_t size);

// ---------------------------------------------------------------------------
// Input (device 0).

double VarInput_MouseX();
double VarInput_MouseY();
int32_t VarInput_GetMouseButton();
void VarInput_SetMouseButton(int32_t button);   // only 1, 2 and 3 are taken
int32_t VarInput_GetLastButton();
void VarInput_SetLastButton(int32_t button);    // only 1, 2 and 3 are taken
int32_t VarInput_GetCurrentKey();
void VarInput_SetCurrentKey(int32_t key);       // only 0..255 are taken
int32_t VarInput_GetLastKey();
void VarInput_SetLastKey(int32_t key);
int32_t VarInput_GetLastChar();                 // a character code
void VarInput_SetLastChar(int32_t character);
const char* VarInput_GetKeyboardString();       // UTF-8
void VarInput_SetKeyboardString(const char* text);  // at most 1024 characters kept

// ---------------------------------------------------------------------------
// Run loop and timing.

int32_t VarRun_Fps();           // frames counted in the last second
float VarRun_FpsReal();
int64_t VarRun_DeltaTime();     // microseconds between the last two frame starts
double VarRun_FrameTimerGetFPS();
void VarRun_FrameTimerSetFPS(double fps);
// Whether the date functions work in UTC (else local time).
bool VarDate_UseUTC();

// ---------------------------------------------------------------------------
// Asynchronous events and operating-system facts.

int32_t VarAsync_LoadMap();     // -1 outside an asynchronous event
int32_t VarAsync_EventData();   // -1 outside the events that carry one
int32_t VarOS_Version();        // major * 65536 + minor, -1 when unknown
int32_t VarOS_BrowserWidth();
int32_t VarOS_BrowserHeight();

// ---------------------------------------------------------------------------
// Layers.

// The id of the instance's layer when it exists and was not made for a depth; -1 otherwise.
int32_t VarLayer_GetInstanceLayer(CInstance* instance);
// Takes the instance off its layer, stores the id and adds it to the layer of that id when it exists.
void VarLayer_SetInstanceLayer(CInstance* instance, int32_t layerId);

// ---------------------------------------------------------------------------
// Physics: registers phy_* in their place among the instance variables.
void VarPhysics_RegisterVariables();
