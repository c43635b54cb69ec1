// What the rooms hand to the devices and assets below them through the
// query and the callback those areas own: the running room's speed, and the marking of
// the room's instances when a sprite they show changes. Engine start-up.
#pragma once

void Room_InstallDeviceServices();
