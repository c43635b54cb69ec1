// The frame every event function of the game shares, and the statement forms
// its bodies are written in.
//
//   TSL_EVENT(tsl_Object_obj_x_Step_0) {
//     f.Line(1);
//     ...statements...
//   }
//
// expands to the event function with the table's signature: it builds the
// frame (stack-trace record pushed, current array owner set to self; both put
// back on leaving, also when an exception passes) and runs the statements
// with `f`. Temporaries are `Val`s, released when they go out of scope.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/Operators.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "game/GameLinkage.h"

namespace game {

// A temporary value of a statement; released when it goes out of scope.
class Val {
 public:
  Val() { RValue_SetUndefined(&v); }
  explicit Val(double d) { RValue_SetReal(&v, d); }
  // Takes over a value that holds its own references (the result of an operator).
  Val(RValue taken) : v(taken) {}
  Val(Val&& o) noexcept : v(o.v) { RValue_SetUndefined(&o.v); }
  Val& operator=(Val&& o) noexcept {
    if (this != &o) {
      RValue_Free(&v);
      v = o.v;
      RValue_SetUndefined(&o.v);
    }
    return *this;
  }
  Val(const Val&) = delete;
  Val& operator=(const Val&) = delete;
  ~Val() { RValue_Free(&v); }

  // A copy of another value (references taken).
  static Val Copy(const RValue& from);
  static Val Text(const char* text);

  RValue* p() { return &v; }
  const RValue& r() const { return v; }
  operator const RValue&() const { return v; }
  double Real() const { return RValue_ToReal(&v); }

  RValue v;
};

// A real constant argument.
inline RValue Real(double d) { return RValue_MakeReal(d); }

// Three-way comparison with the math epsilon; `ordering` for < <= > >=.
int Compare(const RValue& a, const RValue& b, bool ordering);
inline bool Equal(const RValue& a, double n) { return a == n; }
inline bool Less(const RValue& a, double n) {
  const RValue b = Real(n);
  return Compare(a, b, true) < 0;
}
inline bool Greater(const RValue& a, double n) {
  const RValue b = Real(n);
  return Compare(a, b, true) > 0;
}
// Text equality (a value that is no text is not equal).
bool TextEquals(const RValue& a, const char* text);

class Frame : public CompiledFunctionFrame {
 public:
  Frame(const char* name, CInstance* s, CInstance* o) : CompiledFunctionFrame(name, s), self(s), other(o) {}

  // An own variable's slot (created when absent). Take it afresh for each
  // statement: creating another variable may move the slots.
  RValue* Own(int32_t id) { return self->GetVarRef(id); }
  void Set(int32_t id, double d);
  void Set(int32_t id, const RValue& value);
  void SetText(int32_t id, const char* text);
  // Own variable += / -= a value (the value operators keep kinds and add texts).
  void Add(int32_t id, const RValue& value) { *Own(id) += value; }
  void Add(int32_t id, double d) {
    const RValue r = Real(d);
    *Own(id) += r;
  }
  void Sub(int32_t id, double d) {
    const RValue r = Real(d);
    *Own(id) -= r;
  }
  void Sub(int32_t id, const RValue& value) { *Own(id) -= value; }
  Val Get(int32_t id) { return Val::Copy(*Own(id)); }

  // Element write of an own array variable: the current array owner becomes
  // the number fixed for that array (it stays so until the next write or the
  // end of the event), then one Array_GetForWrite per index.
  void SetElement(int64_t owner, int32_t id, int32_t index, const RValue& value);
  void SetElement2(int64_t owner, int32_t id, int32_t index1, int32_t index2, const RValue& value);
  void SetElementText2(int64_t owner, int32_t id, int32_t index1, int32_t index2, const char* text);
  // Element read (run-time errors for a value that is no array or an index out of range).
  Val Element(const RValue& array, const RValue& index);

  // A built-in variable of self (id read from its reference at the call).
  Val Builtin(int32_t ref, int32_t arrayIndex = INT32_MIN);
  void SetBuiltin(int32_t ref, const RValue& value);
  void SetBuiltin(int32_t ref, double d) { SetBuiltin(ref, Real(d)); }

  // A variable of another object (target an object index or an instance id).
  Val GetOf(int32_t target, int32_t id);
  void SetOf(int32_t target, int32_t id, const RValue& value);

  // A built-in function by its reference (index read from the reference at the call).
  Val Call(int32_t ref, std::initializer_list<RValue> args = {});

  CInstance* self;
  CInstance* other;
};

}  // namespace game

#define TSL_EVENT(NAME)                                                                         \
  static void NAME##_Statements(::game::Frame& f);                                              \
  void NAME(CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {                   \
    ::game::Frame f(#NAME, self, other);                                                        \
    NAME##_Statements(f);                                                                       \
  }                                                                                             \
  static void NAME##_Statements([[maybe_unused]] ::game::Frame& f)

// The pre-create event every object of the game shares: the parent's pre-create.
#define TSL_PRECREATE(NAME) \
  TSL_EVENT(NAME) {         \
    f.Line(1);              \
    ::game::CallInherited(f); \
  }

namespace game {
void CallInherited(Frame& f);
}
