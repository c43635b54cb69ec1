// The draw state every 2D draw consults: colour, alpha, font, alignment and
// the precision of circles.
#pragma once

// Engine start: circle precision 24.
void Draw_InitCirclePrecision();
