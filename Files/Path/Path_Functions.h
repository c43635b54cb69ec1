// The path built-ins: queries, point editing, geometry, creation, copy and
// deletion of paths.
#pragma once

// Adds the path rows to the built-in function table, in their fixed order.
void Path_Functions_Register();
