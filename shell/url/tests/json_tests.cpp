// The JSON operations of shell/json.hpp: the two
// encodings and the reader of page-command arguments.
#include "shell/json.hpp"

#include <gtest/gtest.h>

namespace shell::test {
namespace {

TEST(json_quote_string, escapes_quote_backslash_and_controls) {
    EXPECT_EQ(json_quote_string(""), "\"\"");
    EXPECT_EQ(json_quote_string("delivery"), "\"delivery\"");
    EXPECT_EQ(json_quote_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_quote_string("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\"");
    EXPECT_EQ(json_quote_string(std::string_view("\x00\x01\x0b\x0e\x1f", 5)), "\"\\u0000\\u0001\\u000b\\u000e\\u001f\"");
    EXPECT_EQ(json_quote_string("\x1a\x1b"), "\"\\u001a\\u001b\"");  // lower-case hex digits
}

TEST(json_quote_string, leaves_everything_else_unchanged) {
    EXPECT_EQ(json_quote_string(" /'<>&\x7f"), "\" /'<>&\x7f\"");
    EXPECT_EQ(json_quote_string("b\xC3\xBC" "cher \xE2\x80\xA8 \xF0\x9F\x92\xA9"),
              "\"b\xC3\xBC" "cher \xE2\x80\xA8 \xF0\x9F\x92\xA9\"");
    EXPECT_EQ(json_quote_string("</script>"), "\"</script>\"");
}

TEST(json_quote_string, agrees_with_the_compact_writer_on_strings) {
    // Compact JSON writes its strings as JSON string literals:
    // for every byte sequence that is UTF-8 both encodings agree.
    for (int c = 0; c < 0x80; ++c) {
        std::string text = "a" + std::string(1, static_cast<char>(c)) + "\xC3\xA9";
        EXPECT_EQ(json_value_text(Json(text)), json_quote_string(text)) << "byte " << c;
    }
}

TEST(json_value_text, is_compact_with_members_in_key_order) {
    Json value = Json::parse(R"({"z": 1, "a": [true, null, 2.5, "x"], "é": {"b": 1, "B": 2}, "": -3})");
    EXPECT_EQ(json_value_text(value), R"({"":-3,"a":[true,null,2.5,"x"],"z":1,"é":{"B":2,"b":1}})");
    EXPECT_EQ(json_value_text(Json::object()), "{}");
    EXPECT_EQ(json_value_text(Json::array()), "[]");
    EXPECT_EQ(json_value_text(Json("line\nbreak")), "\"line\\nbreak\"");
}

TEST(json_value_text, orders_keys_by_code_point) {
    // U+00E9 (C3 A9) < U+FF21 (EF BC A1) < U+1F600 (F0 9F 98 80): byte order
    // of UTF-8 is code-point order.
    Json value = Json::object();
    value["\xF0\x9F\x98\x80"] = 3;
    value["\xEF\xBC\xA1"] = 2;
    value["\xC3\xA9"] = 1;
    value["~"] = 0;
    EXPECT_EQ(json_value_text(value), "{\"~\":0,\"\xC3\xA9\":1,\"\xEF\xBC\xA1\":2,\"\xF0\x9F\x98\x80\":3}");
}

TEST(json_value_text, replaces_invalid_utf8_instead_of_throwing) {
    Json value = Json::object();
    value["user"] = std::string("a\xFF" "b");
    EXPECT_EQ(json_value_text(value), "{\"user\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(json_parse, reads_json_texts) {
    auto value = json_parse(R"({"token":"t","user":{"id":7,"name":"Ann"},"csrf":"c"})");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->is_object());
    EXPECT_EQ((*value)["user"]["id"], 7);
    EXPECT_TRUE(json_parse("[1,2]").has_value());
    EXPECT_TRUE(json_parse(" \"s\" ").has_value());
}

TEST(json_parse, reports_an_error_for_text_that_is_not_json) {
    const char* bad[] = {"", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}", "1 2", "\"\xFF\"", "{\"a\":1}x", "\"\\ud800\""};
    for (const char* text : bad) {
        auto value = json_parse(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error().text.rfind("invalid JSON: ", 0), 0u) << value.error().text;
    }
}

TEST(json_parse, refuses_deep_nesting) {
    std::string deep(100000, '[');
    auto value = json_parse(deep + std::string(100000, ']'));
    ASSERT_FALSE(value.has_value());
    EXPECT_NE(value.error().text.find("nested deeper"), std::string::npos);
    std::string fine = std::string(500, '[') + std::string(500, ']');
    ASSERT_TRUE(json_parse(fine).has_value());
    EXPECT_EQ(json_value_text(*json_parse(fine)), fine);
    // Brackets inside strings do not count.
    std::string in_string = "\"" + std::string(1000, '[') + "\"";
    EXPECT_TRUE(json_parse(in_string).has_value());
}

}  // namespace
}  // namespace shell::test
