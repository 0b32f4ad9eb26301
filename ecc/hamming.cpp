// One-bit-correcting Hamming codes: one parity scan, many packings.
#include "ecc/hamming.h"

#include <cstring>

#include "ecc/parity_scan.h"

unsigned char ecc_gen[3];

namespace ecc_detail {

namespace {

// Only exclusive-ors and whole-word parities are taken of the loaded words,
// and the folded word is stored back to bytes before its lanes are looked
// at, so the machine's byte order never enters the result.
inline uint64_t Load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t Parity64(uint64_t x) {
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    return XORTable[static_cast<unsigned>(x & 0xFF)];
}

}  // namespace

Parities ScanParities(const unsigned char* d, uint32_t n, uint32_t base, unsigned char mask) {
    // The bits outside mask take no part: the parities are exclusive-ors, so
    // masking the combined words equals masking every byte.
    const uint64_t m64 = 0x0101010101010101ull * mask;
    uint32_t bi = 0;  // exclusive-or of the byte addresses of odd-parity bytes
    uint32_t x = 0;   // exclusive-or of all bytes
    uint32_t i = 0;
    if (base % 64 == 0) {
        // 64-byte blocks of eight 8-byte words: the lanes of a word are the
        // byte-address bits 0..2, the word within the block bits 3..5 and
        // the block number the bits from 6 up.
        uint64_t t = 0, a0 = 0, a1 = 0, a2 = 0;
        uint32_t q = 0;
        const uint32_t blocks = n / 64;
        for (uint32_t b = 0; b < blocks; ++b) {
            const unsigned char* p = d + 64 * b;
            const uint64_t w0 = Load64(p), w1 = Load64(p + 8), w2 = Load64(p + 16), w3 = Load64(p + 24);
            const uint64_t w4 = Load64(p + 32), w5 = Load64(p + 40), w6 = Load64(p + 48), w7 = Load64(p + 56);
            const uint64_t o23 = w2 ^ w3, o45 = w4 ^ w5, o67 = w6 ^ w7;
            const uint64_t blk = w0 ^ w1 ^ o23 ^ o45 ^ o67;
            a0 ^= w1 ^ w3 ^ w5 ^ w7;
            a1 ^= o23 ^ o67;
            a2 ^= o45 ^ o67;
            t ^= blk;
            q ^= (base / 64 + b) & (0u - Parity64(blk & m64));
        }
        i = blocks * 64;
        unsigned char lanes[8];
        std::memcpy(lanes, &t, sizeof lanes);
        for (uint32_t l = 0; l < 8; ++l) {
            const unsigned v = lanes[l] & mask;
            x ^= v;
            bi ^= l & (0u - XORTable[v]);
        }
        bi ^= (Parity64(a0 & m64) << 3) | (Parity64(a1 & m64) << 4) | (Parity64(a2 & m64) << 5) | (q << 6);
    }
    for (; i < n; ++i) {
        const unsigned v = d[i] & mask;
        x ^= v;
        bi ^= (base + i) & (0u - XORTable[v]);
    }
    Parities r;
    r.all = XORTable[x];
    r.p = XORTable[x & 0xAA] | (XORTable[x & 0xCC] << 1) | (XORTable[x & 0xF0] << 2) | (bi << 3);
    return r;
}

}  // namespace ecc_detail

namespace {

using ecc_detail::ScanParities;

// P and N of a block with K address bits.
struct PN {
    uint32_t p;
    uint32_t n;
    uint32_t all;
};

inline PN Compute(const unsigned char* d, uint32_t bytes, unsigned k, uint32_t base = 0) {
    const ecc_detail::Parities s = ScanParities(d, bytes, base);
    const uint32_t mask = (1u << k) - 1;
    PN r;
    r.p = s.p & mask;
    r.n = r.p ^ (s.all ? mask : 0);
    r.all = s.all;
    return r;
}

// A block read in the 16-bit (bit 3) or 32-bit (bits 3 and 4) address order
// has those address bits complemented: P_k and N_k exchange places.
inline void Exchange(PN& h, uint32_t bits) {
    if (h.all) {
        h.p ^= bits;
        h.n ^= bits;
    }
}

// The two bits P_k N_k.
inline uint32_t Pair(const PN& h, unsigned k) { return (((h.p >> k) & 1) << 1) | ((h.n >> k) & 1); }

inline uint32_t Pairs4(const PN& h, unsigned k3, unsigned k2, unsigned k1, unsigned k0) {
    return (Pair(h, k3) << 6) | (Pair(h, k2) << 4) | (Pair(h, k1) << 2) | Pair(h, k0);
}

void PackEccGen3(const PN& h, bool invert, unsigned char* out) {
    const uint32_t x = invert ? 0xFF : 0x00;
    out[0] = static_cast<unsigned char>(Pairs4(h, 6, 5, 4, 3) ^ x);
    out[1] = static_cast<unsigned char>(Pairs4(h, 10, 9, 8, 7) ^ x);
    out[2] = static_cast<unsigned char>(Pairs4(h, 2, 1, 0, 11) ^ x);
}

void PackCompute256(const PN& h, unsigned char* ecc) {
    ecc[0] = static_cast<unsigned char>(~Pairs4(h, 10, 9, 8, 7));
    ecc[1] = static_cast<unsigned char>(~Pairs4(h, 6, 5, 4, 3));
    ecc[2] = static_cast<unsigned char>(~((Pair(h, 2) << 6) | (Pair(h, 1) << 4) | (Pair(h, 0) << 2)));
}

}  // namespace

void EccGen3(const unsigned char* data, bool invert, unsigned char* out) {
    PackEccGen3(Compute(data, 512, 12), invert, out);
}

void EccGen3(const unsigned char* data, bool invert) { EccGen3(data, invert, ecc_gen); }

void GetECC(const unsigned char* data, unsigned char* ecc) {
    const PN h = Compute(data, 512, 12);
    PackEccGen3(h, true, ecc);
    ecc[3] = h.all ? 0xA0 : 0xF0;
}

void GetECC_XSR(const unsigned char* data, unsigned char* ecc, unsigned wordBytes) {
    const PN h = Compute(data, 512, 12);
    if (wordBytes == 2) {
        ecc[0] = static_cast<unsigned char>(~Pairs4(h, 9, 8, 7, 6));
        ecc[1] = static_cast<unsigned char>(~Pairs4(h, 1, 0, 11, 10));
        ecc[2] = static_cast<unsigned char>(~Pairs4(h, 5, 4, 3, 2));
    } else {
        ecc[0] = static_cast<unsigned char>(~Pairs4(h, 8, 7, 6, 5));
        ecc[1] = static_cast<unsigned char>(~Pairs4(h, 0, 11, 10, 9));
        ecc[2] = static_cast<unsigned char>(~Pairs4(h, 4, 3, 2, 1));
    }
}

void make_ecc_512(const unsigned char* data, unsigned char* out) {
    PN h = Compute(data, 512, 12);
    Exchange(h, 0x18);
    PackEccGen3(h, false, out);
}

void make_ecc_512(const unsigned char* data) { make_ecc_512(data, ecc_gen); }

void GetECCVal(const unsigned char* data, unsigned char* ecc) {
    const PN h = Compute(data, 512, 12);
    ecc[0] = static_cast<unsigned char>(h.n);
    ecc[1] = static_cast<unsigned char>(h.n >> 8);
    ecc[2] = static_cast<unsigned char>(h.p);
    ecc[3] = static_cast<unsigned char>(h.p >> 8);
}

uint32_t NANDCalcSwEcc(const unsigned char* data, uint32_t count) {
    const PN h = Compute(data, count, 12);
    return (h.n << 12) | h.p;
}

void ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* ecc, unsigned char mode) {
    PN h = Compute(data, 512, 12);
    if (mode == 2) {
        Exchange(h, 0x08);
    }
    ecc[0] = static_cast<unsigned char>(h.n);
    ecc[1] = static_cast<unsigned char>(h.p);
    ecc[2] = static_cast<unsigned char>(((h.p >> 8) << 4) | (h.n >> 8));
}

uint32_t make_ecc_512byte(const unsigned char* data) {
    const PN h = Compute(data, 512, 12);
    const uint32_t v = (Pairs4(h, 3, 2, 1, 0) << 16) | (Pairs4(h, 11, 10, 9, 8) << 8) | Pairs4(h, 7, 6, 5, 4);
    return v ^ 0xFFFFFF;
}

uint32_t make_ecc_3byte(const unsigned char* data) {
    const PN h = Compute(data, 3, 5);
    return ((Pairs4(h, 3, 2, 1, 0) << 2) | Pair(h, 4)) ^ 0x3FF;
}

void parity_code(char byte, int* bits) {
    const unsigned v = static_cast<unsigned char>(byte);
    for (int j = 0; j < 8; ++j) {
        bits[j] = static_cast<int>((v >> j) & 1);
    }
    bits[8] = XORTable[v];
}

void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
    const PN h = Compute(data, 256, 11);
    const uint32_t v = ((~h.n & 0x7FF) << 12) | (~h.p & 0x7FF);
    ecc[0] = static_cast<unsigned char>(v >> 16);
    ecc[1] = static_cast<unsigned char>(v >> 8);
    ecc[2] = static_cast<unsigned char>(v);
}

void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
    const PN h = Compute(data, 8, 6);
    ecc[0] = static_cast<unsigned char>(((h.all ^ 1) << 6) | (~h.n & 0x3F));
    ecc[1] = static_cast<unsigned char>(0x40 | (~h.p & 0x3F));
}

void Compute256(const unsigned char* data, unsigned char* ecc) { PackCompute256(Compute(data, 256, 11), ecc); }

void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc) {
    for (int half = 0; half < 2; ++half) {
        PN h = Compute(data + 256 * half, 256, 11);
        Exchange(h, 0x08);
        PackCompute256(h, ecc + 3 * half);
    }
}

namespace {

void StoreEcc1(const PN& h, unsigned char* out) {
    uint32_t v = h.p | ((h.n & 1) << 12) | (((h.n >> 1) & 1) << 13);
    const uint32_t c = v & 0x27FE;  // bits 13 and 10..1
    v |= (XORTable[c & 0xFF] ^ XORTable[c >> 8]) << 15;
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v);
}

}  // namespace

unsigned char* NAND_m_Ecc1Calculate(const unsigned char* data, unsigned char* out, uint32_t len) {
    const uint32_t units = len / 32;
    const uint32_t lead = units % 8;
    if (lead != 0) {
        StoreEcc1(Compute(data, 32 * lead, 11, 256 - 32 * lead), out);
        out += 2;
        data += 32 * lead;
    }
    for (uint32_t b = 0; b < units / 8; ++b) {
        StoreEcc1(Compute(data, 256, 11), out);
        out += 2;
        data += 256;
    }
    return out;
}

void calculate_ecc_256(const unsigned char* data, uint16_t* p, uint16_t* n) {
    const PN h = Compute(data, 256, 11);
    *p = static_cast<uint16_t>(h.p);
    *n = static_cast<uint16_t>(h.n);
}

uint16_t calculate_ecc1(const unsigned char* data) { return static_cast<uint16_t>(Compute(data, 256, 11).p); }

uint16_t calculate_ecc2(const unsigned char* data) { return static_cast<uint16_t>(Compute(data, 256, 11).n); }
