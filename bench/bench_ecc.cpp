// Throughput of every codec over its block, in bytes per second. Run with a
// fixed count (--benchmark_min_time=<n>x) under callgrind to read the
// instructions per byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ecc/bch.h"
#include "ecc/hamming.h"
#include "ecc/reed_solomon.h"
#include "ecc/spare_check.h"

namespace {

// Times each codec on a pseudo-random block that is the same in every run, so results can be
// compared between runs. Block makes the data, Run repeats the codec call on it and turns the
// iterations into a byte rate, and each BM_ function ties one codec to its block size. The
// registrations at the end hand these functions to the benchmark library.
std::vector<unsigned char> Block(size_t n) {
    std::vector<unsigned char> b(n);
    // Must not be zero: the shifts and XORs below would then yield nothing but zeros.
    uint32_t x = 0x12345678;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<unsigned char>(x >> 24);
    }
    return b;
}

// The callable always gets the data and an output area; codecs that return their result simply
// ignore the second. As a template parameter it can be inlined, which keeps call overhead out of
// the figures.
template <typename F>
void Run(benchmark::State& state, size_t bytes, F f) {
    std::vector<unsigned char> d = Block(bytes);
    // Shared by all codecs run through here, so none may write more than 64 bytes.
    unsigned char out[64];
    for (auto _ : state) {
        // Lets the data's address escape. Together with ClobberMemory below, the compiler must
        // assume the bytes changed and cannot move the codec's work out of the loop.
        benchmark::DoNotOptimize(d.data());
        f(d.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Counts input bytes only, not the code bytes produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_EccGen3(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char*) { EccGen3(d, true); });
}
void BM_GetECC(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) { GetECC(d, o); });
}
void BM_make_ecc_512(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char*) { make_ecc_512(d); });
}
void BM_GetECCVal(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) { GetECCVal(d, o); });
}
void BM_NANDCalcSwEcc(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) {
        const uint32_t v = NANDCalcSwEcc(d, 512);
        // Storing part of the returned value in the output, which Run marks as used, keeps the
        // call from being dropped as dead code.
        o[0] = static_cast<unsigned char>(v);
    });
}
void BM_ECC_Hamming_3BYTE(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) { ECC_Hamming_3BYTE(d, o, 2); });
}
void BM_make_ecc_512byte(benchmark::State& s) {
    Run(s, 512,
        [](const unsigned char* d, unsigned char* o) { o[0] = static_cast<unsigned char>(make_ecc_512byte(d)); });
}
void BM_make_ecc_256_ECC2(benchmark::State& s) {
    // This codec takes its output first and the data second.
    Run(s, 256, [](const unsigned char* d, unsigned char* o) { make_ecc_256_ECC2(o, d); });
}
void BM_Compute256(benchmark::State& s) {
    Run(s, 256, [](const unsigned char* d, unsigned char* o) { Compute256(d, o); });
}
void BM_ECC_Monahans_2_3BByte(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) { ECC_Monahans_2_3BByte(d, o); });
}
void BM_NAND_m_Ecc1Calculate(benchmark::State& s) {
    // The length is given twice, to Run for the buffer and the rate and to the codec; change both
    // together.
    Run(s, 2048, [](const unsigned char* d, unsigned char* o) { NAND_m_Ecc1Calculate(d, o, 2048); });
}
void BM_CalculateECC_SpareArea(benchmark::State& s) {
    Run(s, 2048, [](const unsigned char* d, unsigned char* o) { CalculateECC_SpareArea(o, d, 2048); });
}
void BM_calc_ecc(benchmark::State& s) {
    Run(s, 519, [](const unsigned char* d, unsigned char* o) { calc_ecc(d, o); });
}
void BM_bch_compute_checks(benchmark::State& s) {
    codeparams cp;
    decparams dp;
    // Set up ahead of Run, so building the code parameters is not timed.
    initialize_BCH(&cp, &dp);
    Run(s, 512, [&cp](const unsigned char* d, unsigned char* o) { bch_compute_checks(&cp, d, o); });
}
void BM_Ecc_13B_BCH(benchmark::State& s) {
    Run(s, 515, [](const unsigned char* d, unsigned char* o) { Ecc_13B_BCH(d, o, 515); });
}
void BM_ECC_Skip_MX51_14BYTE(benchmark::State& s) {
    Run(s, 524, [](const unsigned char* d, unsigned char* o) { ECC_Skip_MX51_14BYTE(d, o); });
}
void BM_ECC_Skip_iMX51_8BYTE(benchmark::State& s) {
    // The 520 bytes match the scheme's table page, where this code covers bytes 0 to 519.
    Run(s, 520, [](const unsigned char* d, unsigned char* o) { ECC_Skip_iMX51_8BYTE(d, o); });
}
void BM_BCH_4bits_m13(benchmark::State& s) {
    Run(s, 512, [](const unsigned char* d, unsigned char* o) { BCH_4bits_m13(d, o, 512, 8); });
}
// Has a loop of its own because the buffer (528 bytes) and the bytes counted for the rate (520)
// differ, while Run uses one size for both.
void BM_make_ecc_512_4bit_v31(benchmark::State& s) {
    std::vector<unsigned char> d = Block(528);
    for (auto _ : s) {
        benchmark::DoNotOptimize(d.data());
        make_ecc_512_4bit_v31(d.data());
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 520);
}
void BM_CalBootRomEcc(benchmark::State& s) {
    Run(s, 2080, [](const unsigned char* d, unsigned char* o) { CalBootRomEcc(d, o); });
}

}  // namespace

// A new BM_ function runs only once it has a line here.
BENCHMARK(BM_EccGen3);
BENCHMARK(BM_GetECC);
BENCHMARK(BM_make_ecc_512);
BENCHMARK(BM_GetECCVal);
BENCHMARK(BM_NANDCalcSwEcc);
BENCHMARK(BM_ECC_Hamming_3BYTE);
BENCHMARK(BM_make_ecc_512byte);
BENCHMARK(BM_make_ecc_256_ECC2);
BENCHMARK(BM_Compute256);
BENCHMARK(BM_ECC_Monahans_2_3BByte);
BENCHMARK(BM_NAND_m_Ecc1Calculate);
BENCHMARK(BM_CalculateECC_SpareArea);
BENCHMARK(BM_calc_ecc);
BENCHMARK(BM_bch_compute_checks);
BENCHMARK(BM_Ecc_13B_BCH);
BENCHMARK(BM_ECC_Skip_MX51_14BYTE);
BENCHMARK(BM_ECC_Skip_iMX51_8BYTE);
BENCHMARK(BM_BCH_4bits_m13);
BENCHMARK(BM_make_ecc_512_4bit_v31);
BENCHMARK(BM_CalBootRomEcc);
