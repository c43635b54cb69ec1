// Static set-up and tear-down of the instance layer: the instance map by id
// and the instance services handed to the language built-ins.
#pragma once

// Registers the engine's static set-up steps (the ordered table of every
// area's set-up and tear-down) with the registry and runs the set-up once per
// process. The tear-down is StaticSetup_TearDown (Platform/StaticSetup.h).
void Run_StaticSetup();

void Instance_StaticSetup();
// Deletes every instance left in the id table and frees the table.
void Instance_StaticTearDown();
