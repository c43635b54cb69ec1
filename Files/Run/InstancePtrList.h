// The instance-pointer list lives with the instances; Run_Main.h still names
// it here.
#pragma once

#include "Files/Instance/InstancePtrList.h"
