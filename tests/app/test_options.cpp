/*
 * Checks how command-line words become a Command, and that bad ones are refused with a message
 * naming the offending part. Fault::Parse and ParseOps, which handle the values of --fault and
 * --ops, are tested directly first; the later tests go through ParseCommandLine for "run" and
 * "chips new". Good input is compared field by field, defaults included, while tables of bad input
 * pair each argument list with a piece of the expected message.
 */
#include <gtest/gtest.h>

#include "app/Options.h"

using namespace nandprog;

namespace {
// The list starts at the command word, with no program name in front; an empty list is the "no
// command" error.
bool Parse(std::vector<std::string> a, Command* c, std::string* e) { return ParseCommandLine(a, c, e); }
}  // namespace

// A spec is kind:socket, then block, page and bit count as far as the kind takes them. Program and
// erase may end in @N. Sockets run from 0 to 3, blocks from 0 to 2047 and pages from 0 to 63.
TEST(Options, FaultSpecs) {
    struct Ok {
        const char* arg;
        Fault::Kind kind;
        int socket;
        uint32_t block;
        // Stays -1 when the spec names no page, since 0 is a real page.
        int page;
        uint32_t bits;
        // The number after @, or 1 when there is none: "program:2:9:4@0x10" gives 16.
        uint32_t from;
    } ok[] = {
        {"program:1:7", Fault::Kind::kProgram, 1, 7, -1, 0, 1},
        {"program:3:2047:63", Fault::Kind::kProgram, 3, 2047, 63, 0, 1},
        {"erase:0:12", Fault::Kind::kErase, 0, 12, -1, 0, 1},
        {"busy:2", Fault::Kind::kBusy, 2, 0, -1, 0, 1},
        {"absent:3", Fault::Kind::kAbsent, 3, 0, -1, 0, 1},
        {"flip:1:5:9:3", Fault::Kind::kFlip, 1, 5, 9, 3, 1},
        {"id:0", Fault::Kind::kId, 0, 0, -1, 0, 1},
        {"program:1:7@3", Fault::Kind::kProgram, 1, 7, -1, 0, 3},
        {"program:2:9:4@0x10", Fault::Kind::kProgram, 2, 9, 4, 0, 16},
        {"erase:0:12@2", Fault::Kind::kErase, 0, 12, -1, 0, 2},
    };
    for (const Ok& c : ok) {
        Fault f{};
        std::string err;
        ASSERT_TRUE(Fault::Parse(c.arg, &f, &err)) << c.arg << ": " << err;
        EXPECT_EQ(f.kind, c.kind) << c.arg;
        EXPECT_EQ(f.socket, c.socket) << c.arg;
        EXPECT_EQ(f.block, c.block) << c.arg;
        EXPECT_EQ(f.page, c.page) << c.arg;
        EXPECT_EQ(f.bits, c.bits) << c.arg;
        EXPECT_EQ(f.from, c.from) << c.arg;
        // The spec is kept exactly as typed, so @0x10 is not rewritten as @16.
        EXPECT_EQ(f.text, c.arg);
    }
    // Besides numbers out of range, these cover parts that are missing, left over or not allowed
    // for the kind. For example, "erase:0:1:2" gives a page to an erase, and "busy:0@2" puts a
    // count on a kind that takes none.
    const char* bad[] = {"",
                         "smoke:1",
                         "program:4:1",
                         "program:1",
                         "program:0:2048",
                         "program:0:1:64",
                         "program:0:1:2:3",
                         "erase:0",
                         "erase:0:1:2",
                         "busy",
                         "busy:0:1",
                         "absent:-1",
                         "flip:0:1:2",
                         "flip:0:1:2:0",
                         "flip:0:1:2:2049",
                         "id:x",
                         "id:0:0",
                         "program:0:1@0",
                         "program:0:1@",
                         "erase:0:1@x",
                         "busy:0@2",
                         "flip:0:1:2:3@2",
                         "program:0@2"};
    for (const char* arg : bad) {
        Fault f{};
        std::string err;
        EXPECT_FALSE(Fault::Parse(arg, &f, &err)) << arg;
        // The message must quote the whole argument, not just the bad part; the empty spec has to
        // show up as a pair of quotes.
        EXPECT_NE(err.find(std::string("\"") + arg + "\""), std::string::npos) << err;
    }
}

TEST(Options, OpsList) {
    std::vector<Op> ops;
    std::string err;
    ASSERT_TRUE(ParseOps("idcheck,blankcheck,erase,program,verify,read", &ops, &err));
    // Operations keep the order in which they were typed.
    EXPECT_EQ(ops, (std::vector<Op>{Op::IdCheck, Op::BlankCheck, Op::Erase, Op::Program, Op::Verify, Op::Read}));
    // Names are case-sensitive, and an empty item is an unknown operation: "erase," splits into
    // "erase" and an empty name, so a trailing comma is refused rather than ignored.
    for (const char* l : {"erase,flash", "", "erase,", "Erase"}) {
        EXPECT_FALSE(ParseOps(l, &ops, &err)) << l;
        EXPECT_NE(err.find("unknown operation"), std::string::npos);
    }
}

TEST(Options, RunCommand) {
    Command c;
    std::string err;
    ASSERT_TRUE(Parse({"run", "job.txt", "--chips", "d"}, &c, &err)) << err;
    EXPECT_EQ(c.kind, Command::Run);
    EXPECT_EQ(c.run.job_file, "job.txt");
    EXPECT_EQ(c.run.ops, (std::vector<Op>{Op::Erase, Op::Program, Op::Verify}));  // default
    EXPECT_EQ(c.run.blocks, 2048u);
    // Without --blocks the count is 2048 and this flag is false, so code that needs to know
    // whether a limit was asked for must look here, not at the count.
    EXPECT_FALSE(c.run.have_blocks);
    // No socket chosen; 0 could not mark this because it is a valid index.
    EXPECT_EQ(c.run.read_socket, -1);

    // The same Command is filled again, so the exact comparison of ops below also shows that the
    // new list replaces the earlier three operations.
    ASSERT_TRUE(Parse({"run",           "j", "--chips",  "d",      "--image", "i.bin",  "--ops",    "read",
                       "--out",         "o", "--report", "r.json", "--fpga",  "0xF111", "--blocks", "3",
                       "--read-socket", "3", "--fault",  "busy:1", "--fault", "id:2"},
                      &c, &err))
        << err;
    EXPECT_EQ(c.run.image, "i.bin");
    EXPECT_EQ(c.run.ops, std::vector<Op>{Op::Read});
    EXPECT_EQ(c.run.out_dir, "o");
    EXPECT_EQ(c.run.report, "r.json");
    EXPECT_EQ(c.run.fpga, 0xF111u);
    EXPECT_EQ(c.run.blocks, 3u);
    EXPECT_EQ(c.run.read_socket, 3);
    ASSERT_EQ(c.run.faults.size(), 2u);
    // A repeated --fault adds to the list in the order given, so the second entry is the id fault.
    EXPECT_EQ(c.run.faults[1].kind, Fault::Kind::kId);

    // Some rows fail only through a combination: --read-socket 1 is a valid index, but the default
    // operations contain no read. Values 0 and 2049 sit just outside the accepted 1 to 2048
    // blocks, and F111 is refused for lack of its 0x prefix.
    struct Bad {
        std::vector<std::string> args;
        const char* want;
    } bad[] = {
        {{"run", "--chips", "d"}, "run needs a job file"},
        {{"run", "j"}, "run needs --chips"},
        {{"run", "j", "--chips"}, "--chips needs a value"},
        {{"run", "j", "--chips", "d", "--blocks", "0"}, "--blocks \"0\""},
        {{"run", "j", "--chips", "d", "--blocks", "2049"}, "--blocks \"2049\""},
        {{"run", "j", "--chips", "d", "--ops", "erase,zap"}, "unknown operation \"zap\""},
        {{"run", "j", "--chips", "d", "--fault", "busy:9"}, "bad fault \"busy:9\""},
        {{"run", "j", "--chips", "d", "--fpga", "F111"}, "--fpga \"F111\""},
        {{"run", "j", "k", "--chips", "d"}, "unexpected argument \"k\""},
        {{"run", "j", "--chips", "d", "--colour"}, "unknown option --colour"},
        {{"run", "j", "--chips", "d", "--ops", "read", "--read-socket", "4"}, "--read-socket \"4\" is not"},
        {{"run", "j", "--chips", "d", "--ops", "read", "--read-socket", "-1"}, "--read-socket \"-1\" is not"},
        {{"run", "j", "--chips", "d", "--read-socket", "1"}, "--read-socket needs the read operation"},
        {{"frobnicate"}, "unknown command"},
        {{}, "no command"},
        {{"schemes", "x"}, "schemes takes no arguments"},
        {{"chips", "old"}, "chips: the only subcommand"},
    };
    for (const Bad& b : bad) {
        Command c2;
        EXPECT_FALSE(Parse(b.args, &c2, &err)) << b.want;
        EXPECT_NE(err.find(b.want), std::string::npos) << "got: " << err;
    }
}

TEST(Options, ChipsNewCommand) {
    Command c;
    std::string err;
    ASSERT_TRUE(Parse({"chips", "new", "dir"}, &c, &err)) << err;
    EXPECT_EQ(c.kind, Command::ChipsNew);
    EXPECT_EQ(c.chips.dir, "dir");
    EXPECT_EQ(c.chips.sockets, 4);
    EXPECT_TRUE(c.chips.mark_full);

    ASSERT_TRUE(Parse({"chips", "new", "dir", "--sockets", "2", "--bad", "0:5,1:2047,0:1", "--random-bad", "3",
                       "--seed", "42", "--mark", "byte0"},
                      &c, &err))
        << err;
    EXPECT_EQ(c.chips.sockets, 2);
    // Socket and block pairs stay in typed order, neither sorted nor grouped by socket.
    EXPECT_EQ(c.chips.bad, (std::vector<std::pair<int, uint32_t>>{{0, 5}, {1, 2047}, {0, 1}}));
    EXPECT_EQ(c.chips.random_bad, 3u);
    EXPECT_EQ(c.chips.seed, 42u);
    EXPECT_FALSE(c.chips.mark_full);
    // Spare byte 0 alone is expressed as mark_full false with an empty list, so an empty list must
    // not be read as "no mark".
    EXPECT_TRUE(c.chips.mark_bytes.empty());

    ASSERT_TRUE(Parse({"chips", "new", "dir", "--mark", "bytes:0,5,0x3F"}, &c, &err)) << err;
    EXPECT_FALSE(c.chips.mark_full);
    // Decimal and hexadecimal may be mixed; 0x3F is 63, the last of the 64 spare bytes.
    EXPECT_EQ(c.chips.mark_bytes, (std::vector<uint32_t>{0, 5, 63}));

    // A socket number is checked twice: 4:1 is refused outright, while 2:1 is well formed and
    // fails only because --sockets 2 leaves indexes 0 and 1. --random-bad and --seed are each
    // refused without the other.
    struct Bad {
        std::vector<std::string> args;
        const char* want;
    } bad[] = {
        {{"chips", "new"}, "needs a directory"},
        {{"chips", "new", "d", "--sockets", "0"}, "--sockets \"0\""},
        {{"chips", "new", "d", "--sockets", "5"}, "--sockets \"5\""},
        {{"chips", "new", "d", "--bad", "0:2048"}, "--bad \"0:2048\""},
        {{"chips", "new", "d", "--bad", "4:1"}, "--bad \"4:1\""},
        {{"chips", "new", "d", "--bad", "1"}, "--bad \"1\""},
        {{"chips", "new", "d", "--sockets", "2", "--bad", "2:1"}, "names socket 2"},
        {{"chips", "new", "d", "--random-bad", "3"}, "go together"},
        {{"chips", "new", "d", "--seed", "3"}, "go together"},
        {{"chips", "new", "d", "--mark", "half"}, "--mark \"half\" is not full, byte0 or bytes:LIST"},
        {{"chips", "new", "d", "--mark", "bytes:"}, "spare byte \"\" is not 0 to 63"},
        {{"chips", "new", "d", "--mark", "bytes:64"}, "spare byte \"64\" is not 0 to 63"},
        {{"chips", "new", "d", "--mark", "bytes:1,,2"}, "spare byte \"\" is not 0 to 63"},
        {{"chips", "new", "d", "--mark", "bytes:-1"}, "spare byte \"-1\""},
    };
    for (const Bad& b : bad) {
        Command c2;
        EXPECT_FALSE(Parse(b.args, &c2, &err)) << b.want;
        EXPECT_NE(err.find(b.want), std::string::npos) << "got: " << err;
    }
}
