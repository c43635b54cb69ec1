// Static set-up and tear-down of the instance layer: the instance map by id
// and the instance services handed to the language built-ins.
#pragma once

void Instance_StaticSetup();
// Deletes every instance left in the id table and frees the table.
void Instance_StaticTearDown();
