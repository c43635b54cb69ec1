// The interaction family's dialog, message, splash and high-score built-ins
// (registered by InitInteractionFunctions), the splash settings they store,
// and the splash service of this platform, which shows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/RValue.h"

class CInstance;


// The caption every dialog of the family shows until a game changes it.
constexpr const char* kDialogCaption = "Made with Tessaro: Engine";

// The legacy splash settings (stored; the splash service shows nothing).
struct SplashSettings {
  bool main = true, border = true, top = true, interrupt = true, cursor = true, adapt = true;
  bool stopKey = true, stopMouse = true, fullScreen = false;
  int32_t colour = 0;
  double scale = -1;
  int32_t width = 640, height = 480;
  std::string caption;
};
SplashSettings& Splash_Settings();

// The splash service: shows nothing on this platform and answers true.
bool Splash_ShowImage(const char* file, int32_t delay);
bool Splash_ShowVideo(const char* file, bool loop);
bool Splash_ShowText(const char* file, int32_t delay);
