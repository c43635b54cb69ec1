// A small text-entry window of our own, drawn with SDL and FreeType: the
// prompt, one line per field and the OK and Cancel buttons. Modal: it runs
// its own event loop until OK (Return), Cancel (Escape) or closing.
#pragma once

#include "Linux/Dialog/Dialog.h"

// True for OK (the fields hold what was typed); false for Cancel, closing,
// or when no window could be made (the fields are left as they were).
bool InputBox_Run(const char* title, const char* prompt, DialogField* fields, int count);
