// Command-line parsing of nandprog: the three commands, their options, the
// fault specifications and the operation list. Parsing only checks the
// syntax and the ranges of the device and the sockets; files are looked at
// by the commands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/sim/fault.h"

namespace nandprog {

// The device: K9F2G08U0A.
constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kPageBytes = 2112;  // 2,048 main + 64 spare
constexpr uint32_t kBlockBytes = kPagesPerBlock * kPageBytes;
constexpr uint64_t kDeviceBytes = uint64_t{kBlocks} * kBlockBytes;  // 276,824,064
constexpr int kSockets = 4;

enum class Op { IdCheck, BlankCheck, Erase, Program, Verify, Read };
const char* OpName(Op op);

// A --fault SPEC: the simulated programmer's fault type parses and applies it.
using Fault = sim::Fault;

struct ChipsNewOptions {
    std::string dir;
    int sockets = 4;
    std::vector<std::pair<int, uint32_t>> bad;  // (socket index, block)
    uint32_t random_bad = 0;
    bool have_random = false;
    uint64_t seed = 0;
    bool have_seed = false;
    // Factory-bad marks: mark_full puts 0x00 over the whole spare area of
    // pages 0 and 1; otherwise mark_bytes lists the spare bytes set to 0x00
    // in pages 0 and 1 (--mark bytes:LIST), and when it is empty only spare
    // byte 0 of page 0 is (--mark byte0).
    bool mark_full = true;
    std::vector<uint32_t> mark_bytes;
};

struct RunOptions {
    std::string job_file;
    std::string chips_dir;
    std::string image;
    std::vector<Op> ops{Op::Erase, Op::Program, Op::Verify};
    std::string out_dir;
    std::string report;
    uint32_t fpga = 0;
    bool have_fpga = false;
    uint32_t blocks = kBlocks;  // --blocks: the first N blocks only
    bool have_blocks = false;
    int read_socket = -1;  // --read-socket: the socket index read; -1: the first still in the job
    std::vector<Fault> faults;
};

struct Command {
    enum Kind { Schemes, ChipsNew, Run, Help } kind = Help;
    ChipsNewOptions chips;
    RunOptions run;
};

// Parses argv[1..]; on failure answers false with a one-line *error.
bool ParseCommandLine(const std::vector<std::string>& args, Command* cmd, std::string* error);

bool ParseOps(const std::string& list, std::vector<Op>* ops, std::string* error);
// Decimal or 0x hex, whole text, at most max.
using sim::ParseUnsigned;

const char* UsageText();

}  // namespace nandprog
