// The null board: a programmer whose bus answers at once and stores nothing
// of the chips, so that a measurement of the system's work (engine, scheme,
// codecs) is not a measurement of a chip model.
//
// What it answers:
// - The controller's internal registers: the internal-register base
//   (special-purpose register 638), the memory controller's chip selects set
//   up as a board of the configured type, and the 16-bit timer at
//   base + 0x99C, which advances by one on every read.
// - The FPGA's register block (fpga_map.h places the host-located registers
//   and ports; the page state machine's registers and memories sit at their
//   fixed offsets): registers and page memories are plain RAM, so the self
//   tests pass and what the system writes reads back. The version register
//   shows the configured design code and revision.
// - Every compare is equal: a read of the gang data port (one compare cycle)
//   answers 0, the mismatch mask of no socket; each socket's read-back
//   register answers the latched compare value, the value an equal socket
//   returned. So every status poll sees ready, not protected and passed, and
//   every ID, mark and verify compare passes.
// - The page state machine is done at once: its status byte (busy, socket
//   time-outs) reads 0, its compare result and bit-error registers read 0.
// - A read of the single-socket port answers an erased word (0xFFFF).
// - The mass-storage stream is never busy and never fails; its page-RAM
//   window at 0xFA824000 is the FPGA's page RAM.
// - Gang-port writes (command, address and data cycles) go nowhere;
//   anything else reads 0 and drops writes.
//
// The socket selection starts with the configured sockets active, as the
// host leaves it before a job. It counts bus accesses, cycles on the sockets
// and the commands among them (a gang write while CLE, 0x10 of the NAND
// control register, is high) so a benchmark can report them per page.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/board.h"
#include "platform/hw.h"

namespace nullboard {

class NullBoard : public hw::Bus {
public:
    struct Config {
        uint16_t fpga_code = 0xF111;  // 0x0008 standard (register-driven), 0xF110/0xF111 page engine, 0xF112 streaming
        uint8_t fpga_revision = 6;
        int board_type = 1;  // 1: FPGA on chip select 3, 2: on chip select 0
        uint32_t wait_states = 3;
        uint8_t sockets = 0xF;  // active sockets in the socket selection at start (bit i = index i)
    };

    struct Counters {
        uint64_t accesses = 0;      // every bus access (registers, memories, ports)
        uint64_t gang_writes = 0;   // command, address and data cycles on the sockets
        uint64_t compares = 0;      // gang-port reads: one compare cycle each
        uint64_t single_reads = 0;  // single-socket port reads
        uint64_t sm_programs = 0;   // page state machine program transfers started
        uint64_t sm_compares = 0;   // page state machine compare transfers started
        uint64_t programs = 0;      // program confirm commands (0x10) on the gang port
        uint64_t reads = 0;         // page read confirm commands (0x30)
        uint64_t erases = 0;        // erase confirm commands (0xD0)
    };

    NullBoard();
    explicit NullBoard(const Config& config);

    // The generation the version register shows.
    void SetGeneration(uint16_t code, uint8_t revision);
    const Counters& Stats() const { return m_stats; }
    void ResetStats() { m_stats = Counters{}; }
    board::Mpc8xxMemoryController& MemoryController() { return m_mc; }

    uint32_t Read32(uint32_t addr) override;
    void Write32(uint32_t addr, uint32_t value) override;
    uint16_t Read16(uint32_t addr) override;
    void Write16(uint32_t addr, uint16_t value) override;
    // Page memories take the block as a copy (their bytes are big-endian,
    // which is the buffer's order); elsewhere word by word.
    void WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) override;
    void ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) override;
    // Runs of data cycles on the gang port, of reads of the single-socket
    // port (erased words) and of compare cycles (compare value port, then
    // gang port) are counted as their single accesses would be; other runs
    // go access by access.
    void WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) override;
    void WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) override;
    void ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) override;
    void ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) override;
    uint32_t CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                         uint16_t* result) override;
    uint32_t CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                          uint16_t* result) override;
    uint32_t ReadSpr(uint32_t spr) override { return spr == 638 ? m_mc.Immr() : 0; }

private:
    // Where an address lands.
    enum class Area { None, Fpga, Stream, Internal };
    Area Locate(uint32_t addr, uint32_t* off) const;
    // The FPGA offset of a block of words that lies wholly in the page
    // memories (directly or through the stream window), else false.
    bool BlockInMemory(uint32_t addr, uint32_t words, uint32_t* off) const;
    template <typename T>
    void GangWriteRun(const T* src, uint32_t n);
    template <typename T>
    uint32_t CompareRunAt(uint32_t value_addr, uint32_t result_addr, const T* src, uint32_t n, uint16_t* result);
    // A gang write while CLE is high: the program, read and erase confirms.
    void CountCommand(uint32_t value);
    uint32_t FpgaRead(uint32_t off, int width);
    void FpgaWrite(uint32_t off, uint32_t value, int width);
    uint32_t Get(const uint8_t* p, int width) const {
        return width == 4 ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                          : (uint32_t{p[0]} << 8 | p[1]);
    }
    void Put(uint8_t* p, uint32_t v, int width) {
        if (width == 4) {
            p[0] = static_cast<uint8_t>(v >> 24);
            p[1] = static_cast<uint8_t>(v >> 16);
            p[2] = static_cast<uint8_t>(v >> 8);
            p[3] = static_cast<uint8_t>(v);
        } else {
            p[0] = static_cast<uint8_t>(v >> 8);
            p[1] = static_cast<uint8_t>(v);
        }
    }

    Config m_config;
    uint32_t m_version;
    board::Mpc8xxMemoryController m_mc;
    uint16_t m_timer = 0;
    std::vector<uint8_t> m_fpga;         // register block and page memories, big-endian
    std::vector<uint8_t> m_stream_regs;  // 0xFA800200 .. 0xFA8002FF
    Counters m_stats;
};

}  // namespace nullboard
