// The job file: the job's parameters, one "name = value" per line.
//
// A value is a decimal number, a 0x hex number (both at most 32 bits) or a
// double-quoted text (read by the system with SFStringGet; \" and \\ inside
// the quotes stand for a quote and a backslash). '#' starts a comment outside
// a text. Names are kept exactly as written between the line start and the
// '=' (leading and trailing blanks dropped): the system asks for parameters by
// their exact names, blanks and colons included. A name holding '#' or '='
// is written in double quotes, with the same escapes as a text:
//     "# of Allowable Bad Blocks in Boot Area" = 5
// Negative numbers are refused: "none" is written 0xFFFFFFFF.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nandprog {

struct JobParam {
    std::string name;
    bool is_text = false;
    uint32_t value = 0;  // numbers
    std::string text;    // texts
    int line = 0;        // line in the job file, from 1
};

struct JobFile {
    std::vector<JobParam> params;

    // Parses the whole file content. On failure answers false and sets
    // *error to "line N: what is wrong"; *this is left empty.
    bool Parse(const std::string& content, std::string* error);
    // Reads and parses a file; on failure *error names the file.
    bool Load(const std::string& path, std::string* error);

    const JobParam* Find(const std::string& name) const;
};

}  // namespace nandprog
