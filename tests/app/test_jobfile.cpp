/*
 * Feeds job-file text to the parser and reads the result back through params and Find, or through
 * the error text when parsing fails. A parameter holds either a number or a text, plus the line it
 * came from, counted from 1. Parse is tried on strings in memory, Load on paths that cannot be
 * read as a job file. Every JobFile starts out empty, so nothing carries over from one case to the
 * next.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/JobFile.h"

using nandprog::JobFile;

TEST(JobFile, ParsesNumbersTextsCommentsAndExactNames) {
    JobFile j;
    std::string err;
    ASSERT_TRUE(
        j.Parse("# a job\n"
                "\n"
                "Bad block handling type = 1\n"
                "  BB: max allowed=0x28   # forty\n"
                "extra ID: 1th ID value = 0XfFfF\n"
                "Name = \"a \\\"quoted\\\" # text\\\\\"  # comment\n"
                "Empty = \"\"\n"
                "Max = 4294967295\r\n"
                "Last = 7",
                &err))
        << err;
    ASSERT_EQ(j.params.size(), 7u);
    const auto* p = j.Find("Bad block handling type");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->is_text);
    EXPECT_EQ(p->value, 1u);
    EXPECT_EQ(p->line, 3);
    ASSERT_TRUE(j.Find("BB: max allowed"));
    EXPECT_EQ(j.Find("BB: max allowed")->value, 40u);
    EXPECT_EQ(j.Find("extra ID: 1th ID value")->value, 0xFFFFu);
    ASSERT_TRUE(j.Find("Name"));
    EXPECT_TRUE(j.Find("Name")->is_text);
    // Inside quotes a # is plain text and \" does not close the value. The doubled backslash
    // becomes one, so the quote after it is the real end, and the comment that follows is dropped.
    EXPECT_EQ(j.Find("Name")->text, "a \"quoted\" # text\\");
    EXPECT_EQ(j.Find("Empty")->text, "");
    // The largest value that fits 32 bits; the carriage return before the newline must not count
    // as part of the number.
    EXPECT_EQ(j.Find("Max")->value, 0xFFFFFFFFu);
    EXPECT_EQ(j.Find("Last")->value, 7u);
    EXPECT_EQ(j.Find("Last")->line, 9);
    EXPECT_EQ(j.Find("last"), nullptr);  // names are exact
}

TEST(JobFile, QuotedNamesMayHoldHashAndEquals) {
    JobFile j;
    std::string err;
    ASSERT_TRUE(
        j.Parse("\"# of Allowable Bad Blocks in Boot Area\" = 5\n"
                "  \"Internal ECC Starting Block #\"=0xFFFFFFFF   # none\n"
                "\"a=b \\\"c\\\"\" = \"t\"\n"
                "\" padded \" = 1\n",
                &err))
        << err;
    ASSERT_EQ(j.params.size(), 4u);
    ASSERT_TRUE(j.Find("# of Allowable Bad Blocks in Boot Area"));
    EXPECT_EQ(j.Find("# of Allowable Bad Blocks in Boot Area")->value, 5u);
    ASSERT_TRUE(j.Find("Internal ECC Starting Block #"));
    EXPECT_EQ(j.Find("Internal ECC Starting Block #")->value, 0xFFFFFFFFu);
    // Within a quoted name an = does not start the value, and \" stands for a plain quote, so the
    // lookup uses the unescaped form.
    ASSERT_TRUE(j.Find("a=b \"c\""));
    EXPECT_EQ(j.Find("a=b \"c\"")->text, "t");
    ASSERT_TRUE(j.Find(" padded "));  // kept exactly as quoted
}

TEST(JobFile, RejectsBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* want;  // start of the message
        // clang-format off
    } cases[] = {
        {"a = 1\nno equals sign\n", "line 2: expected 'name = value'"},
        {"# c\n = 5\n", "line 2: missing parameter name"},
        {"a = 1\n\nb =   # nothing\n", "line 3: missing value"},
        {"a = 12x\n", "line 1: value \"12x\""},
        {"a = 0x\n", "line 1: value \"0x\""},
        {"a = 4294967296\n", "line 1: value \"4294967296\""},
        {"a = 0x100000000\n", "line 1: value \"0x100000000\""},
        {"a = -1\n", "line 1: negative value"},
        {"x=1\ny=2\nz = \"open\n", "line 3: unterminated text"},
        {"a = \"t\" junk\n", "line 1: unexpected \"junk\""},
        {"a = 1 2\n", "line 1: value \"1 2\""},
        {"a = 1\nb = 2\na = 3\n", "line 3: \"a\" given twice (first on line 1)"},
        {"Blocks # = 1\n", "line 1: '#' in the parameter name \"Blocks #\" (write a name holding '#' in double"},
        {"\"# open = 1\n", "line 1: unterminated parameter name"},
        {"\"n\" x = 1\n", "line 1: expected '=' after the parameter name \"n\""},
        {"\"n\"\n", "line 1: expected '=' after the parameter name \"n\""},
        {"\"\" = 1\n", "line 1: missing parameter name"},
        {"\"# n\" = -1\n", "line 1: negative value \"-1\" for \"# n\""},
        {"\"# n\" = 1\n\"# n\" = 2\n", "line 2: \"# n\" given twice"},
        {"\xEF\xBB\xBF" "a = 1\n", "line 1: the file starts with a UTF-8 byte-order mark (EF BB BF)"},
        // The file's bytes are echoed without their control bytes.
        {"ok = 1\na\x1B[2J\x07\n", "line 2: expected 'name = value': no '=' in \"a\\x1B[2J\\x07\""},
    };
    // clang-format on
    for (const Case& c : cases) {
        JobFile j;
        std::string err;
        EXPECT_FALSE(j.Parse(c.text, &err)) << c.text;
        // rfind with position 0 matches only at the start, so the message may go on after the
        // wanted text.
        EXPECT_EQ(err.rfind(c.want, 0), 0u) << "got: " << err;
        // A failure leaves no parameters, even when earlier lines were good: the third-line
        // duplicate of "a" comes after two valid entries.
        EXPECT_TRUE(j.params.empty());
    }
}

TEST(JobFile, LoadNamesTheFile) {
    JobFile j;
    std::string err;
    EXPECT_FALSE(j.Load("/nonexistent/job.txt", &err));
    EXPECT_NE(err.find("/nonexistent/job.txt"), std::string::npos);
    // This path exists but is a directory, which gets its own message. Comparing the whole string
    // also shows that the earlier error was replaced, not extended.
    EXPECT_FALSE(j.Load("/tmp", &err));
    EXPECT_EQ(err, "job file /tmp is a directory");
}

// A long job file parses in time proportional to its length.
TEST(JobFile, ALongFileParsesQuickly) {
    std::string text;
    // All names differ, so the duplicate check never ends the parse early. Comparing each name
    // with all earlier ones would take about five billion comparisons.
    for (int i = 0; i < 100000; ++i) text += "Parameter " + std::to_string(i) + " = " + std::to_string(i) + "\n";
    JobFile j;
    std::string err;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(j.Parse(text, &err)) << err;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(j.params.size(), 100000u);
    EXPECT_EQ(j.params.back().line, 100000);
    EXPECT_LT(s, 10.0);
}
