/*
 * Checks the flat JSON writer and parser against each other and against fixed texts. Records keep
 * their members in the order they were added or read, so comparing two records also compares
 * order. The parser takes exactly one object, skips members it cannot hold flat, and answers
 * anything malformed or too deeply nested with no value.
 */
#include "platform/store/flat_json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace lifespan {
namespace {

TEST(FlatJson, WritesCompactJsonInDeclaredOrder) {
  struct Case {
    FlatRecord record;
    std::string json;
  };
  // A whole double is written as 2.0, so that it reads back as a double and not an integer. Each
  // invalid UTF-8 byte becomes one replacement character, and NaN and infinity, which JSON cannot
  // express, become null.
  const Case cases[] = {
      {FlatRecord{}.add("ShopCategoryItem", 3).add("SavedItemID", "ColorKey"),
       R"({"ShopCategoryItem":3,"SavedItemID":"ColorKey"})"},
      {FlatRecord{}, "{}"},
      {FlatRecord{}.add("z", true).add("a", false).add("m", std::numeric_limits<std::int64_t>::min()),
       R"({"z":true,"a":false,"m":-9223372036854775808})"},
      {FlatRecord{}.add("half", 0.5).add("whole", 2.0), R"({"half":0.5,"whole":2.0})"},
      {FlatRecord{}.add("q\"uote", "back\\slash\nnew\x01line\t\xc3\xa9"),
       R"({"q\"uote":"back\\slash\nnew\u0001line\t)"
       "\xc3\xa9"
       R"("})"},
      {FlatRecord{}.add("bad", "\xff\xfe"), "{\"bad\":\"\xef\xbf\xbd\xef\xbf\xbd\"}"},
      {FlatRecord{}.add("nan", std::nan("")).add("inf", HUGE_VAL), R"({"nan":null,"inf":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(toCompactJson(c.record), c.json);
}

TEST(FlatJson, RoundTripsEveryValueKind) {
  FlatRecord record;
  // The values are ones that a careless conversion loses: the largest 64-bit integer does not fit
  // a double exactly, 0.1 needs enough digits, and 5e-324 is the smallest positive double.
  record.add("i", std::int64_t{-42})
      .add("big", std::numeric_limits<std::int64_t>::max())
      .add("d", 0.1)
      .add("tiny", 5e-324)
      .add("b", true)
      .add("s", std::string("tab\there \"quoted\" \xe2\x82\xac"))
      .add("empty", "");
  EXPECT_EQ(parseFlatRecord(toCompactJson(record)), record);
}

TEST(FlatJson, ParsesObjectsKeepingTextOrder) {
  auto r = parseFlatRecord(" {\n \"zeta\" : 1 , \"alpha\":\"x\",\"f\":1.5e2,\"t\":true} ");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, FlatRecord{}.add("zeta", 1).add("alpha", "x").add("f", 150.0).add("t", true));

  // Structured and null members are skipped; their neighbours survive.
  r = parseFlatRecord(R"({"a":[1,[2]],"n":null,"b":2,"o":{"x":{"y":3}},"c":"\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, FlatRecord{}.add("b", 2).add("c", "\xc3\xa9\xf0\x9f\x98\x80"));

  // Both k members are kept and a lookup returns the first. The last number is 2^64 - 1, too large
  // for a signed 64-bit integer, so it becomes a double.
  r = parseFlatRecord(R"({"k":1,"k":2,"u":18446744073709551615})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->members.size(), 3u);
  EXPECT_EQ(r->getInt("k", 0), 1);
  EXPECT_EQ(r->members[1].value, FlatValue(std::int64_t{2}));
  EXPECT_EQ(r->members[2].value, FlatValue(18446744073709551615.0));

  EXPECT_EQ(parseFlatRecord("{}"), FlatRecord{});
}

TEST(FlatJson, RefusesTextThatIsNotOneFlatObject) {
  // A parser that went one call deeper per bracket without a limit would run out of stack on
  // these.
  const std::string deep = std::string(100000, '[');
  const std::string deepInMember = "{\"a\":" + std::string(100000, '[');
  std::string deepObjects;
  for (int i = 0; i < 100000; ++i) deepObjects += "{\"a\":";
  std::string justOverCap = "{\"a\":";
  // 32 arrays inside the object make 33 levels, one more than the parser accepts.
  for (int i = 0; i < 32; ++i) justOverCap += "[";
  for (int i = 0; i < 32; ++i) justOverCap += "]";
  justOverCap += "}";

  // The text with a trailing NUL is built with its length, 8, since the 7 visible characters alone
  // would be valid.
  const std::string bad[] = {
      "", "   ", "null", "3", "\"text\"", "[]", "[{\"a\":1}]", "{", "{\"a\":}", "{\"a\":1,}", "{'a':1}",
      "{a:1}", "{\"a\":1} trailing", "{\"a\":1}{}", "{\"a\":01}", "{\"a\":1e400}", "{\"a\":\"\xff\"}",
      "{\"a\":\"\\ud800\"}", "{\"a\":\"raw\ncontrol\"}", "{\"a\":1 /* comment */}", std::string("{\"a\":1}\0", 8),
      deep, deepInMember, deepObjects, justOverCap,
  };
  for (const std::string& text : bad) EXPECT_EQ(parseFlatRecord(text), std::nullopt) << text.substr(0, 40);

  std::string atCap = "{\"a\":";
  // 31 arrays and the object make 32 levels, which still pass: the nested member is skipped and b
  // survives.
  for (int i = 0; i < 31; ++i) atCap += "[";
  for (int i = 0; i < 31; ++i) atCap += "]";
  atCap += ",\"b\":1}";
  EXPECT_EQ(parseFlatRecord(atCap), FlatRecord{}.add("b", 1));
}

TEST(FlatJson, LookupsFallBackOnMissingOrMistypedMembers) {
  FlatRecord r;
  // A double counts as an integer only when it is whole, so 3.0 gives 3 and 3.5 the fallback. 2^40
  // does not fit an int, and true is not taken for 1.
  r.add("int", 7).add("whole", 3.0).add("frac", 3.5).add("huge", std::int64_t{1} << 40).add("flag", true);
  r.add("str", "ColorKey");
  struct Case {
    const char* name;
    int expected;
  };
  for (const Case& c : {Case{"int", 7}, Case{"whole", 3}, Case{"frac", -1}, Case{"huge", -1}, Case{"flag", -1},
                        Case{"str", -1}, Case{"missing", -1}})
    EXPECT_EQ(r.getInt(c.name, -1), c.expected) << c.name;
  EXPECT_EQ(r.getString("str", "none"), "ColorKey");
  EXPECT_EQ(r.getString("int", "none"), "none");
  EXPECT_EQ(r.getString("missing", "none"), "none");
  EXPECT_EQ(r.find("missing"), nullptr);
}

}  // namespace
}  // namespace lifespan
