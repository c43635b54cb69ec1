// GIF writing: the built-ins that record animated GIF files from surfaces,
// which the miscellaneous family registers.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

void F_gif_open(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_gif_add_surface(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_gif_save(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_gif_save_buffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
