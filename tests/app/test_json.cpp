#include <gtest/gtest.h>

#include "app/Json.h"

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
