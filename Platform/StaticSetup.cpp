// Placeholder until the ordered set-up registry lands.
#include "Platform/StaticSetup.h"

void StaticSetup_Run() {}
void StaticSetup_TearDown() {}
