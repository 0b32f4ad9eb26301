#include "app/JobFile.h"

#include "app/Options.h"
#include "app/Text.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace nandprog {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Parses an unsigned number that must fit in 32 bits; the whole text must be
// the number (decimal or 0x hex, as on the command line).
bool ParseNumber(const std::string& s, uint32_t* out) {
    uint64_t v = 0;
    if (!ParseUnsigned(s, 0xFFFFFFFFull, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Reads a double-quoted text starting at s[*i] (the opening quote): \" and
// \\ stand for a quote and a backslash. Leaves *i after the closing quote;
// false when the text is not closed on the line.
bool ParseQuoted(const std::string& s, size_t* i, std::string* out) {
    for (++*i; *i < s.size(); ++*i) {
        char c = s[*i];
        if (c == '\\' && *i + 1 < s.size() && (s[*i + 1] == '"' || s[*i + 1] == '\\')) {
            *out += s[++*i];
        } else if (c == '"') {
            ++*i;
            return true;
        } else {
            *out += c;
        }
    }
    return false;
}

}  // namespace

bool JobFile::Parse(const std::string& content, std::string* error) {
    params.clear();
    std::vector<JobParam> out;
    int lineno = 0;
    size_t pos = 0;
    // The job file's own bytes in a message are shown without control bytes.
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineno) + ": " + Printable(what);
        return false;
    };
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        lineno = 1;
        return fail("the file starts with a UTF-8 byte-order mark (EF BB BF): save it without one");
    }
    std::unordered_map<std::string, int> first_line;  // of each name given
    while (pos <= content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        std::string line = content.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineno;
        if (line.find('\0') != std::string::npos) return fail("NUL byte in the line");

        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') {
            if (nl == content.size()) break;
            continue;
        }
        JobParam p;
        p.line = lineno;
        size_t eq;
        if (t[0] == '"') {
            // A quoted name: may hold '#' and '=', kept exactly as quoted.
            size_t i = line.find('"');
            if (!ParseQuoted(line, &i, &p.name)) return fail("unterminated parameter name " + t);
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i == line.size() || line[i] != '=')
                return fail("expected '=' after the parameter name \"" + p.name + "\"");
            if (p.name.empty()) return fail("missing parameter name before '='");
            eq = i;
        } else {
            eq = line.find('=');
            if (eq == std::string::npos) return fail("expected 'name = value': no '=' in \"" + t + "\"");
            p.name = Trim(line.substr(0, eq));
            if (p.name.empty()) return fail("missing parameter name before '='");
            if (p.name.find('#') != std::string::npos)
                return fail("'#' in the parameter name \"" + p.name + "\" (write a name holding '#' in double quotes)");
        }
        std::string rest = line.substr(eq + 1);
        size_t i = 0;
        while (i < rest.size() && IsBlank(rest[i])) ++i;
        if (i == rest.size() || rest[i] == '#') return fail("missing value for \"" + p.name + "\"");
        std::string tail;
        if (rest[i] == '"') {
            p.is_text = true;
            if (!ParseQuoted(rest, &i, &p.text)) return fail("unterminated text for \"" + p.name + "\"");
            tail = rest.substr(i);
        } else {
            size_t hash = rest.find('#', i);
            std::string v = Trim(rest.substr(i, hash == std::string::npos ? std::string::npos : hash - i));
            if (v.size() > 1 && v[0] == '-') return fail("negative value \"" + v + "\" for \"" + p.name + "\"");
            if (!ParseNumber(v, &p.value))
                return fail("value \"" + v + "\" for \"" + p.name +
                            "\" is not a 32-bit decimal or 0x hex number, nor a double-quoted text");
            tail = hash == std::string::npos ? std::string() : rest.substr(hash);
        }
        std::string tt = Trim(tail);
        if (!tt.empty() && tt[0] != '#') return fail("unexpected \"" + tt + "\" after the value of \"" + p.name + "\"");
        const auto seen = first_line.emplace(p.name, p.line);
        if (!seen.second)
            return fail("\"" + p.name + "\" given twice (first on line " + std::to_string(seen.first->second) + ")");
        out.push_back(std::move(p));
        if (nl == content.size()) break;
    }
    params = std::move(out);
    return true;
}

bool JobFile::Load(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "job file " + path + " is a directory";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = "cannot open job file " + path;
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    if (!Parse(ss.str(), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

const JobParam* JobFile::Find(const std::string& name) const {
    for (const JobParam& p : params)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace nandprog
