// String objects and the String prototype's methods: UTF-16 positions over
// UTF-8 texts, the position properties, the case tables and trimming.
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Library.h"
#include <set>

#include "JSFixture.h"

namespace {

// Runs the String built-ins directly and compares what comes back. New constructs a String object
// from UTF-8 text, Method looks a name up on g_JSStringPrototype and calls its m_callBuiltin with
// that object as self, and M turns the result into a std::string. Expected positions and lengths
// count UTF-16 units while the texts are UTF-8 bytes, so one emoji takes two positions. The last
// test sets up its own frame so that a thrown error can be read from g_JSPendingException.
class JSStringTest : public JSPrototypesTest {
 protected:
  RValue New(const char* text) {
    RValue result;
    RValue_SetUndefined(&result);
    RValue arg = S(text);
    JS_String_Construct(&result, nullptr, nullptr, 1, &arg);
    return Keep(result);
  }
  // Calls the prototype's method on a String object of the text.
  RValue Method(const char* text, const char* name, std::vector<RValue> args) {
    RValue self = New(text);
    RValue method = Get(g_JSStringPrototype, name);
    EXPECT_TRUE(JS_IsFunctionObject(method.pObj)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    static_cast<CScriptRef*>(method.pObj)->m_callBuiltin(&result, reinterpret_cast<CInstance*>(self.pObj), nullptr,
                                                         int(args.size()), args.data());
    return Keep(result);
  }
  std::string M(const char* text, const char* name, std::vector<RValue> args = {}) {
    return Text(Method(text, name, std::move(args)));
  }
};

TEST_F(JSStringTest, AStringObjectHasItsLengthAndPositions) {
  RValue s = New("abc");
  EXPECT_STREQ(s.pObj->m_class, "String");
  EXPECT_EQ(Get(s.pObj, "length").val, 3.0);
  EXPECT_EQ(Text(Get(s.pObj, "1")), "b");
  RValue own;
  // The flags are compared whole: a position is enumerable and carries no other attribute bit.
  JS_GetOwnProperty(s.pObj, &own, "1");
  EXPECT_EQ(own.flags, PROPERTY_ENUMERABLE);
  // Only the canonical decimal form names a position, so "01" is a different property although it
  // would parse as 1.
  JS_GetOwnProperty(s.pObj, &own, "01");
  EXPECT_EQ(own.Kind(), uint32_t(VALUE_UNSET));
  JS_GetOwnProperty(s.pObj, &own, "-1");
  EXPECT_EQ(own.Kind(), uint32_t(VALUE_UNSET));
  EXPECT_EQ(Get(s.pObj, "3").Kind(), uint32_t(VALUE_UNDEFINED));
  const std::vector<std::string> names = ForIn(s);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Get(New("\xF0\x9F\x98\x80").pObj, "length").val, 2.0);  // U+1F600
}

TEST_F(JSStringTest, CharactersAndCodeUnits) {
  EXPECT_EQ(M("abc", "charAt", {Real(5)}), "");
  EXPECT_EQ(M("abc", "charAt", {Real(1)}), "b");
  EXPECT_EQ(Method("abc", "charCodeAt", {Real(5)}).val, 0.0);
  EXPECT_EQ(Method("\xF0\x9F\x98\x80", "charCodeAt", {Real(0)}).val, double(0xD83D));
  EXPECT_EQ(Method("\xF0\x9F\x98\x80", "charCodeAt", {Real(1)}).val, double(0xDE00));
  RValue r;
  RValue_SetUndefined(&r);
  // The zero unit ends the text that is read back, so the B after it does not show.
  RValue units[3] = {Real(0x41), Real(0), Real(0x42)};
  JS_String_FromCharCode(&r, nullptr, nullptr, 3, units);
  EXPECT_EQ(Text(Keep(r)), "A");
  // The pair joins to one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in
  // UTF-8.
  RValue pair[2] = {Real(0xD83D), Real(0xDE00)};
  RValue_SetUndefined(&r);
  JS_String_FromCharCode(&r, nullptr, nullptr, 2, pair);
  EXPECT_EQ(Text(Keep(r)), "\xF0\x9F\x98\x80");
  RValue del = Real(0x7F);
  RValue_SetUndefined(&r);
  JS_String_FromCharCode(&r, nullptr, nullptr, 1, &del);
  EXPECT_EQ(Text(Keep(r)), "\x7F");
}

TEST_F(JSStringTest, SearchingAndSlicing) {
  // The start of 10 is clamped to the length, 3, and the empty text matches there.
  EXPECT_EQ(Method("abc", "indexOf", {S(""), Real(10)}).val, 3.0);
  EXPECT_EQ(Method("abcabc", "indexOf", {S("c"), Real(3)}).val, 5.0);
  EXPECT_EQ(Method("abc", "indexOf", {S("x")}).val, -1.0);
  // NaN acts as position 0 here, so only the first a can match; without a position the search
  // starts at the end.
  EXPECT_EQ(Method("aXa", "lastIndexOf", {S("a"), Real(NAN)}).val, 0.0);
  EXPECT_EQ(Method("aXa", "lastIndexOf", {S("a")}).val, 2.0);
  // Code unit order decides, not the alphabet: B is 0x42 and a is 0x61.
  EXPECT_EQ(Method("B", "localeCompare", {S("a")}).val, -1.0);
  EXPECT_EQ(M("abcdef", "slice", {Real(-2)}), "ef");
  // A negative end counts from the length: 6 - 1 = 5, giving units 1 to 4.
  EXPECT_EQ(M("abcdef", "slice", {Real(1), Real(-1)}), "bcde");
  EXPECT_EQ(M("abcdef", "substring", {Real(4), Real(1)}), "bcd");
  EXPECT_EQ(M("ab", "concat", {S("c"), Real(1)}), "abc1");
}

TEST_F(JSStringTest, CaseAndTrim) {
  EXPECT_EQ(M("\xC3\x9F", "toUpperCase"), "\xC3\x9F");  // the sharp s keeps its form
  EXPECT_EQ(M("\xC4\xB0", "toLowerCase"), "i");         // U+0130
  EXPECT_EQ(M("Hello \xC3\xA9", "toUpperCase"), "HELLO \xC3\x89");
  EXPECT_EQ(M("\xE1\xBE\xB3", "toUpperCase"), "\xE1\xBE\xBC");  // U+1FB3 to U+1FBC
  // The trailing no-break space goes, but the vertical tab does not count as space and stops
  // trimming at the front.
  EXPECT_EQ(M("\v x\xC2\xA0", "trim"), "\v x");
  EXPECT_EQ(M(" \t\n ", "trim"), "");
}

TEST_F(JSStringTest, ToStringNeedsAStringObject) {
  EXPECT_EQ(M("abc", "toString"), "abc");
  TestFrame f;
  f.Try(8, -1);
  g_VMCurrentFrame = &f.frame;
  JS_ResetExceptionState();
  RValue method = Get(g_JSStringPrototype, "toString");
  RValue result;
  RValue_SetUndefined(&result);
  // The prototype itself is passed as self; it is not accepted as a String object, so the call
  // must throw.
  static_cast<CScriptRef*>(method.pObj)->m_callBuiltin(&result, reinterpret_cast<CInstance*>(g_JSStringPrototype),
                                                       nullptr, 0, nullptr);
  // The frame is a local, so the global pointer is cleared before the ASSERT below can leave the
  // test.
  g_VMCurrentFrame = nullptr;
  ASSERT_EQ(g_JSPendingException.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "message")), "NoMessage");
  EXPECT_EQ(Get(g_GlobalObject, "String").pObj, Get(g_JSStringPrototype, "constructor").pObj);
}

}  // namespace
