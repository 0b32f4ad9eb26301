// The configuration and signature blocks, built at compile time.
#include "lm/LmBlocks.h"

namespace {

template <size_t N>
constexpr std::array<uint8_t, N> Be(uint64_t v) {
    std::array<uint8_t, N> a{};
    for (size_t i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(v >> (8 * (N - 1 - i)));
    return a;
}

constexpr size_t Len(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

template <size_t N>
constexpr std::array<char, N> Padded(const char* s) {
    std::array<char, N> a{};
    for (size_t i = 0; s[i] != '\0' && i < N; ++i) a[i] = s[i];
    return a;
}

// ---------------------------------------------------------------- configuration block

constexpr size_t ConfigTextLength() {
    size_t n = 0;
    for (const char* line : kLmConfigLines) n += Len(line) + 1;
    return n;
}

constexpr std::array<char, 4096> ConfigText() {
    std::array<char, 4096> a{};
    size_t k = 0;
    for (const char* line : kLmConfigLines) {
        for (size_t i = 0; line[i] != '\0'; ++i) a[k++] = line[i];
        a[k++] = '\n';
    }
    return a;
}

static_assert(ConfigTextLength() == 270, "configuration text length");

// ---------------------------------------------------------------- signature block

#if defined(__clang__)
#define NAND_COMPILER_TEXT "clang " __clang_version__
#elif defined(__GNUC__)
#define NAND_COMPILER_TEXT "GCC " __VERSION__
#else
#define NAND_COMPILER_TEXT "unknown compiler"
#endif

// __DATE__ is "Mmm dd yyyy" (day padded with a blank), __TIME__ "hh:mm:ss".
constexpr const char* MonthName(const char* d) {
    const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
    const char* abbr = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m)
        if (abbr[3 * m] == d[0] && abbr[3 * m + 1] == d[1] && abbr[3 * m + 2] == d[2]) return names[m];
    return "Unknown";
}

struct TextBuilder {
    std::array<char, 1012> a{};
    size_t n = 0;
    constexpr void Put(char c) {
        if (n < a.size()) a[n++] = c;
    }
    constexpr void Put(const char* s) {
        for (size_t i = 0; s[i] != '\0'; ++i) Put(s[i]);
    }
};

// The signature proper is computed by the product's build tooling over the
// finished module and checked by the host's loading side. This build puts a
// deterministic placeholder of the same form there: 58 upper-case hex digits
// derived from the block's other text (FNV-1a, extended by re-hashing), or the
// value given with -DNAND_ALGO_SIGNATURE="...".
constexpr void PutPlaceholderSignature(TextBuilder& t, size_t text_end) {
    const char* hex = "0123456789ABCDEF";
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < text_end; ++i) {
        h ^= static_cast<uint8_t>(t.a[i]);
        h *= 1099511628211ull;
    }
    for (int digit = 0; digit < 58; ++digit) {
        if (digit % 16 == 0) {
            h ^= static_cast<uint64_t>(digit) + 0x9E3779B97F4A7C15ull;
            h *= 1099511628211ull;
            h ^= h >> 29;
        }
        t.Put(hex[(h >> (60 - 4 * (digit % 16))) & 0xF]);
    }
}

constexpr std::array<char, 1012> SignatureText() {
    TextBuilder t;
    t.Put("OS=OSE 4.3.1\n");
    t.Put("Compiler=");
    t.Put(NAND_COMPILER_TEXT);
    t.Put('\n');
    const char* date = __DATE__;
    t.Put("Builddate=");
    t.Put(MonthName(date));
    t.Put(' ');
    if (date[4] != ' ') t.Put(date[4]);
    t.Put(date[5]);
    t.Put(' ');
    for (int i = 7; i < 11; ++i) t.Put(date[i]);
    t.Put(' ');
    t.Put(__TIME__);
    t.Put('\n');
    t.Put("Encryption=1\n");
    t.Put("Signature=");
#ifdef NAND_ALGO_SIGNATURE
    t.Put(NAND_ALGO_SIGNATURE);
#else
    PutPlaceholderSignature(t, t.n);
#endif
    return t.a;
}

}  // namespace

__attribute__((section(".lm_configuration"), used)) const LmConfigurationBlock lm_configuration = {
    Be<4>(0x2BAD4ADA),
    Be<4>(0x1000),
    Be<4>(ConfigTextLength()),
    {},
    &lm_configuration,
    {},
    Padded<32>("OSE load module"),
    ConfigText(),
};

__attribute__((section(".algo_signature"), used)) const AlgoSignatureBlock algo_signature = {
    Padded<40>("Varnholt Corporation Algorithm"),
    SignatureText(),
};
