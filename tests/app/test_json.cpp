#include <gtest/gtest.h>

#include "app/Json.h"
#include "app/Text.h"

using nandprog::JsonWriter;

TEST(Json, NestingCommasAndEscapes) {
    JsonWriter w;
    w.BeginObject();
    w.String("s", "a\"b\\c\n\x01\xC3");
    w.Number("n", 4294967296ull);
    w.Hex("h", 0x3005, 8);
    w.BeginArray("a").Number(nullptr, 1).Bool(nullptr, false).Null(nullptr).EndArray();
    w.BeginArray("e").EndArray();
    w.BeginObject("o").Signed("m", -2).EndObject();
    w.EndObject();
    EXPECT_EQ(w.Text(),
              "{\n"
              "  \"s\": \"a\\\"b\\\\c\\n\\u0001\\u00C3\",\n"
              "  \"n\": 4294967296,\n"
              "  \"h\": \"0x00003005\",\n"
              "  \"a\": [\n"
              "    1,\n"
              "    false,\n"
              "    null\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"o\": {\n"
              "    \"m\": -2\n"
              "  }\n"
              "}\n");
}

// Well-formed UTF-8 goes into the report as it is; a byte that does not
// start one (a lone lead byte, an overlong form, a surrogate, past U+10FFFF)
// becomes the code point of that byte.
TEST(Json, Utf8PassesThroughOtherBytesAreEscaped) {
    struct Case {
        const char* in;
        const char* out;
        // clang-format off
    } cases[] = {
        {"chips/Gr\xC3\xBC\xC3\x9F" "e", "\"chips/Gr\xC3\xBC\xC3\x9F" "e\""},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"a\xC3", "\"a\\u00C3\""},
        {"\xC0\xAF", "\"\\u00C0\\u00AF\""},
        {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
        {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
        {"\xE2\x82", "\"\\u00E2\\u0082\""},
        {"\x7F", "\"\\u007F\""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(JsonWriter::Escape(c.in), c.out) << c.in;
}

// Outside text on the terminal: controls and bytes outside well-formed
// UTF-8 as \xNN, printable ASCII and UTF-8 letters as they are.
TEST(Text, PrintableEscapesControlsAndStrayBytes) {
    struct Case {
        const char* in;
        const char* out;
        // clang-format off
    } cases[] = {
        {"Verify Level", "Verify Level"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"a\x1B[2Jb", "a\\x1B[2Jb"},
        {"\x7F\x01\t", "\\x7F\\x01\\x09"},
        {"\xC2\x9B" "1m", "\\xC2\\x9B1m"},  // C1 control CSI
        {"\xEF\xBB\xBFname", "\xEF\xBB\xBFname"},
        {"\xFF\xC3", "\\xFF\\xC3"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(nandprog::Printable(c.in), c.out) << c.in;
}
