// With-blocks of compiled code and of the interpreter: the instances a with
// target names (self, other, all, an instance id, an object and its
// descendants, a struct), gathered in the order of the engine-wide with-list
// straight into the list the block visits.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_With.h"

class CInstance;

// WithIterator (Files/Code/VM_With.h) lives in the compiled function's frame
// for one with-block.

// The number of iterations: above 0 the body runs once now (self is the first
// instance to visit) and again while WithIterator_Next gives true; 0 or -1 the
// body does not run. Whatever Begin gives, WithIterator_End must follow.
// Object targets run in the reverse of their collection order.
int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target);
bool WithIterator_Next(WithIterator* it, CInstance** self);
// The form that also names other (other stays the outer self throughout).
inline bool WithIterator_Next(WithIterator* it, CInstance** self, CInstance**) { return WithIterator_Next(it, self); }
// Frees the list and puts self and other back.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);
// Offers these to the interpreter's with-blocks (g_VMWith): the run loop's set-up.
void Run_InstallWithBlocks();

// The engine-wide with-list (an intrusive ring through each instance's third
// link), shared with the interpreter's with-block. Add gives whether the
// instance was on the ring already (it is then moved to the end).
bool WithList_Add(CInstance* instance);
int32_t WithList_Count();
// Writes the ring's instances in order into out (room for WithList_Count()
// entries), unlinks each and leaves the ring empty; gives the count.
int32_t WithList_TakeAll(CInstance** out);

// A with-block whose End runs on leaving, also when an exception passes:
//   WithBlock with(self, other, target);
//   if (with.Count() > 0) do { ...body... } while (with.Next());
class WithBlock {
 public:
  WithBlock(CInstance*& self, CInstance*& other, const RValue& target) : m_self(self), m_other(other) {
    m_count = WithIterator_Begin(&m_it, &self, &other, &target);
  }
  ~WithBlock() { WithIterator_End(&m_it, &m_self, &m_other); }
  WithBlock(const WithBlock&) = delete;
  WithBlock& operator=(const WithBlock&) = delete;

  int32_t Count() const { return m_count; }
  bool Next() { return WithIterator_Next(&m_it, &m_self); }

 private:
  WithIterator m_it{};
  CInstance*& m_self;
  CInstance*& m_other;
  int32_t m_count;
};
