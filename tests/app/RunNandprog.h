// nandprog run in-process, for the command's tests: its exit status, and
// what it printed on stdout and stderr.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/Nandprog.h"

inline int Nandprog(std::vector<std::string> args, std::string* out, std::string* err) {
    std::ostringstream o, e;
    const int rc = nandprog::Main(args, o, e);
    *out = o.str();
    *err = e.str();
    return rc;
}

// The same with stdout and stderr together.
inline int Nandprog(std::vector<std::string> args, std::string* out) {
    std::string err;
    const int rc = Nandprog(std::move(args), out, &err);
    *out += err;
    return rc;
}

// A whole file's bytes ("" when it cannot be read).
inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
