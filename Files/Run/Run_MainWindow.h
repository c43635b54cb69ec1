// The game's window on the engine side: creation from the game's size and
// header options, the handler that turns the window's typed events into input
// and display state, and the pump that hands it the waiting events.
#pragma once

#include <cstdint>

#include "Files/Code/Error.h"
#include "Files/IO/IO_Main.h"
#include "Linux/Window/WindowMessages.h"

// Header option bits the window reads.
constexpr uint32_t GAME_OPTION_FULLSCREEN = 1u << 0;
constexpr uint32_t GAME_OPTION_KEEP_ASPECT = 1u << 4;  // shrink to the screen keeping the aspect ratio
constexpr uint32_t GAME_OPTION_SHOW_CURSOR = 1u << 5;
constexpr uint32_t GAME_OPTION_RESIZABLE = 1u << 6;
constexpr uint32_t GAME_OPTION_BORDERLESS = 1u << 14;

// Frame sizes used to fit a window on the screen (a title bar and a sizing frame).
constexpr int WINDOW_CAPTION_HEIGHT = 23;
constexpr int WINDOW_SIZE_FRAME = 4;

// The focus flag (window_has_focus) is the input system's (IO_Main.h); the
// message box is the error report's (ShowMessageUtf8, Files/Code/Error.h).

// Creates the main window with the client size w x h (shrunk to fit the
// screen), the header's option bits and the game's display name as caption.
// False when no window could be made (logged "Failed to create mainwindow").
bool MainWindow_Create(int w, int h, uint32_t headerOptions, const char* displayName);
void MainWindow_Destroy();
bool MainWindow_Exists();
void MainWindow_BringToFront();
// The client size that creation settled on (after fitting to the screen).
void MainWindow_GetCreatedSize(int* w, int* h);
// The handler of one window event (what the pump calls for each).
void MainWindow_HandleEvent(const WindowEvent& event);
// The cursor constant last set (cr_default 0 the arrow, cr_none -1 none).
int MainWindow_CursorKind();
// Mouse buttons held inside a capture.
int MainWindow_CaptureCount();

// The pump: hands every waiting window event to the handler (main thread
// only); a quit event clears the running flag, sets the window-closed flag
// and ends the pump. Run once per main-loop turn, and by the waits that keep
// the window answering.
void Win32_ProcessMessages();
// Queues the quit event behind the waiting ones.
void Win32_PostQuit();

