#include "ecc/flashfx_ecc.h"

#include "ecc/parity_scan.h"

// Both codes are Hamming parities of the bit addresses a = 8i + j, taken
// from one scan of the block (ecc/parity_scan.h): P_k over the bits whose
// address has bit k set, N_k = ALL ^ P_k.

uint32_t DclEccGenerate(const uint8_t* data, uint32_t count) {
    // The column parities are the address bits 0..2 and the line parities
    // the address bits from 3 up: bit 2m holds NOT N_m and bit 2m + 1 NOT P_m
    // of address bit m = 0 .. 15.
    const ecc_detail::Parities s = ecc_detail::ScanParities(data, count);
    const uint32_t n = s.all != 0 ? ~s.p : s.p;
    uint32_t v = 0;
    for (int m = 0; m < 16; ++m) v |= ((n >> m) & 1u) << (2 * m) | ((s.p >> m) & 1u) << (2 * m + 1);
    return ~v;
}

void DclEccPack3(uint32_t v, uint8_t* out) {
    out[0] = static_cast<uint8_t>(v >> 14);
    out[1] = static_cast<uint8_t>(v >> 6);
    out[2] = static_cast<uint8_t>(v << 2 | 3u);
}

void ECC_Monahans_6BYTE(const uint8_t* data, uint8_t* ecc, uint8_t width) {
    // Stream 1 is the odd bit positions (mask 0xAA), stream 0 the rest; the
    // stream address A = a >> 1, so A bit t is address bit t + 1.
    const ecc_detail::Parities all = ecc_detail::ScanParities(data, 512);
    const ecc_detail::Parities odd = ecc_detail::ScanParities(data, 512, 0, 0xAA);
    uint32_t p[2] = {all.p ^ odd.p, odd.p};
    const uint32_t total[2] = {all.all ^ odd.all, odd.all};
    uint64_t v = 0;
    for (int s = 0; s < 2; ++s) {
        // Width 2: the device byte of buffer byte i is i ^ 1, which
        // complements address bit 3: P and N of that bit exchange places.
        if (width == 2 && total[s] != 0) p[s] ^= 1u << 3;
        for (int t = 0; t <= 10; ++t) {
            const uint64_t pt = (p[s] >> (t + 1)) & 1u;
            v |= (pt ^ total[s]) << (2 * t + s);
            v |= pt << (22 + 2 * t + s);
        }
    }
    for (int n = 0; n < 6; ++n) ecc[n] = static_cast<uint8_t>(v >> (8 * n));
}
