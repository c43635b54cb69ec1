// The legacy sound hardware.
#pragma once

// Engine start-up hook of the legacy sound hardware.
void SoundSlot_Startup();
