// Text from outside (job files, file names, event-log lines) shown to the
// user: never a raw control byte on the terminal.
#pragma once
#include <cstddef>
#include <string>

namespace nandprog {

// The length of the well-formed UTF-8 sequence of two or more bytes at s[i]
// (shortest form, no surrogates, at most U+10FFFF), or 0.
size_t Utf8Length(const std::string& s, size_t i);

// The text with every control byte (0x00-0x1F, 0x7F), C1 control and byte
// that is not part of well-formed UTF-8 written as \xNN.
std::string Printable(const std::string& s);

}  // namespace nandprog
