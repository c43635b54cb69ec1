// The game family of built-ins.
#include "Files/Collision/CollisionBuiltins.h"
#include "Files/Function/Function_Families.h"

void Function_Game_Register() { Collision_RegisterFunctions(); }
