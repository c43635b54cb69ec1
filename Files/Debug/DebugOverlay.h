// The debug overlay: drawn by the engine over every frame in window pixels
// with the built-in debug glyph sheet: the frame-rate line with the frame's
// timing bars and the information panel. Its per-frame step also measures
// `fps_real`. Main thread only.
#pragma once

#include <cstdint>

// The font's line step (the height of '@' + 2), for the audio debug views.
extern float DebugOverlay_LineHeight;

void DebugOverlay_Init();
// Hands the overlay to the device's frame (GR_FrameOverlay.h): made with the
// device, timed from the scene's start, drawn over every finished frame, and
// the bars that drawing code opens. Engine start-up.
void DebugOverlay_Install();
// Timing bars of this frame: opened with a colour and a label, closed innermost first.
void DebugOverlay_BeginTiming(uint32_t colour, const char* label);
void DebugOverlay_EndTiming();
// Starts the frame's timing with its "Total" bar (and resets the per-frame counters).
void DebugOverlay_TimingTotal();
// Once per frame at the end of the scene: closes "Total", updates g_FpsReal
// and draws what the flag word asks for.
void DebugOverlay_Draw();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
// Draws at most `max` characters; the drawn width in pixels.
float DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int max);
float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DebugOverlay_Printf(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugOverlay_PrintfAt(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float DebugOverlay_TextWidth(const char* text, int max);
void DebugOverlay_Shutdown();

// The bars of the frame so far, for tests: count, and one bar's times and colour.
int DebugOverlay_BarCount();
bool DebugOverlay_Bar(int index, uint64_t* start, uint64_t* end, uint32_t* colour);
