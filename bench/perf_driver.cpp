// The driver bench/callgrind runs under valgrind's callgrind to count
// instructions. Every measurement runs a fixed amount of work twice, in two
// regions (functions of their own that callgrind reports separately): region
// a with the smaller count, region b with the larger. The difference of the
// two regions divided by the difference of the work is the cost of one unit
// of work, without the set-up that both share.
//
//   perf_driver codecs                         name, family, bytes per call, budget per byte, enforced|shown
//   perf_driver codec NAME A B                 A and B calls of the codec
//   perf_driver schemes                        registered schemes (id, name)
//   perf_driver engine ID sm|std A B           program and verify of A and B blocks
//
// The engine runs on the null board: bench/callgrind leaves the board's own
// instructions out of the count (on the target a bus access is one load or
// store), and the driver prints the pages and bus accesses of each region.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/codecs.h"

#include "bench/engine_session.h"

namespace {

unsigned char g_sink;

std::vector<unsigned char> Block(size_t n) {
    std::vector<unsigned char> b(n);
    uint32_t x = 0x12345678;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<unsigned char>(x >> 24);
    }
    return b;
}

__attribute__((noinline)) void RunCodec(const perf::Codec& c, const unsigned char* data, long calls) {
    unsigned char out[64] = {};
    for (long i = 0; i < calls; ++i) {
        c.run(data, out);
        g_sink = static_cast<unsigned char>(g_sink ^ out[0]);
        asm volatile("" ::: "memory");
    }
}

}  // namespace

extern "C" {
// Called right after each region: bench/callgrind dumps the profile at the
// entry of every perf_ function, so the part that ends here is the region.
__attribute__((noinline)) void perf_mark() { asm volatile("" ::: "memory"); }
__attribute__((noinline)) void perf_codec_a(const perf::Codec* c, const unsigned char* d, long n) {
    RunCodec(*c, d, n);
}
__attribute__((noinline)) void perf_codec_b(const perf::Codec* c, const unsigned char* d, long n) {
    RunCodec(*c, d, n);
}
}

extern "C" {
__attribute__((noinline)) int perf_program_a(perf::EngineSession* s, uint32_t first, uint32_t n) {
    return s->Program(first, n);
}
__attribute__((noinline)) int perf_program_b(perf::EngineSession* s, uint32_t first, uint32_t n) {
    return s->Program(first, n);
}
__attribute__((noinline)) int perf_verify_a(perf::EngineSession* s, uint32_t first, uint32_t n) {
    return s->Verify(first, n);
}
__attribute__((noinline)) int perf_verify_b(perf::EngineSession* s, uint32_t first, uint32_t n) {
    return s->Verify(first, n);
}
}

namespace {

struct Delta {
    uint64_t pages = 0;
    uint64_t accesses = 0;
};

Delta Since(const nullboard::NullBoard::Counters& a, const nullboard::NullBoard::Counters& b, bool program, bool sm) {
    Delta d;
    d.accesses = b.accesses - a.accesses;
    if (program) d.pages = sm ? b.sm_programs - a.sm_programs : b.programs - a.programs;
    else d.pages = sm ? b.sm_compares - a.sm_compares : b.reads - a.reads;
    return d;
}

int Engine(uint32_t id, bool sm, uint32_t a, uint32_t b) {
    ose::AttachCurrentThread("host");
    perf::EngineSession s(id, sm, 4);
    // Warm up: the first program after power-up does its first-run work.
    if (int r = s.Program(0, 1)) std::printf("warm-up program answered %d\n", r);
    if (int r = s.Verify(0, 1)) std::printf("warm-up verify answered %d\n", r);
    auto& board = s.Board();
    struct Step {
        const char* name;
        int (*fn)(perf::EngineSession*, uint32_t, uint32_t);
        uint32_t blocks;
        bool program;
    } steps[] = {{"program_a", perf_program_a, a, true},
                 {"program_b", perf_program_b, b, true},
                 {"verify_a", perf_verify_a, a, false},
                 {"verify_b", perf_verify_b, b, false}};
    std::printf("job %s\n", s.JobSource().c_str());
    for (const Step& st : steps) {
        const auto before = board.Stats();
        const int r = st.fn(&s, 0, st.blocks);
        perf_mark();
        const Delta d = Since(before, board.Stats(), st.program, sm);
        std::printf("region %s blocks %u pages %llu accesses %llu result %d\n", st.name, st.blocks,
                    static_cast<unsigned long long>(d.pages), static_cast<unsigned long long>(d.accesses), r);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int n = 0;
    const perf::Codec* codecs = perf::Codecs(&n);
    if (mode == "codecs") {
        for (int i = 0; i < n; ++i)
            std::printf("%s\t%s\t%u\t%g\t%s\n", codecs[i].name, perf::FamilyName(codecs[i].family), codecs[i].bytes,
                        perf::FamilyBudget(codecs[i].family), codecs[i].enforced ? "enforced" : "shown");
        return 0;
    }
    if (mode == "codec" && argc == 5) {
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(codecs[i].name, argv[2]) != 0) continue;
            const std::vector<unsigned char> data = Block(codecs[i].bytes + 64);
            // Tables a codec builds on its first call are built outside the regions.
            RunCodec(codecs[i], data.data(), 1);
            perf_codec_a(&codecs[i], data.data(), std::atol(argv[3]));
            perf_mark();
            perf_codec_b(&codecs[i], data.data(), std::atol(argv[4]));
            perf_mark();
            std::printf("bytes %u\n", codecs[i].bytes);
            return 0;
        }
        std::fprintf(stderr, "perf_driver: no codec %s\n", argv[2]);
        return 2;
    }
    if (mode == "schemes") {
        for (const perf::Scheme& s : perf::RegisteredSchemes()) std::printf("%u\t%s\n", s.id, s.name.c_str());
        return 0;
    }
    if (mode == "engine" && argc == 6) {
        try {
            return Engine(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)), std::strcmp(argv[3], "sm") == 0,
                          static_cast<uint32_t>(std::atol(argv[4])), static_cast<uint32_t>(std::atol(argv[5])));
        } catch (const std::exception& e) {
            std::printf("error %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: perf_driver codecs | codec NAME A B | schemes | engine ID sm|std A B\n");
    return 2;
}
