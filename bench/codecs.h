// The codecs measured by bench/run: name, family, the bytes one call covers
// and the call. Budgets in instructions per data byte by family; bench/run
// --check fails on a codec over its family's budget unless the codec's row
// says the budget is only shown.
#pragma once
#include <cstdint>
#include <cstring>

#include "ecc/Monahans_BCH.h"
#include "ecc/bch.h"
#include "ecc/flashfx_ecc.h"
#include "ecc/hamming.h"
#include "ecc/hamming_crc.h"
#include "ecc/icera_ecc.h"
#include "ecc/mecc_v1.h"
#include "ecc/reed_solomon.h"
#include "ecc/rs_bbt_chunk.h"
#include "ecc/spare_check.h"

namespace perf {

enum class Family { Hamming, ReedSolomon, Bch, Check };

inline const char* FamilyName(Family f) {
    switch (f) {
    case Family::Hamming: return "Hamming";
    case Family::ReedSolomon: return "RS GF(2^9)";
    case Family::Bch: return "BCH";
    case Family::Check: return "check word";
    }
    return "?";
}

// Instructions per data byte a codec of the family may take; 0: no budget.
inline double FamilyBudget(Family f) {
    switch (f) {
    case Family::Hamming: return 4;
    case Family::ReedSolomon: return 30;
    case Family::Bch: return 6;
    case Family::Check: return 0;
    }
    return 0;
}

struct Codec {
    const char* name;
    Family family;
    uint32_t bytes;  // data bytes one call encodes
    void (*run)(const unsigned char* data, unsigned char* out);
    // false: the figure is shown beside the budget, which --check does not
    // hold it to (the design cannot meet it yet).
    bool enforced = true;
};

namespace codec_detail {
inline codeparams& Bch8() {
    static codeparams cp = [] {
        codeparams c{};
        decparams d{};
        initialize_BCH(&c, &d);
        return c;
    }();
    return cp;
}
}  // namespace codec_detail

inline const Codec* Codecs(int* count) {
    static const Codec kCodecs[] = {
        {"EccGen3", Family::Hamming, 512, [](const unsigned char* d, unsigned char* o) { EccGen3(d, true, o); }},
        {"GetECC", Family::Hamming, 512, [](const unsigned char* d, unsigned char* o) { GetECC(d, o); }},
        {"make_ecc_512", Family::Hamming, 512, [](const unsigned char* d, unsigned char* o) { make_ecc_512(d, o); }},
        {"GetECCVal", Family::Hamming, 512, [](const unsigned char* d, unsigned char* o) { GetECCVal(d, o); }},
        {"NANDCalcSwEcc", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) {
             const uint32_t v = NANDCalcSwEcc(d, 512);
             std::memcpy(o, &v, sizeof v);
         }},
        {"ECC_Hamming_3BYTE", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) { ECC_Hamming_3BYTE(d, o, 2); }},
        {"make_ecc_512byte", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) {
             const uint32_t v = make_ecc_512byte(d);
             std::memcpy(o, &v, sizeof v);
         }},
        {"ComputeECC_V1", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) { ComputeECC_V1(d, o, 0); }},
        {"make_ecc_256_ECC2", Family::Hamming, 256,
         [](const unsigned char* d, unsigned char* o) { make_ecc_256_ECC2(o, d); }},
        {"Compute256", Family::Hamming, 256, [](const unsigned char* d, unsigned char* o) { Compute256(d, o); }},
        {"calculate_ecc_256", Family::Hamming, 256,
         [](const unsigned char* d, unsigned char* o) {
             uint16_t p = 0, n = 0;
             calculate_ecc_256(d, &p, &n);
             std::memcpy(o, &p, sizeof p);
             std::memcpy(o + 2, &n, sizeof n);
         }},
        {"ECC_Monahans_2_3BByte", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) { ECC_Monahans_2_3BByte(d, o); }},
        {"NAND_m_Ecc1Calculate", Family::Hamming, 2048,
         [](const unsigned char* d, unsigned char* o) { NAND_m_Ecc1Calculate(d, o, 2048); }},
        {"DclEccGenerate", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) {
             const uint32_t v = DclEccGenerate(d, 512);
             std::memcpy(o, &v, sizeof v);
         }},
        {"ECC_Monahans_6BYTE", Family::Hamming, 512,
         [](const unsigned char* d, unsigned char* o) { ECC_Monahans_6BYTE(d, o, 1); }},
        {"calc_ecc", Family::ReedSolomon, 519,
         [](const unsigned char* d, unsigned char* o) {
             // 512 sector bytes and 7 spare bytes; the parity goes to spare[7..15].
             unsigned char spare[16] = {};
             calc_ecc(d, spare);
             std::memcpy(o, spare + 7, 9);
         }},
        {"BbtChunkParity", Family::ReedSolomon, 512,
         [](const unsigned char* d, unsigned char* o) { BbtChunkParity(d, o); }},  // GF(2^10) map chunks
        {"bch_compute_checks", Family::Bch, 512,
         [](const unsigned char* d, unsigned char* o) { bch_compute_checks(&codec_detail::Bch8(), d, o); }},
        {"Ecc_13B_BCH", Family::Bch, 515, [](const unsigned char* d, unsigned char* o) { Ecc_13B_BCH(d, o, 515); }},
        {"ECC_Skip_MX51_14BYTE", Family::Bch, 524,
         [](const unsigned char* d, unsigned char* o) { ECC_Skip_MX51_14BYTE(d, o); }},
        {"ECC_Skip_iMX51_8BYTE", Family::Bch, 520,
         [](const unsigned char* d, unsigned char* o) { ECC_Skip_iMX51_8BYTE(d, o); }},
        {"BCH_4bits_m13", Family::Bch, 512,
         [](const unsigned char* d, unsigned char* o) { BCH_4bits_m13(d, o, 512, 8); }},
        {"enc_reg", Family::Bch, 512, [](const unsigned char* d, unsigned char* o) { enc_reg(512, d, o); }},
        {"make_ecc_512_4bit_v31", Family::Bch, 520,
         [](const unsigned char* d, unsigned char* o) {
             // In place on a 528-byte sector: the 520 protected bytes, then
             // the parity.
             unsigned char sector[528];
             std::memcpy(sector, d, 528);
             make_ecc_512_4bit_v31(sector);
             std::memcpy(o, sector + 520, 8);
         }},
        // A 240-bit remainder is four 64-bit words: each data byte costs four
        // table loads and XORs besides picking the byte, about 8 in all.
        {"CalBootRomEcc", Family::Bch, 2080, [](const unsigned char* d, unsigned char* o) { CalBootRomEcc(d, o); },
         false},
        // A Hamming code and a CRC byte over the sector in its 32-bit order.
        {"GenerateECCandCRC_512", Family::Check, 512,
         [](const unsigned char* d, unsigned char* o) {
             uint32_t code = 0;
             GenerateECCandCRC_512(d, &code, o + 4);
             std::memcpy(o, &code, sizeof code);
         }},
        {"CalculateECC_SpareArea", Family::Check, 2048,
         [](const unsigned char* d, unsigned char* o) { CalculateECC_SpareArea(o, d, 2048); }},
        {"mphalnand_ECCCalculate", Family::Check, 528,
         [](const unsigned char* d, unsigned char* o) {
             const uint16_t v = mphalnand_ECCCalculate(d, 528);
             std::memcpy(o, &v, sizeof v);
         }},
        {"CalculateParity", Family::Bch, 528,
         [](const unsigned char* d, unsigned char* o) {
             const uint64_t v = CalculateParity(d, 528);
             std::memcpy(o, &v, sizeof v);
         }},
    };
    *count = static_cast<int>(sizeof kCodecs / sizeof kCodecs[0]);
    return kCodecs;
}

}  // namespace perf
