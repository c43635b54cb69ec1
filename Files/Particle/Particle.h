// Particle types and particle systems.
#pragma once

// Engine start: frees every particle type and system and empties both tables.
void Particle_Init();
