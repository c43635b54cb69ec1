// The instances a with-block visits, as the core offers them to the
// interpreter: the iterator's record and the three steps over it. The run
// loop, which knows rooms and instances, fills g_VMWith at its set-up
// (Run_InstallWithBlocks, Files/Run/Run_With.h); until then a with-block
// visits nothing.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// One with-block's iteration, kept by whoever runs the block (the compiled
// function's frame, or the interpreter's with-block records).
struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // memory-manager array, or null
  CInstance** cursor;  // into list
};

struct VMWithAccess {
  // The number of iterations: above 0 the body runs once now (self is the
  // first instance to visit) and again while next gives true; 0 or -1 the body
  // does not run. Whatever begin gives, end must follow.
  int32_t (*begin)(WithIterator* it, CInstance** self, CInstance** other, const RValue* target);
  bool (*next)(WithIterator* it, CInstance** self);
  // Frees the iteration and puts self and other back.
  void (*end)(WithIterator* it, CInstance** self, CInstance** other);
};
extern VMWithAccess g_VMWith;
