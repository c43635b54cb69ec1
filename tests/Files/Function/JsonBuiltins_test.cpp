// json_encode and json_decode: the text form, the values of each kind, the
// wrapping of texts that are no JSON object, 64-bit integers, nesting.
#include <cmath>
#include <string>

#include "DsBuiltinTest.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_Json.h"

namespace {

class JsonBuiltins : public DsBuiltinTest {
 protected:
  // The JSON text of a map holding one value under "k".
  std::string EncodeOne(const Value& value) {
    const Value m = Call("ds_map_create");
    Call("ds_map_add", {m, S("k"), value});
    return Encode(m);
  }
  std::string Encode(const Value& map) { return Text(Call("json_encode", {map})); }
  // The value under the key of a decoded map (by reference into the map).
  static const RValue* Member(double map, const char* key) {
    CDS_Map* m = DS_Map(static_cast<int32_t>(map));
    const DsMapEntry* e = m ? m->FindText(key) : nullptr;
    return e ? &e->value : nullptr;
  }
};

TEST_F(JsonBuiltins, EachKindHasItsText) {
  const struct {
    Value value;
    const char* text;
  } cases[] = {
      {N(1), "{ \"k\": 1.000000 }"},
      {N(-0.5), "{ \"k\": -0.500000 }"},
      {S("a/b\"c\\\t\n"), "{ \"k\": \"a\\/b\\\"c\\\\\\t\\n\" }"},
      {Value::Int32(7), "{ \"k\": 7 }"},
      {Value::Bool(true), "{ \"k\": true }"},
      {Value(), "{ \"k\": null }"},
      {Value::Int64(2147483646), "{ \"k\": 2147483646 }"},
      {Value::Int64(2147483647), "{ \"k\": 2147483647.000000 }"},
      {Value::Int64(-2147483648LL), "{ \"k\": -2147483648.000000 }"},
      {Value::Int64(1LL << 53), "{ \"k\": 9007199254740992.000000 }"},
      {Value::Int64((1LL << 53) + 1), "{ \"k\": \"@i64@20000000000001$i64$\" }"},
      {Value::Int64(-((1LL << 53) + 1)), "{ \"k\": \"@i64@ffdfffffffffffff$i64$\" }"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeOne(c.value), c.text);
  EXPECT_EQ(Encode(Call("ds_map_create")), "{ }");
  // A key that is no string is named by its text form.
  const Value m = Call("ds_map_create");
  Call("ds_map_add", {m, N(2), S("x")});
  EXPECT_EQ(Encode(m), "{ \"2\": \"x\" }");
  EXPECT_EQ(Encode(N(99)), "");  // no such map
}

TEST_F(JsonBuiltins, NumbersOfEveryMagnitudeComeBackWhole) {
  // A number whose "%lf" text is longer than json-c's own buffer must not be cut.
  for (double d : {1e300, -1.7976931348623157e308, 123456789012345678.0, 0.25}) {
    const std::string text = EncodeOne(N(d));
    const double map = CallNum("json_decode", {Value(text.c_str())});
    const RValue* v = Member(map, "k");
    ASSERT_NE(v, nullptr) << text;
    EXPECT_EQ(v->val, d) << text;
  }
}

TEST_F(JsonBuiltins, TextsThatAreNoObjectAreWrapped) {
  const double hello = CallNum("json_decode", {S("hello")});
  EXPECT_EQ(TextOf(Member(hello, "default")), "hello");
  const double five = CallNum("json_decode", {N(5)});
  EXPECT_EQ(TextOf(Member(five, "default")), "5.00");
  const double broken = CallNum("json_decode", {S("{ a: ")});  // parses only as a string
  EXPECT_EQ(TextOf(Member(broken, "default")), "{ a: ");
  // Quotes break the wrapped string too: neither form parses.
  EXPECT_EQ(CallNum("json_decode", {S("{ \"a\": ")}), -1.0);

  const double array = CallNum("json_decode", {S("  [1, [2], {\"x\": 3}, null] ")});
  const RValue* list = Member(array, "default");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->kind, VALUE_REAL | DS_MARK_LIST);
  const Value l = N(list->val);
  EXPECT_EQ(CallNum("ds_list_size", {l}), 4.0);
  EXPECT_EQ(CallNum("ds_list_is_list", {l, N(1)}), 1.0);
  EXPECT_EQ(CallNum("ds_list_is_map", {l, N(2)}), 1.0);
  EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {l, N(3)})));

  // A byte-order mark is dropped; a null member is not added.
  const double bom = CallNum("json_decode", {S("\xEF\xBB\xBF{\"a\": 1, \"b\": null}")});
  ASSERT_NE(Member(bom, "a"), nullptr);
  EXPECT_EQ(Member(bom, "a")->val, 1.0);
  EXPECT_EQ(Member(bom, "b"), nullptr);
}

TEST_F(JsonBuiltins, SixtyFourBitIntegersRoundTrip) {
  for (int64_t v : {int64_t((1LL << 53) + 1), INT64_MAX, INT64_MIN + 1, int64_t(-3)}) {
    const double map = CallNum("json_decode", {Value(EncodeOne(Value::Int64(v)).c_str())});
    const RValue* got = Member(map, "k");
    ASSERT_NE(got, nullptr);
    if (got->Kind() == VALUE_INT64) {
      EXPECT_EQ(got->v64, v);
    } else {  // small enough for a JSON number
      EXPECT_EQ(got->val, static_cast<double>(v));
    }
  }
  const double integer = CallNum("json_decode", {S("{\"n\": 3000000000, \"m\": 12}")});
  EXPECT_EQ(Member(integer, "n")->val, 3e9);  // beyond 32 bits: the nearest real, never cut
  EXPECT_EQ(Member(integer, "m")->kind, static_cast<uint32_t>(VALUE_REAL));
}

TEST_F(JsonBuiltins, NestedListsAndMapsRoundTrip) {
  const std::string text =
      "{ \"list\": [ 1.000000, \"two\", [ 3.000000, [ ] ], { \"inner\": { \"deep\": true } } ], \"map\": { } }";
  const double first = CallNum("json_decode", {Value(text.c_str())});
  const std::string again = Encode(N(first));
  const double second = CallNum("json_decode", {Value(again.c_str())});
  EXPECT_EQ(Encode(N(second)), again);
  EXPECT_NE(again.find("\"inner\": { \"deep\": 1.000000 }"), std::string::npos) << again;  // booleans read as reals
  // Every nested container is the pool's: destroying the top map frees them all.
  Call("ds_map_destroy", {N(first)});
  Call("ds_map_destroy", {N(second)});
  EXPECT_EQ(DS_CountMaps(), 0);
  EXPECT_EQ(DS_CountLists(), 0);
}

TEST_F(JsonBuiltins, NestingIsBoundedBothWays) {
  // Reading: past the parser's depth the text does not parse.
  std::string deep(10000, '[');
  deep += std::string(10000, ']');
  EXPECT_EQ(CallNum("json_decode", {Value(deep.c_str())}), -1.0);
  EXPECT_EQ(Json_DecodeIntoMap(("{\"a\":" + deep + "}").c_str(), -1), -1);
  const std::string nested32 = std::string(JSON_MAX_PARSE_DEPTH - 1, '[') + std::string(JSON_MAX_PARSE_DEPTH - 1, ']');
  EXPECT_GE(CallNum("json_decode", {Value(nested32.c_str())}), 0.0);

  // Writing: a map that holds itself, and a chain longer than the limit.
  const Value self = Call("ds_map_create");
  Call("ds_map_add_map", {self, S("self"), self});
  EXPECT_EQ(Encode(self), "{ \"self\": null }");
  Value chain = Call("ds_list_create");
  const Value top = chain;
  for (int i = 0; i < JSON_MAX_WRITE_DEPTH + 10; i++) {
    const Value next = Call("ds_list_create");
    DsList_AddInt64(static_cast<int32_t>(chain.v.val), 0);
    RValue* last = DS_List(static_cast<int32_t>(chain.v.val))->GetItem(0);
    RValue_SetReal(last, next.v.val);
    last->kind |= DS_MARK_LIST;
    RValue_SetReal(&chain.v, next.v.val);
  }
  const Value m = Call("ds_map_create");
  Call("ds_map_add_list", {m, S("chain"), top});
  const std::string text = Encode(m);
  EXPECT_NE(text.find("[ null ]"), std::string::npos);
}

TEST_F(JsonBuiltins, DecodingIntoAnExistingMapAddsItsMembers) {
  const Value m = Call("ds_map_create");
  Call("ds_map_add", {m, S("a"), N(1)});
  EXPECT_EQ(Json_DecodeIntoMap("{\"a\": 5, \"b\": [1]}", 0), -1);
  EXPECT_EQ(Member(0, "a")->val, 1.0);  // kept
  EXPECT_EQ(Member(0, "b")->kind, VALUE_REAL | DS_MARK_LIST);
  EXPECT_EQ(Json_DecodeIntoMap("[1, 2]", -1), -1);  // no object
  EXPECT_EQ(Json_DecodeIntoMap("{", -1), -1);
}

}  // namespace
