// The script-facing placement and collision queries.
#pragma once

// Registers collision_*, instance_place*, instance_position*, place_*,
// position_* and distance_to_* with the built-in table.
void Collision_RegisterFunctions();
