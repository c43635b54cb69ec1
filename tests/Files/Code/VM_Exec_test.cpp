#include <cmath>

#include "Files/Code/VMFixture.h"
#include "Files/Code/RefString.h"

namespace {

std::string Text(const RValue& v) { return v.Kind() == VALUE_STRING && v.pRefString ? v.pRefString->m_pString : "?"; }

TEST_F(VMTest, ConstantsArithmeticAndReturn) {
  struct Case {
    const char* program;
    uint32_t kind;
    double value;
  } cases[] = {
      {"push.i 2147483647\n push.i 1\n add.i.i\n conv.i.v\n ret.v", VALUE_REAL, -2147483648.0},
      {"push.i 2147483647\n push.l 1\n add.i.l\n conv.l.v\n ret.v", VALUE_INT64, 2147483648.0},
      {"push.i 7\n push.i 2\n div.i.i\n conv.i.v\n ret.v", VALUE_REAL, 3},
      {"push.d 7\n push.i 2\n div.d.i\n conv.d.v\n ret.v", VALUE_REAL, 3.5},
      {"push.d 7.9\n push.d 2.1\n rem.d.d\n conv.d.v\n ret.v", VALUE_REAL, 3},
      {"push.i -7\n push.i 2\n mod.i.i\n conv.i.v\n ret.v", VALUE_REAL, -1},
      {"push.d 7\n push.d 1e-9\n mod.d.d\n conv.d.v\n ret.v", VALUE_REAL, std::fmod(7.0, 1e-9)},
      {"pushim 65535\n conv.i.v\n ret.v", VALUE_REAL, -1},
      {"push.i -8\n push.i 1\n shr.u.i.i\n conv.i.l\n conv.l.v\n ret.v", VALUE_INT64, 2147483644.0},
      {"push.i 1\n push.i 33\n shl.i.i\n conv.i.v\n ret.v", VALUE_REAL, 2},
      {"push.l 1\n push.i 70\n shl.l.i\n conv.l.v\n ret.v", VALUE_INT64, 0},
      {"push.i 6\n push.i 3\n xor.i.i\n conv.i.v\n ret.v", VALUE_REAL, 5},
      {"push.d 2.5\n neg.d\n conv.d.v\n ret.v", VALUE_REAL, -2.5},
      {"push.b 1\n neg.b\n conv.i.v\n ret.v", VALUE_REAL, -1},
      {"push.d 5.7\n not.d\n conv.d.v\n ret.v", VALUE_REAL, -6},
      {"push.l 4294967297\n conv.l.i\n conv.i.v\n ret.v", VALUE_REAL, 1},
      {"push.i -5\n conv.i.b\n conv.b.v\n ret.v", VALUE_BOOL, 0},
      {"push.d 0.51\n conv.d.b\n conv.b.v\n ret.v", VALUE_BOOL, 1},
      {"push.d 0.5\n conv.d.b\n conv.b.v\n ret.v", VALUE_BOOL, 0},
      {"push.f 1.5\n conv.f.d\n conv.d.v\n ret.v", VALUE_REAL, 1},
      {"push.i 5\n conv.i.v\n push.d 2\n conv.d.v\n mul.v.v\n ret.v", VALUE_REAL, 10},
      {"push.i 5\n conv.i.v\n ret.v", VALUE_REAL, 5},
      {"push.e -3\n conv.i.v\n ret.v", VALUE_REAL, -3},
  };
  for (const Case& c : cases) {
    RValue r = Run(c.program);
    EXPECT_EQ(r.Kind(), c.kind) << c.program;
    if (c.kind == VALUE_INT64) EXPECT_EQ(double(r.v64), c.value) << c.program;
    else EXPECT_EQ(r.val, c.value) << c.program;
  }
}

TEST_F(VMTest, DivideByZeroRules) {
  EXPECT_EQ(RunError("push.i 1\n push.i 0\n div.i.i"), "DoDiv :: Divide by zero");
  EXPECT_EQ(RunError("push.l 1\n push.i 0\n div.l.i"), "DoDiv :: Divide by zero");
  EXPECT_EQ(RunError("push.d 1\n push.d 0.5\n rem.d.d"), "DoRem :: Divide by zero");
  EXPECT_EQ(RunError("push.d 1\n push.d 1e-11\n mod.d.d"), "DoMod :: Divide by zero");
  EXPECT_EQ(RunError("push.i 1\n push.i 0\n mod.i.i"), "DoMod :: Divide by zero");
  // Real division follows IEEE rules; the most negative int32 by -1 wraps.
  RValue inf = Run("push.d 1\n push.d 0\n div.d.d\n conv.d.v\n ret.v");
  EXPECT_TRUE(std::isinf(inf.val));
  RValue wrap = Run("push.i -2147483648\n push.i -1\n div.i.i\n conv.i.v\n ret.v");
  EXPECT_EQ(wrap.val, -2147483648.0);
  RValue zero = Run("push.i -2147483648\n push.i -1\n mod.i.i\n conv.i.v\n ret.v");
  EXPECT_EQ(zero.val, 0);
}

TEST_F(VMTest, Comparisons) {
  struct Case {
    const char* operands;  // pushes left then right; then set.<types> kind
    const char* types;
    int kind;
    int expected;
  } cases[] = {
      {"push.d 1.0\n push.d 1.000001", "d.d", 3, 1},
      {"push.d 1.0\n push.d 1.1", "d.d", 3, 0},
      {"push.d 0.5\n push.b 1", "d.b", 3, 1},
      {"push.i 3\n push.i 4", "i.i", 1, 1},
      {"push.i 4\n push.i 4", "i.i", 2, 1},
      {"push.i 4\n push.l 4", "i.l", 5, 1},
      {"push.i 5\n push.i 4", "i.i", 6, 1},
      {"push.i 5\n push.i 4", "i.i", 4, 1},
  };
  for (const Case& c : cases) {
    const std::string program = std::string(c.operands) + "\n set." + c.types + " " + std::to_string(c.kind) +
                                "\n conv.b.v\n ret.v";
    RValue r = Run(program);
    EXPECT_EQ(r.val, c.expected) << program;
  }
  // NaN makes kinds 1..6 false, "not equal" included.
  for (int kind = 1; kind <= 6; ++kind) {
    RValue r = Run("push.d 0\n push.d 0\n div.d.d\n push.d 1\n set.d.d " + std::to_string(kind) +
                   "\n conv.b.v\n ret.v");
    EXPECT_EQ(r.val, 0) << kind;
  }
  // An undefined value against 0: not equal.
  RValue u = Run("push.v arg:0\n push.i 0\n set.v.i 4\n conv.b.v\n ret.v", {}, 1);
  EXPECT_EQ(u.val, 1);
}

TEST_F(VMTest, StringsThroughTheStack) {
  RValue a = Run("push.d 0.1\n conv.d.s\n conv.s.v\n ret.v");
  EXPECT_EQ(Text(a), "0.1");
  RValue_Free(&a);
  RValue b = Run("push.v arg:0\n push.v arg:1\n mul.v.v\n ret.v", {Real(3), Str("ab")});
  EXPECT_EQ(Text(b), "ababab");
  RValue_Free(&b);
  RValue c = Run("push.v arg:0\n push.v arg:1\n add.v.v\n ret.v", {Real(1.5), Str("2.7")});
  EXPECT_EQ(c.val, 3.5);
  RValue d = Run("push.v arg:0\n push.v arg:1\n set.v.v 1\n conv.b.v\n ret.v", {Str("abc"), Str("abd")});
  EXPECT_EQ(d.val, 1);
  RValue e = Run("push.v arg:0\n conv.v.b\n conv.b.v\n ret.v", {Str("TRUE")});
  EXPECT_EQ(e.val, 1);
  RValue f = Run("push.v arg:0\n conv.v.b\n conv.b.v\n ret.v", {Str("0.4")});
  EXPECT_EQ(f.val, 0);
  RValue g = Run("push.v arg:0\n push.v arg:1\n add.v.v\n ret.v", {Str("ab"), Str("cd")});
  EXPECT_EQ(Text(g), "abcd");
  RValue_Free(&g);
}

TEST_F(VMTest, AStringThatFailsToConvertIsReleasedOnce) {
  for (const char* program : {"push.v arg:0\n conv.v.i\n ret.v", "push.v arg:0\n conv.v.d\n ret.v"}) {
    SCOPED_TRACE(program);
    RValue s = Str("ab");
    RefString* text = s.pRefString;
    RefString_AddRef(text);  // held here besides the argument's own
    const std::string error = REPORTED_ERROR({
      RValue r = Run(program, {s}, 1);
      RValue_Free(&r);
    });
    EXPECT_NE(error.find("unable to convert string \"ab\""), std::string::npos) << error;
    EXPECT_EQ(text->m_refCount, 1);
    RefString_Release(text);
  }
}

// A local read before anything was stored into it is an error, in every call:
// a call's locals start unset even where an earlier call of the same code
// stored into them.
TEST_F(VMTest, ALocalReadBeforeItIsSetIsAnErrorInEveryCall) {
  // 100000 stores into its local 3 or reads it, as its argument says.
  Scripts({{"push.v arg:0\n push.i 0\n conv.i.v\n set.v.v 3\n bt read\n"
            " push.i 7\n conv.i.v\n pop.v.v local:3\n push.v local:3\n ret.v\n"
            "read:\n push.v local:3\n ret.v",
            1}});
  const std::string unset = "not set before reading it.";
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(RunError("push.i 1\n conv.i.v\n call 100000 1\n ret.v"), "<no error>");
    EXPECT_NE(RunError("push.i 0\n conv.i.v\n call 100000 1\n ret.v").find(unset), std::string::npos);
    // Both calls inside one run: the second call's locals are its own.
    EXPECT_NE(RunError("push.i 1\n conv.i.v\n call 100000 1\n popz.v\n push.i 0\n conv.i.v\n call 100000 1\n ret.v")
                  .find(unset),
              std::string::npos);
  }
  EXPECT_NE(RunError("push.v local:5\n ret.v").find(unset), std::string::npos);
}

TEST_F(VMTest, LocalsLoopsAndBranches) {
  // sum = 0; for (i = 0; i < 10; i++) sum += i;
  RValue r = Run(R"(
      push.i 0
      conv.i.v
      pop.v.v local:1
      push.i 0
      conv.i.v
      pop.v.v local:2
    loop:
      push.v local:2
      push.i 10
      conv.i.v
      set.v.v 1
      bf done
      push.v local:1
      push.v local:2
      add.v.v
      pop.v.v local:1
      push.v local:2
      push.i 1
      conv.i.v
      add.v.v
      pop.v.v local:2
      b loop
    done:
      push.v local:1
      ret.v
  )");
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.val, 45);
}

// Pops n variables into digits, top first: d1 d2 ... as a decimal number.
std::string Digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "pop.v.v local:" + std::to_string(i) + "\n";
  s += "push.i 0\n conv.i.v\n";
  for (int i = 0; i < n; ++i) s += "push.d 10\n conv.d.v\n mul.v.v\n push.v local:" + std::to_string(i) + "\n add.v.v\n";
  return s + "ret.v\n";
}

TEST_F(VMTest, DupSwapAndRotate) {
  // dup.v 1 copies the top two in their order.
  EXPECT_EQ(Run("push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n dup.v 1\n" + Digits(4)).val, 2121);
  // Swap mode a = 1, b = 2 turns P, Q, R (top first) into Q, R, P.
  EXPECT_EQ(Run("push.i 3\n push.i 2\n push.i 1\n dupswap.i 1 2\n conv.i.v\n pop.v.v local:7\n conv.i.v\n"
                "pop.v.v local:6\n conv.i.v\n push.v local:6\n push.v local:7\n" + Digits(3)).val, 231);
  // The rotate form with n equal to the width exchanges the top two entries.
  EXPECT_EQ(Run("push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n poprot.v 4 0\n" + Digits(2)).val, 12);
  // chkindex accepts 0 and 31999 and rejects -1 and 32000.
  EXPECT_EQ(RunError("push.i 0\n chkindex\n push.i 31999\n chkindex"), "<no error>");
  EXPECT_EQ(RunError("push.i -1\n chkindex"), "Array index must be positive");
  EXPECT_EQ(RunError("push.i 32000\n chkindex"), "Array index must be < 32000");
}

TEST_F(VMTest, ArgumentsDeclaredAndStoredBack) {
  // Three declared, one passed: 1 and 2 read undefined; a store into 0 returns to the caller.
  AsmCode c(R"(
      push.v arg:1
      push.v arg:2
      set.v.v 3
      conv.b.v
      pop.v.v local:0
      push.d 42
      conv.d.v
      pop.v.v arg:0
      push.v local:0
      ret.v
  )", 3);
  RValue args[1] = {Real(7)};
  RValue result;
  RValue_SetUndefined(&result);
  VM_ExecCode(&c.code, nullptr, nullptr, &result, nullptr, 1, args, nullptr, nullptr);
  EXPECT_EQ(result.val, 1);  // undefined equals undefined
  EXPECT_EQ(args[0].val, 42);
  // Code that leaves nothing leaves the result untouched.
  AsmCode empty("push.i 1\n popz.i");
  RValue kept = Real(9);
  VM_ExecCode(&empty.code, nullptr, nullptr, &kept, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(kept.val, 9);
}

TEST_F(VMTest, MalformedCodeIsAnErrorNeverACrash) {
  const char* bad[] = {
      ".word 0xB6000010",            // a branch past the end
      ".word 0xB6FFFFFF",            // a branch before the start
      "push.d 1\n .word 0xB6FFFFFF", // into the middle of an operand
      "popz.v",                      // a pop below the frame
      "push.i 1\n push.i 2\n add.v.v", // operands wider than the stack
      "pop.v.v local:0",
      "call 99999 2",                // no such built-in
      "call 100077 0",               // no such script
      ".word 0xC0050000",            // a variable push whose operand is cut off
      "push.s 99999",                // a string index outside the table
  };
  for (const char* program : bad) EXPECT_NE(RunError(program), "<no error>") << program;
}

// A string entry always holds a string: a string push naming no text is
// refused where it is decoded, and a word that was pushed as another type and
// read as a string is the empty string (it once crashed a repetition).
TEST_F(VMTest, StringEntriesWithoutAStringNeverReachAnOperation) {
  EXPECT_EQ(RunError("push.i 3\n push.ds 0xDB00\n mul.i.s\n conv.s.v\n ret.v"),
            "Push :: string index 56064 outside the string table");
  EXPECT_EQ(RunError("push.i 3\n push.s 0xDB00\n conv.s.v\n mul.i.v\n ret.v"),
            "Push :: string index 56064 outside the string table");
  struct Case {
    const char* program;
    uint32_t kind;
    const char* text;
  } cases[] = {
      {"push.i 3\n push.i 0\n mul.i.s\n conv.s.v\n ret.v", VALUE_STRING, ""},
      {"push.i 3\n push.i 12345\n mul.i.s\n conv.s.v\n ret.v", VALUE_STRING, ""},
      {"push.i 0\n conv.s.v\n ret.v", VALUE_UNDEFINED, nullptr},
      {"push.i 0\n conv.s.v\n conv.v.s\n conv.s.v\n ret.v", VALUE_STRING, "undefined"},
      {"push.i 0\n push.i 0\n add.s.s\n conv.s.v\n ret.v", VALUE_STRING, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RValue r = Run(c.program);
    EXPECT_EQ(r.Kind(), c.kind);
    if (c.text) {
      EXPECT_EQ(Text(r), c.text);
    }
    RValue_Free(&r);
  }
}

}  // namespace
