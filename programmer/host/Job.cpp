/*
 * Runs device operations on the algorithm object that the load module supplies. Load starts the
 * module and fetches the object, Initialize prepares it and settles whether image data is
 * streamed, Run carries out one operation between PowerUp and PowerDown, and Unload ends the
 * module. Initialize and Run use the object without a check, so Load must have succeeded first.
 * Program, verify and read go through RunPaged in windows of blocks, while the other operations
 * are single calls. A FlashProgError from the algorithm is caught and turned into a JobError.
 */
#include "programmer/host/Job.h"

#include <algorithm>
#include <vector>

#include "core/ImagePageInfo.h"
#include "include/FlashAlg64"
#include "lm/LoadModule.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"

namespace host {

const char* JobOpName(JobOp op) {
    switch (op) {
    case JobOp::IdCheck: return "idcheck";
    case JobOp::BlankCheck: return "blankcheck";
    case JobOp::Erase: return "erase";
    case JobOp::Program: return "program";
    case JobOp::Verify: return "verify";
    case JobOp::Read: return "read";
    }
    // Reached for a value outside the enumeration. Run also uses these names as the failing call
    // in a JobError.
    return "?";
}

AlgorithmTypes::DEV_OP_E JobOpDevOp(JobOp op) {
    switch (op) {
    case JobOp::IdCheck: return AlgorithmTypes::DEV_OP_IDCHECK;
    case JobOp::BlankCheck: return AlgorithmTypes::DEV_OP_BLANKCHECK;
    case JobOp::Erase: return AlgorithmTypes::DEV_OP_ERASE;
    case JobOp::Program: return AlgorithmTypes::DEV_OP_PROGRAM;
    case JobOp::Verify: return AlgorithmTypes::DEV_OP_VERIFY;
    case JobOp::Read: return AlgorithmTypes::DEV_OP_READ;
    }
    return AlgorithmTypes::DEV_OP_NONE;
}

namespace {

// Run may call this twice, for the operation and again for PowerDown.
void Keep(JobError* e, const std::string& call, const FlashProgError& x) {
    if (e->raised) return;  // the first error is the one that ended the job
    e->raised = true;
    e->call = call;
    e->code = x.Code();
    e->line = x.Line();
    e->file = x.File();
    e->text = x.Text();
}

}  // namespace

JobRunner::JobRunner(FlashProgAPI& api, JobSettings settings) : m_api(api), m_set(std::move(settings)) {
    // A window of 0 blocks would keep the loop in RunPaged from advancing.
    if (m_set.window_blocks == 0) m_set.window_blocks = 1;
    m_set.job_blocks = std::min(m_set.job_blocks, m_set.device_blocks);
}

JobRunner::~JobRunner() { Unload(); }

bool JobRunner::Load(std::string* error) {
    if (m_loaded) return true;
    m_link = LoadModuleStart();
    // Set before Connect, so Unload also stops a module that did not answer.
    m_loaded = true;
    m_alg = ModuleLink(m_link).Connect(&m_api);
    if (!m_alg) {
        *error = "the load module did not answer signal 3 (no algorithm object)";
        return false;
    }
    return true;
}

void JobRunner::Unload() {
    if (!m_loaded) return;
    // The module answers signal 4 whether or not the object still exists.
    ModuleLink(m_link).Destruct();
    // The object belongs to the module, so the pointer is dropped before the module is unloaded.
    m_alg = nullptr;
    ose::Unload(m_link);
    m_loaded = false;
}

void JobRunner::SetDevOp(AlgorithmTypes::DEV_OP_E op) {
    if (m_set.set_dev_op) m_set.set_dev_op(op);
}

bool JobRunner::Initialize(JobError* error) {
    try {
        m_alg->Initialize();
        // The algorithm is asked just when the settings want streaming. RunPaged reads the result,
        // so Initialize comes before Run.
        m_stream = m_set.stream_when_supported &&
                   PagingViewOf(m_alg)->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_ZORBEX, nullptr);
    } catch (const FlashProgError& x) {
        Keep(error, "Initialize", x);
        return false;
    }
    return true;
}

int JobRunner::RunPaged(JobOp op, JobOpResult* r) {
    AlgImagePaging* paging = PagingViewOf(m_alg);
    const uint64_t window_bytes = uint64_t{m_set.window_blocks} * m_set.block_bytes;
    std::vector<uint8_t> buf(static_cast<size_t>(window_bytes));
    // With 10 job blocks and a window of 4, the windows start at 0, 4 and 8 and hold 4, 4 and 2
    // blocks.
    for (uint32_t first = 0; first < m_set.job_blocks; first += m_set.window_blocks) {
        uint32_t n = std::min(m_set.window_blocks, m_set.job_blocks - first);
        uint64_t offset = uint64_t{first} * m_set.block_bytes;
        uint64_t bytes = uint64_t{n} * m_set.block_bytes;
        // Cleared before a read so that bytes the algorithm does not fill reach the sink as 0xFF,
        // not as data of the previous window.
        if (op == JobOp::Read) std::fill(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(bytes), 0xFF);
        else if (m_set.image) m_set.image(offset, buf.data(), bytes);
        else std::fill(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(bytes), 0xFF);

        ImagePageInfo ipi{};
        ipi.beg_data_p = buf.data();
        // Points at the last byte, not one past it.
        ipi.end_data_p = buf.data() + bytes - 1;
        // The offset is split into two 32-bit halves: block 0x9000 of 0x20000 bytes lies at
        // 0x120000000, giving 0x20000000 here and 1 in the high half.
        ipi.data_offset = static_cast<uint32_t>(offset);
        ipi.data_offset_hi = static_cast<uint32_t>(offset >> 32);
        ipi.first_blk = first;
        ipi.num_blks = n;
        if (m_stream && op != JobOp::Read) {
            ipi.data_source = IMAGE_SOURCE_MASS_STORAGE;
            ipi.stream_pos = offset;
        } else {
            ipi.data_source = 0;
            ipi.stream_pos = ~uint64_t{0};
        }

        int res = 0;
        switch (op) {
        case JobOp::Program: res = paging->Program(ipi); break;
        case JobOp::Verify: res = paging->Verify(ipi); break;
        // Run sends just program, verify and read here, so this is the read case.
        default: res = paging->Read(ipi); break;
        }
        ++r->windows;
        if (op == JobOp::Read && m_set.read_sink) m_set.read_sink(first, n, buf.data(), bytes);
        if (m_set.progress) m_set.progress(op, first + n, m_set.job_blocks);
        // A non-zero result ends the job, but after the sink and progress calls, so the failing
        // window is counted and reported as well.
        if (res != 0) return res;
    }
    return 0;
}

// A raised error does not leave this method through the algorithm calls: it is kept in the result,
// and the power-down steps still follow.
JobOpResult JobRunner::Run(JobOp op) {
    JobOpResult r;
    r.op = op;
    uint64_t t0 = m_set.sim_clock_ns ? m_set.sim_clock_ns() : 0;
    const AlgorithmTypes::DEV_OP_E devop = JobOpDevOp(op);
    bool up = false;
    try {
        SetDevOp(devop);
        m_alg->PowerUp();
        up = true;
    } catch (const FlashProgError& x) {
        Keep(&r.error, "PowerUp", x);
    }
    if (up) {
        r.ran = true;
        // The hook runs outside the try blocks, so an exception from it leaves Run without the
        // power-down below.
        if (m_set.after_power_up) m_set.after_power_up(m_alg);
        try {
            SetDevOp(devop);
            switch (op) {
            case JobOp::IdCheck: r.result = static_cast<FlashAlg*>(m_alg)->IDCheck(); break;
            case JobOp::BlankCheck: r.result = static_cast<FlashAlg*>(m_alg)->BlankCheck(); break;
            case JobOp::Erase: r.result = static_cast<FlashAlg*>(m_alg)->Erase(); break;
            default: r.result = RunPaged(op, &r); break;
            }
            // These operations have no windows, so they report once as complete, whatever their
            // result; a raised error skips the report.
            if (m_set.progress && (op == JobOp::IdCheck || op == JobOp::BlankCheck || op == JobOp::Erase))
                m_set.progress(op, m_set.job_blocks, m_set.job_blocks);
        } catch (const FlashProgError& x) {
            Keep(&r.error, JobOpName(op), x);
        }
    }
    if (m_set.before_power_down) m_set.before_power_down();
    // Runs even when PowerUp raised. An error here is kept only if nothing failed earlier.
    try {
        SetDevOp(devop);
        m_alg->PowerDown();
    } catch (const FlashProgError& x) {
        Keep(&r.error, "PowerDown", x);
    }
    SetDevOp(AlgorithmTypes::DEV_OP_NONE);
    if (m_set.sim_clock_ns) r.sim_ns = m_set.sim_clock_ns() - t0;
    return r;
}

}  // namespace host
