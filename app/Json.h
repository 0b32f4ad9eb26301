// A small JSON writer for the job report: objects and arrays are opened and
// closed in order; commas and indentation are handled here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nandprog {

class JsonWriter {
public:
    JsonWriter& BeginObject(const char* key = nullptr);
    JsonWriter& EndObject();
    JsonWriter& BeginArray(const char* key = nullptr);
    JsonWriter& EndArray();
    JsonWriter& String(const char* key, const std::string& v);
    JsonWriter& Number(const char* key, uint64_t v);
    JsonWriter& Signed(const char* key, int64_t v);
    JsonWriter& Double(const char* key, double v);
    JsonWriter& Bool(const char* key, bool v);
    JsonWriter& Null(const char* key);
    // "0x..." text, for addresses and values read as hex.
    JsonWriter& Hex(const char* key, uint64_t v, int digits);

    const std::string& Text() const { return m_out; }
    static std::string Escape(const std::string& s);

private:
    void Item(const char* key);
    std::string m_out;
    std::vector<bool> m_first;  // per open level: no item yet
    std::vector<bool> m_isArray;
};

}  // namespace nandprog
