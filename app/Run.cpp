// nandprog run: one job on the simulated programmer.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "app/ChipDir.h"
#include "app/ChipJournal.h"
#include "app/Image.h"
#include "app/JobFile.h"
#include "app/Json.h"
#include "app/Nandprog.h"
#include "app/Text.h"
#include "bbm/BadBlockMgr.h"
#include "core/stdnand.h"
#include "platform/hw.h"
#include "programmer/host/Job.h"
#include "programmer/host/JobHost.h"
#include "programmer/sim/sim_programmer.h"

namespace fs = std::filesystem;

namespace nandprog {
namespace {

const char* DevOpName(int op) {
    switch (op) {
    case AlgorithmTypes::DEV_OP_IDCHECK: return "idcheck";
    case AlgorithmTypes::DEV_OP_BLANKCHECK: return "blankcheck";
    case AlgorithmTypes::DEV_OP_ERASE: return "erase";
    case AlgorithmTypes::DEV_OP_PROGRAM: return "program";
    case AlgorithmTypes::DEV_OP_VERIFY: return "verify";
    case AlgorithmTypes::DEV_OP_READ: return "read";
    case AlgorithmTypes::DEV_OP_BADBLOCK: return "badblock";
    case AlgorithmTypes::DEV_OP_PROG_VERIFY: return "prog_verify";
    case AlgorithmTypes::DEV_OP_READ_VERIFY: return "read_verify";
    default: return "other";
    }
}

host::JobOp ToJobOp(Op op) {
    switch (op) {
    case Op::IdCheck: return host::JobOp::IdCheck;
    case Op::BlankCheck: return host::JobOp::BlankCheck;
    case Op::Erase: return host::JobOp::Erase;
    case Op::Program: return host::JobOp::Program;
    case Op::Verify: return host::JobOp::Verify;
    case Op::Read: return host::JobOp::Read;
    }
    return host::JobOp::IdCheck;
}

// The result code a socket that fails in the operation gets: the
// operation's answer when it is a failure, else the operation's own code.
int FailCode(Op op, int answer) {
    if (op == Op::IdCheck) return 0;  // IDCheck answers 1 for passed, 0 for failed
    if (answer != 0) return answer;
    switch (op) {
    case Op::BlankCheck: return DEV_RESULT_BLANK_FAILED;
    case Op::Erase: return DEV_RESULT_ERASE_FAILED;
    case Op::Program: return DEV_RESULT_PROGRAM_FAILED;
    case Op::Verify: return DEV_RESULT_VERIFY_FAILED;
    case Op::Read: return DEV_RESULT_READ_FAILED;
    default: return answer;
    }
}

bool OpFailed(Op op, int answer) { return op == Op::IdCheck ? answer != 1 : answer != 0; }

struct Failure {
    host::SocketFailure f;
    Op during;
    const char* stage;  // "power-up", "operation" or "power-down"
};

struct SocketResult {
    bool has_chip = false;
    bool absent = false;
    bool failed = false;
    Op fail_op = Op::IdCheck;
    int fail_code = 0;
    const char* fail_stage = "";
    bool took_part = false;  // active at the start of an operation
    std::vector<uint32_t> bad_blocks;
    bool bad_known = false;
    bool saved = false;
    std::string save_error;  // why the chip file was not saved
};

struct OpRecord {
    Op op;
    host::JobOpResult r;
    uint8_t sockets = 0;  // active when it began
    double wall_s = 0;
};

std::string Hex(uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::string Seconds(uint64_t ns) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(ns) / 1e9);
    return buf;
}

// "0-4, 2008-2047": the runs of set entries.
std::string Ranges(const std::vector<bool>& set) {
    std::string text;
    for (size_t b = 0; b < set.size(); ++b) {
        if (!set[b]) continue;
        size_t e = b;
        while (e + 1 < set.size() && set[e + 1]) ++e;
        text += (text.empty() ? "" : ", ") + std::to_string(b) + (e > b ? "-" + std::to_string(e) : "");
        b = e;
    }
    return text.empty() ? "none" : text;
}

// A preview erases what its logical blocks need. The whole-device erase
// selects physical blocks, so the selection becomes the physical blocks the
// scheme puts logical blocks 0 to blocks - 1 on, on any active socket; the
// blocks at and past the scheme's block count are erased whatever is
// selected. A scheme-driven erase selects logical blocks: 0 to blocks - 1
// as set up. Answers the physical blocks the erase covers.
std::vector<bool> SelectPreviewErase(StdNand& e, host::JobHost& host, uint32_t blocks) {
    std::vector<bool> erased(kBlocks, false);
    BadBlockMgr& scheme = *e.m_bb_mgr_p;
    const uint32_t n = std::min<uint32_t>(scheme.NumBlocksProgGet(), kBlocks);
    const uint8_t active = host.ActiveMask();
    for (uint32_t lb = 0; lb < std::min(blocks, n); ++lb) {
        uint32_t phys[MAX_SOCKET_NUM] = {lb, lb, lb, lb};
        scheme.BlockNumTranslate(lb, phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if ((active & (1u << s)) && phys[s] < kBlocks) erased[phys[s]] = true;
    }
    if (!e.EraseThroughScheme())
        for (uint32_t b = 0; b < n; ++b) host.SectorEnableSet(SECTOR_OP_ERASE, b, erased[b] ? 1 : 0);
    for (uint32_t b = n; b < kBlocks; ++b) erased[b] = !e.EraseThroughScheme();
    return erased;
}

// A system text on one line of the terminal: its line ends dropped, any
// other control byte shown as \xNN (texts can carry job-file bytes).
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return Printable(text);
}

// Whether two paths name one file: the same path once resolved, or the same
// file through another name (a hard link, a symbolic link).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    if (fs::weakly_canonical(a, ec1) == fs::weakly_canonical(b, ec2) && !ec1 && !ec2) return true;
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

// One run of nandprog run, phase by phase: the input checked before
// anything changes, the programmer and the host set up, the operations run,
// the chips saved, then the report, the summary and the exit status.
class JobRun {
public:
    JobRun(const RunOptions& o, std::ostream& out, std::ostream& err) : o(o), out(out), err(err) {}
    ~JobRun() {
        if (m_bus_set) hw::SetBus(nullptr);
    }
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    int Run() {
        std::string error;
        if (!CheckInput(&error) || !SetUpProgrammer(&error) || !PrepareOutput(&error)) return Fail(error);
        SetUpHost();
        RunOperations();
        SaveChips();
        FindOmissions();
        WriteReport();
        PrintSummary();
        PrintWarnings();
        return ExitStatus();
    }

private:
    int Fail(const std::string& msg) {
        err << "nandprog: " << msg << "\n";
        return kExitJobError;
    }

    // ---- Input, checked before anything changes.
    bool CheckInput(std::string* error) {
        if (!job.Load(o.job_file, error)) return false;
        if (!o.image.empty() && !image.Load(o.image, error)) return false;
        if (!ScanChipDir(o.chips_dir, &sockets, error)) return false;
        if (!o.report.empty()) {
            std::vector<std::pair<std::string, std::string>> inputs = {{o.job_file, "the job file"}};
            if (!o.image.empty()) inputs.push_back({o.image, "the image"});
            for (int s = 0; s < kSockets; ++s) inputs.push_back({ChipFilePath(o.chips_dir, s), "a chip file"});
            for (const auto& in : inputs)
                if (SameFile(o.report, in.first)) {
                    *error = "--report " + o.report + " is " + in.second + " (" + in.first + "); name another file";
                    return false;
                }
        }
        // One run at a time on a chip directory, for the whole run.
        if (!lock.Acquire(o.chips_dir, error)) return false;
        RemoveStaleTemporaries(o.chips_dir);
        // A save a stopped run committed is completed before the chips are read.
        if (!RecoverChipDir(o.chips_dir, error)) return false;
        const bool writes_chips =
            std::any_of(o.ops.begin(), o.ops.end(), [](Op op) { return op == Op::Erase || op == Op::Program; });
        if (writes_chips && !DirWritable(o.chips_dir, error)) return false;
        for (const Fault& f : o.faults)
            if (f.socket >= sockets) {
                *error = "fault \"" + f.text + "\" names socket index " + std::to_string(f.socket) + ", but " +
                         o.chips_dir + " has chips for " + std::to_string(sockets) + " socket(s)";
                return false;
            }
        reads = std::find(o.ops.begin(), o.ops.end(), Op::Read) != o.ops.end();
        if (reads && o.out_dir.empty()) {
            *error = "the read operation needs --out DIR for what it reads";
            return false;
        }
        if (o.read_socket >= sockets) {
            *error = "--read-socket " + std::to_string(o.read_socket) + ", but " + o.chips_dir + " has chips for " +
                     std::to_string(sockets) + " socket(s)";
            return false;
        }
        if (o.have_fpga && (o.fpga & 0x00FF0000u)) {
            *error = "--fpga " + Hex(o.fpga, 4) + ": the design code is 16 bits (revision in bits 24-31)";
            return false;
        }
        return true;
    }

    // ---- The programmer: FPGA generation, chips, faults.
    bool SetUpProgrammer(std::string* error) {
        if (o.have_fpga) {
            cfg.fpga_code = static_cast<uint16_t>(o.fpga & 0xFFFFu);
            uint8_t rev = static_cast<uint8_t>(o.fpga >> 24);
            if (rev == 0)
                rev = cfg.fpga_code == 0xF112 ? 2 : (cfg.fpga_code == 0xF110 || cfg.fpga_code == 0xF111) ? 6 : 0;
            cfg.fpga_revision = rev;
        }
        programmer = std::make_unique<sim::SimProgrammer>(cfg);
        sock.assign(kSockets, SocketResult{});
        for (int s = 0; s < sockets; ++s) {
            sock[static_cast<size_t>(s)].has_chip = true;
            if (!programmer->Chip(s).Load(ChipFilePath(o.chips_dir, s), error)) return false;
        }
        for (int s = sockets; s < kSockets; ++s) programmer->SetPresent(s, false);
        for (const Fault& f : o.faults) {
            f.Apply(*programmer);
            if (f.kind == Fault::Kind::kAbsent) sock[static_cast<size_t>(f.socket)].absent = true;
        }
        return true;
    }

    // Every input is good: from here on the job may change things.
    bool PrepareOutput(std::string* error) {
        if (reads) {
            std::error_code ec;
            fs::create_directories(o.out_dir, ec);
            if (!fs::is_directory(o.out_dir, ec)) {
                *error = "cannot create the output directory " + o.out_dir;
                return false;
            }
        }
        hw::SetBus(programmer.get());
        m_bus_set = true;
        return true;
    }

    // ---- The host with the job's parameters.
    void SetUpHost() {
        host = std::make_unique<host::JobHost>(*programmer, image.data.data(), image.data.size(), kDeviceBytes);
        host->SetJobType(JOB_TYPE_PROGRAM);
        for (const JobParam& p : job.params) {
            if (p.is_text) host->SetStringParam(p.name, p.text);
            else host->SetParam(p.name, p.value);
        }
        host->SetSockets(static_cast<uint8_t>((1u << sockets) - 1u));
        if (o.blocks < kBlocks)
            for (uint32_t b = o.blocks; b < kBlocks; ++b) {
                host->SectorEnableSet(SECTOR_OP_ERASE, b, 0);
                host->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
            }
    }

    // ---- The job.
    // What the runner calls back: image data, time, progress, read data,
    // and the moments around each operation's power-up and power-down.
    host::JobSettings Settings() {
        host::JobSettings js;
        js.job_blocks = o.blocks;
        js.image = [this](uint64_t off, uint8_t* dst, uint64_t n) { image.Copy(off, dst, n); };
        js.sim_clock_ns = [this] { return programmer->NowNs(); };
        js.set_dev_op = [this](AlgorithmTypes::DEV_OP_E op) { host->SetCurDevOp(op); };
        js.progress = [this](host::JobOp op, uint32_t done, uint32_t total) { Progress(op, done, total); };
        js.read_sink = [this](uint32_t, uint32_t, const uint8_t* data, uint64_t bytes) {
            if (read_file && std::fwrite(data, 1, static_cast<size_t>(bytes), read_file) != bytes) {
                std::fclose(read_file);
                read_file = nullptr;
            }
        };
        js.before_power_down = [this] { op_failures_end = host->Failures().size(); };
        js.after_power_up = [this](TolvAlgorithm* alg) { AfterPowerUp(alg); };
        return js;
    }

    void Progress(host::JobOp op, uint32_t done, uint32_t total) {
        if (tty) {
            std::fprintf(stderr, "\r%-10s %4u/%u blocks", host::JobOpName(op), done, total);
            if (done >= total) std::fprintf(stderr, "\n");
        } else {
            int q = static_cast<int>(uint64_t{done} * 4 / total);
            if (q != last_quarter) {
                last_quarter = q;
                std::fprintf(stderr, "%s: %u/%u blocks\n", host::JobOpName(op), done, total);
            }
        }
        std::fflush(stderr);
    }

    // After each power-up: the preview's erase selection, the scheme's block
    // count and the bad blocks the scan found on the sockets it scanned.
    void AfterPowerUp(TolvAlgorithm* alg) {
        op_failures_begin = host->Failures().size();
        StdNand* e = dynamic_cast<StdNand*>(alg);
        if (e && e->m_bb_mgr_p && running == Op::Erase && o.blocks < kBlocks)
            erase_covered = Ranges(SelectPreviewErase(*e, *host, o.blocks));
        if (e && e->m_bb_mgr_p && running == Op::Program) scheme_blocks = e->m_bb_mgr_p->NumBlocksProgGet();
        if (!e || !e->m_PrimaryBadBlockInfo_p) return;
        // Only the sockets in this power-up were scanned.
        const uint8_t active = host->ActiveMask();
        for (int s = 0; s < kSockets; ++s) {
            if (!(active & (1u << s))) continue;
            SocketResult& r = sock[static_cast<size_t>(s)];
            r.bad_blocks.clear();
            r.bad_known = true;
            for (uint32_t b = 0; b < kBlocks; ++b)
                if (e->m_PrimaryBadBlockInfo_p[b] & (1u << s)) r.bad_blocks.push_back(b);
        }
    }

    void RunOperations() {
        host::JobRunner runner(*host, Settings());
        if (runner.Load(&load_error) && runner.Initialize(&job_error)) {
            streaming = runner.Streaming();
            for (Op op : o.ops) {
                const uint8_t active = host->ActiveMask();
                if (active == 0) break;  // every socket failed
                if (op == Op::Read && !StartRead(active)) break;
                const bool error = RunOperation(runner, op, active);
                if (error || !load_error.empty()) break;
            }
        }
        runner.Unload();
        if (read_file) {
            std::fclose(read_file);
            std::error_code ec;
            fs::remove(read_path + ".part", ec);
        }
    }

    // Read reads one socket: --read-socket, or the first still in the job.
    bool StartRead(uint8_t active) {
        if (o.read_socket >= 0 && !(active & (1u << o.read_socket))) {
            load_error = "--read-socket " + std::to_string(o.read_socket) +
                         ": that socket is no longer in the job (it failed), nothing read";
            return false;
        }
        read_socket = o.read_socket >= 0 ? o.read_socket : 0;
        while (!(active & (1u << read_socket))) ++read_socket;
        host->SetSockets(static_cast<uint8_t>(1u << read_socket));
        host->SetReadSocket(read_socket);
        read_path = (fs::path(o.out_dir) / ("read-socket" + std::to_string(read_socket) + ".bin")).string();
        // Written under a temporary name and renamed once the whole read has
        // arrived: a file under the final name is always complete.
        read_file = std::fopen((read_path + ".part").c_str(), "wb");
        if (!read_file) {
            load_error = "cannot create " + read_path;
            return false;
        }
        return true;
    }

    // Runs one operation and records it; answers whether it raised an error.
    bool RunOperation(host::JobRunner& runner, Op op, uint8_t active) {
        last_quarter = -1;
        running = op;
        const size_t before = host->Failures().size();
        op_failures_begin = op_failures_end = SIZE_MAX;
        auto t0 = std::chrono::steady_clock::now();
        const uint8_t taking_part = host->ActiveMask();
        for (int s = 0; s < kSockets; ++s)
            if (taking_part & (1u << s)) sock[static_cast<size_t>(s)].took_part = true;
        OpRecord rec{op, {}, taking_part, 0};
        rec.r = runner.Run(ToJobOp(op));
        rec.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (size_t i = before; i < host->Failures().size(); ++i)
            failures.push_back({host->Failures()[i], op, Stage(i)});
        if (op == Op::Read) FinishRead(rec);
        NoteFailedSockets(op, rec, before);
        if (op == Op::Read) {
            // The other sockets come back for the operations after the read.
            uint8_t back = active;
            for (int s = 0; s < kSockets; ++s)
                if (sock[static_cast<size_t>(s)].failed) back = static_cast<uint8_t>(back & ~(1u << s));
            host->SetSockets(back);
        }
        const bool error = rec.r.error.raised;
        if (error) job_error = rec.r.error;
        records.push_back(std::move(rec));
        return error;
    }

    // Where a failure report of the running operation came from.
    const char* Stage(size_t i) const {
        return i < op_failures_begin ? "power-up" : i < op_failures_end ? "operation" : "power-down";
    }

    void FinishRead(const OpRecord& rec) {
        if (read_file && std::fclose(read_file) != 0) load_error = "cannot write " + read_path;
        else if (!read_file) load_error = "cannot write " + read_path;
        read_file = nullptr;
        std::error_code ec;
        if (load_error.empty() && rec.r.ran && rec.r.result == 0 && !rec.r.error.raised) {
            fs::rename(read_path + ".part", read_path, ec);
            if (ec) load_error = "cannot write " + read_path;
            else read_complete = true;
        }
        fs::remove(read_path + ".part", ec);  // what a failed read had written
        host->SetGangMode();
    }

    // Sockets that failed in this operation: by a failure report, or, when
    // the operation answered a failure, every socket that took part.
    void NoteFailedSockets(Op op, const OpRecord& rec, size_t before) {
        auto mark = [&](int s, const char* stage) {
            SocketResult& r = sock[static_cast<size_t>(s)];
            if (r.failed) return;
            r.failed = true;
            r.fail_op = op;
            r.fail_code = FailCode(op, rec.r.result);
            r.fail_stage = stage;
        };
        for (size_t i = before; i < host->Failures().size(); ++i)
            for (int s = 0; s < kSockets; ++s)
                if (host->Failures()[i].socket_mask & (1u << s)) mark(s, Stage(i));
        if (!rec.r.error.raised && rec.r.ran && OpFailed(op, rec.r.result))
            for (int s = 0; s < kSockets; ++s)
                if (rec.sockets & (1u << s)) mark(s, "operation");
    }

    // ---- The chips keep their state.
    // Saved when an operation that writes the chips ran (a power-up alone
    // writes nothing).
    void SaveChips() {
        changes = std::any_of(records.begin(), records.end(),
                              [](const OpRecord& r) { return r.r.ran && (r.op == Op::Erase || r.op == Op::Program); });
        if (!changes) return;
        std::vector<ChipToSave> chips;
        for (int s = 0; s < sockets; ++s)
            if (!sock[static_cast<size_t>(s)].absent) chips.push_back({s, &programmer->Chip(s), false, {}});
        SaveChipDir(o.chips_dir, &chips);
        for (const ChipToSave& c : chips) {
            SocketResult& r = sock[static_cast<size_t>(c.socket)];
            r.saved = c.saved;
            if (c.saved) continue;
            r.save_error = c.error;
            save_error += (save_error.empty() ? "" : "; ") + c.error;
        }
    }

    // ---- What the job left out without failing.
    void FindOmissions() {
        // Image blocks past the scheme's block count are not programmed.
        const uint64_t image_blocks = (image.data.size() + kBlockBytes - 1) / kBlockBytes;
        const uint64_t wanted = std::min<uint64_t>(image_blocks, o.blocks);
        not_programmed = scheme_blocks < wanted ? wanted - scheme_blocks : 0;
        if (records.empty()) return;
        // Job-file parameters no part of the job asked for: likely a typo;
        // only a warning, since job settings carry names meant for others
        // too. Also a text where the job reads a number (a quoted number)
        // and the other way round.
        const std::set<std::string>& numbers = host->NumberNamesAsked();
        const std::set<std::string>& texts = host->TextNamesAsked();
        for (const JobParam& p : job.params) {
            const bool as_number = numbers.count(p.name) != 0, as_text = texts.count(p.name) != 0;
            if (!as_number && !as_text) unread.push_back({&p, "no part of the job read"});
            else if (p.is_text && !as_text) unread.push_back({&p, "a number is read, but a quoted text is given, for"});
            else if (!p.is_text && !as_number) unread.push_back({&p, "a text is read, but a number is given, for"});
        }
        // Faults of a block or page that the job never reached (outside the
        // blocks it touched), or reached fewer times than their @N: named,
        // since the run proved nothing about them.
        for (const Fault& f : o.faults)
            if (f.Hits(*programmer) == 0) unused_faults.push_back(&f);
    }

    // ---- The report.
    void WriteReport() {
        if (o.report.empty()) return;
        JsonWriter w;
        w.BeginObject();
        w.String("job_file", o.job_file);
        w.String("chips", o.chips_dir);
        if (image.path.empty()) w.Null("image");
        else w.String("image", image.path);
        w.Number("image_bytes", image.data.size());
        w.Number("image_blocks_not_programmed", not_programmed);
        w.BeginArray("unread_parameters");
        for (const Unread& u : unread) w.String(nullptr, u.p->name);
        w.EndArray();
        w.Hex("fpga", uint64_t{cfg.fpga_code}, 4).Number("fpga_revision", cfg.fpga_revision);
        w.Number("blocks", o.blocks).Bool("preview", o.blocks < kBlocks);
        if (erase_covered.empty()) w.Null("erase_covered");
        else w.String("erase_covered", erase_covered);
        w.Bool("streaming", streaming);
        w.BeginArray("ops");
        for (Op op : o.ops) w.String(nullptr, OpName(op));
        w.EndArray();
        w.BeginArray("faults");
        for (const Fault& f : o.faults) w.String(nullptr, f.text);
        w.EndArray();
        w.BeginArray("unused_faults");
        for (const Fault* f : unused_faults) w.String(nullptr, f->text);
        w.EndArray();
        w.BeginArray("sockets");
        for (int s = 0; s < sockets; ++s) ReportSocket(w, s);
        w.EndArray();
        w.BeginArray("operations");
        for (const OpRecord& rec : records) {
            w.BeginObject();
            w.String("op", OpName(rec.op));
            w.Bool("ran", rec.r.ran);
            w.Signed("result", rec.r.result);
            w.Number("windows", rec.r.windows);
            w.Number("sim_time_ns", rec.r.sim_ns);
            w.Double("wall_time_s", rec.wall_s);
            if (rec.r.error.raised) w.String("error_in", rec.r.error.call);
            w.EndObject();
        }
        w.EndArray();
        if (read_socket >= 0) {
            w.BeginObject("read").Number("index", static_cast<uint64_t>(read_socket));
            w.Number("socket", static_cast<uint64_t>(4 - read_socket));
            if (read_complete) w.String("file", read_path);
            else w.Null("file");
            w.EndObject();
        }
        if (job_error.raised) {
            w.BeginObject("error");
            w.String("call", job_error.call).Signed("code", job_error.code).Signed("line", job_error.line);
            w.String("file", job_error.file).String("text", job_error.text);
            w.EndObject();
        } else {
            w.Null("error");
        }
        w.Number("host_memory_leaks", host->Leaks().size());
        w.BeginArray("event_log");
        for (const std::string& l : host->EventLog()) w.String(nullptr, l);
        w.EndArray();
        w.EndObject();
        WriteText(o.report, w.Text(), &report_error);
    }

    // The socket's result in words: its failure, "not finished" when the
    // job stopped, "idle" when it took part in no operation, else pass.
    const char* SocketVerdict(const SocketResult& r) const {
        if (job_error.raised || !load_error.empty()) return "not finished";
        return r.took_part ? "pass" : "idle";
    }

    void ReportSocket(JsonWriter& w, int s) const {
        const SocketResult& r = sock[static_cast<size_t>(s)];
        w.BeginObject();
        w.Number("index", static_cast<uint64_t>(s)).Number("socket", static_cast<uint64_t>(4 - s));
        w.String("chip_file", ChipFilePath(o.chips_dir, s));
        // "unchanged" when the job wrote nothing, else whether the new
        // content reached the file.
        w.String("chip_file_state", !changes || r.absent ? "unchanged" : r.saved ? "saved" : "not saved");
        if (r.save_error.empty()) w.Null("save_error");
        else w.String("save_error", r.save_error);
        w.Bool("absent", r.absent);
        if (r.failed) {
            w.BeginObject("result").String("op", OpName(r.fail_op)).Signed("code", r.fail_code);
            w.String("stage", r.fail_stage).EndObject();
        } else {
            w.String("result", SocketVerdict(r));
        }
        w.BeginArray("failures");
        for (const Failure& f : failures)
            if (f.f.socket_mask & (1u << s)) {
                w.BeginObject();
                w.String("during", OpName(f.during)).String("stage", f.stage);
                w.String("op", DevOpName(f.f.dev_op)).Number("dev_op", static_cast<uint64_t>(f.f.dev_op));
                w.Hex("address", f.f.address, 8);
                w.Number("block", f.f.address >> 12).Number("page", f.f.address & 0xFFF);
                w.Hex("expected", f.f.expected, 4);
                w.Hex("socket_mask", f.f.socket_mask, 2);
                w.EndObject();
            }
        w.EndArray();
        if (r.bad_known) {
            w.BeginArray("bad_blocks");
            for (uint32_t b : r.bad_blocks) w.Number(nullptr, b);
            w.EndArray();
        } else {
            w.Null("bad_blocks");
        }
        // What a real chip would punish (the first few kept by the chip model).
        const sim::NandChip& chip = programmer->Chip(s);
        w.Number("protocol_errors", chip.ErrorCount());
        w.BeginArray("protocol_events");
        for (size_t i = 0; i < chip.Events().size() && i < 8; ++i) {
            const sim::ProtocolEvent& ev = chip.Events()[i];
            w.BeginObject().String("kind", sim::ProtocolErrorName(ev.kind)).Hex("value", ev.value, 2);
            w.Number("row", ev.row).Number("column", ev.column).Number("cycle", ev.cycle).EndObject();
        }
        w.EndArray();
        w.EndObject();
    }

    // ---- The summary.
    void PrintSummary() {
        out << "job " << o.job_file << ": " << sockets << " socket(s), FPGA " << Hex(cfg.fpga_code, 4) << ", blocks 0-"
            << o.blocks - 1 << (o.blocks < kBlocks ? " (preview: --blocks)" : "")
            << (streaming ? ", image streamed from mass storage" : "") << "\n";
        if (!erase_covered.empty())
            out << "  the erase covered physical blocks " << erase_covered
                << " (where the scheme puts the preview's blocks, and the blocks past its block count, which a"
                   " whole-device erase always erases)\n";
        for (const OpRecord& rec : records) {
            char line[160];
            std::snprintf(line, sizeof line, "  %-10s answer %d, device time %s, wall %.2f s%s\n", OpName(rec.op),
                          rec.r.result, Seconds(rec.r.sim_ns).c_str(), rec.wall_s,
                          rec.r.error.raised ? "  (error raised)" : "");
            out << line;
        }
        for (int s = 0; s < sockets; ++s) PrintSocket(s);
        if (read_socket >= 0 && read_complete)
            out << "  read socket index " << read_socket << " into " << read_path << "\n";
        else if (read_socket >= 0)
            out << "  read socket index " << read_socket << ": the read did not finish, nothing written to "
                << read_path << "\n";
        out << "  chip files: " << ChipFilePath(o.chips_dir, 0);
        if (sockets > 1) out << " to " << ChipFilePath(o.chips_dir, sockets - 1);
        if (!changes) out << " (unchanged)\n";
        else if (save_error.empty()) out << " (saved)\n";
        else {
            out << " (NOT all saved)\n";
            for (int s = 0; s < sockets; ++s)
                if (!sock[static_cast<size_t>(s)].save_error.empty())
                    out << "  not saved: " << sock[static_cast<size_t>(s)].save_error << "\n";
        }
        if (not_programmed)
            out << "  image blocks " << scheme_blocks << " to " << scheme_blocks + not_programmed - 1 << " ("
                << not_programmed << " block(s)) were not programmed: the scheme places " << scheme_blocks
                << " blocks\n";
        if (!o.report.empty()) out << "  report: " << o.report << "\n";
    }

    void PrintSocket(int s) {
        const SocketResult& r = sock[static_cast<size_t>(s)];
        out << "  socket index " << s << " (socket " << 4 - s << "): ";
        if (r.failed) {
            out << "FAIL in " << OpName(r.fail_op) << ", result " << r.fail_code;
            if (std::string(r.fail_stage) != "operation") out << " (at its " << r.fail_stage << ")";
        } else if (std::string(SocketVerdict(r)) == "idle") {
            out << "idle (in no operation of this job)";
        } else {
            out << SocketVerdict(r);
        }
        if (r.absent) out << " (chip absent)";
        size_t nf = 0;
        const Failure* first = nullptr;
        for (const Failure& f : failures)
            if (f.f.socket_mask & (1u << s)) {
                if (!first) first = &f;
                ++nf;
            }
        if (first) {
            out << ", " << nf << " failure report(s), the first: " << DevOpName(first->f.dev_op) << " at block "
                << (first->f.address >> 12) << " page " << (first->f.address & 0xFFF) << " ("
                << Hex(first->f.address, 8) << ")";
        }
        const sim::NandChip& chip = programmer->Chip(s);
        if (chip.ErrorCount()) out << ", " << chip.ErrorCount() << " protocol error(s)";
        if (r.bad_known) {
            out << ", bad blocks:";
            if (r.bad_blocks.empty()) out << " none";
            for (size_t i = 0; i < r.bad_blocks.size() && i < 16; ++i) out << (i ? ", " : " ") << r.bad_blocks[i];
            if (r.bad_blocks.size() > 16) out << ", ... (" << r.bad_blocks.size() << ")";
        }
        out << "\n";
    }

    void PrintWarnings() {
        for (const Fault* f : unused_faults) {
            const uint32_t attempts = f->Attempts(*programmer);
            if (attempts == 0)
                err << "nandprog: warning: fault \"" << f->text << "\" was never reached: the job did not "
                    << f->Action() << " of socket index " << f->socket << "\n";
            else
                err << "nandprog: warning: fault \"" << f->text << "\" never took effect: the job did " << f->Action()
                    << " of socket index " << f->socket << " " << attempts << " time(s)\n";
        }
        for (const Unread& u : unread)
            err << "nandprog: warning: " << o.job_file << ": line " << u.p->line << ": " << u.why << " \""
                << Printable(u.p->name) << "\"\n";
    }

    // ---- Exit status with one line naming the problem.
    int ExitStatus() {
        if (!load_error.empty()) return Fail(load_error);
        if (job_error.raised)
            return Fail("error " + std::to_string(job_error.code) + " in " + job_error.call + " (" + job_error.file +
                        " line " + std::to_string(job_error.line) + ")" +
                        (job_error.text.empty() ? std::string() : ": " + OneLine(job_error.text)));
        if (!save_error.empty()) return Fail("chip file(s) not saved: " + save_error);
        if (!report_error.empty()) return Fail(report_error);
        std::string which;
        for (int s = 0; s < sockets; ++s)
            if (sock[static_cast<size_t>(s)].failed)
                which += (which.empty() ? "" : ", ") + std::to_string(s) + " (" +
                         OpName(sock[static_cast<size_t>(s)].fail_op) + ")";
        if (which.empty()) return kExitPassed;
        err << "nandprog: socket index(es) failed: " << which << "\n";
        return kExitSocketFailed;
    }

    struct Unread {
        const JobParam* p;
        const char* why;
    };

    const RunOptions& o;
    std::ostream& out;
    std::ostream& err;

    // Input and set-up.
    JobFile job;
    Image image;
    int sockets = 0;
    ChipDirLock lock;
    bool reads = false;
    sim::SimProgrammer::Config cfg;
    std::unique_ptr<sim::SimProgrammer> programmer;
    bool m_bus_set = false;
    std::unique_ptr<host::JobHost> host;
    std::vector<SocketResult> sock;

    // While the job runs.
    const bool tty = ::isatty(2) != 0;
    int last_quarter = -1;
    std::string read_path;
    std::FILE* read_file = nullptr;
    bool read_complete = false;  // read_path holds this job's whole read
    int read_socket = -1;
    // Where the failure reports of the running operation begin and end.
    size_t op_failures_begin = 0, op_failures_end = 0;
    Op running = Op::IdCheck;
    uint32_t scheme_blocks = UINT32_MAX;  // the scheme's block count, seen at the program's power-up
    std::string erase_covered;            // the physical blocks a preview's erase covered
    bool streaming = false;
    std::vector<OpRecord> records;
    std::vector<Failure> failures;
    host::JobError job_error;
    std::string load_error;

    // After the job.
    bool changes = false;  // an operation that writes the chips ran
    std::string save_error;
    uint64_t not_programmed = 0;
    std::vector<Unread> unread;
    std::vector<const Fault*> unused_faults;
    std::string report_error;
};

}  // namespace

int RunJob(const RunOptions& o, std::ostream& out, std::ostream& err) { return JobRun(o, out, err).Run(); }

}  // namespace nandprog
