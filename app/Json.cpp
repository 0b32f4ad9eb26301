/*
 * Builds JSON text by appending to one string as the calls come in, so text already written is
 * never revisited. Two parallel stacks, m_first and m_isArray, hold one entry per open level: Item
 * reads them to place the comma, the indentation and the key before a value, and the Begin and End
 * methods push and pop them together. Calls must nest properly; the document is complete once the
 * outermost level is closed.
 */
#include "app/Json.h"

#include "app/Text.h"

#include <cstdint>
#include <cstdio>

namespace nandprog {

std::string JsonWriter::Escape(const std::string& s) {
    std::string o = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c >= 0x80) {
                // Well-formed UTF-8 (file names, texts) goes out as it is;
                // other bytes (event-log texts are bytes of unknown
                // encoding) as the code point of the byte, so that the
                // report stays valid JSON.
                if (const size_t n = Utf8Length(s, i)) {
                    o.append(s, i, n);
                    i += n - 1;
                    break;
                }
            }
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04X", c);
                o += buf;
            } else {
                o += static_cast<char>(c);
            }
        }
    }
    return o + "\"";
}

// Must run before the caller pushes a level of its own: the comma, indentation and key of a nested
// object belong to its parent.
void JsonWriter::Item(const char* key) {
    if (!m_first.empty()) {
        if (!m_first.back()) m_out += ",";
        m_first.back() = false;
        m_out += "\n";
        m_out.append(2 * m_first.size(), ' ');
    }
    // A key passed for an array element is dropped. Inside an object the caller must give one,
    // since a null key writes a bare value.
    if (key && !m_isArray.empty() && !m_isArray.back()) {
        m_out += Escape(key);
        m_out += ": ";
    }
}

JsonWriter& JsonWriter::BeginObject(const char* key) {
    Item(key);
    m_out += "{";
    m_first.push_back(true);
    m_isArray.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::BeginArray(const char* key) {
    Item(key);
    m_out += "[";
    m_first.push_back(true);
    m_isArray.push_back(true);
    return *this;
}

// Needs an open level. The pop comes before the indentation so that the brace lines up with its
// parent: with two levels open, it gets two spaces. An empty object closes on the same line as {}.
JsonWriter& JsonWriter::EndObject() {
    bool empty = m_first.back();
    m_first.pop_back();
    m_isArray.pop_back();
    if (!empty) {
        m_out += "\n";
        m_out.append(2 * m_first.size(), ' ');
    }
    m_out += "}";
    if (m_first.empty()) m_out += "\n";
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    bool empty = m_first.back();
    m_first.pop_back();
    m_isArray.pop_back();
    if (!empty) {
        m_out += "\n";
        m_out.append(2 * m_first.size(), ' ');
    }
    m_out += "]";
    return *this;
}

JsonWriter& JsonWriter::String(const char* key, const std::string& v) {
    Item(key);
    m_out += Escape(v);
    return *this;
}

JsonWriter& JsonWriter::Number(const char* key, uint64_t v) {
    Item(key);
    m_out += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::Signed(const char* key, int64_t v) {
    Item(key);
    m_out += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::Double(const char* key, double v) {
    Item(key);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    m_out += buf;
    return *this;
}

JsonWriter& JsonWriter::Bool(const char* key, bool v) {
    Item(key);
    m_out += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null(const char* key) {
    Item(key);
    m_out += "null";
    return *this;
}

// digits is a minimum width: 8 with digits 4 gives "0x0008", while a longer value keeps all its
// digits.
JsonWriter& JsonWriter::Hex(const char* key, uint64_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return String(key, buf);
}

}  // namespace nandprog
