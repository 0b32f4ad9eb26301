// The job driver: what a programmer's controller software does with the
// load module for one job. It loads the module (start-up, the signal 3
// handshake), calls Initialize once, then runs each operation of the job as
// PowerUp, the operation, PowerDown, and at the end sends signal 4 and
// unloads the module. Program, Verify and Read get the image in windows of a
// configurable number of blocks (ImagePageInfo). An error the system raises
// (FlashProgError) ends the host's call; it is caught at each call and kept
// with its code, line, file and text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/AlgorithmTypes.h"
#include "platform/FlashProgAPI.h"

class TolvAlgorithm;

namespace host {

enum class JobOp { IdCheck, BlankCheck, Erase, Program, Verify, Read };
const char* JobOpName(JobOp op);
AlgorithmTypes::DEV_OP_E JobOpDevOp(JobOp op);

struct JobError {
    bool raised = false;
    std::string call;  // the host's call that ended: "Initialize", "PowerUp", "program", ...
    int code = 0;
    int line = 0;
    std::string file;
    std::string text;
};

struct JobOpResult {
    JobOp op = JobOp::IdCheck;
    bool ran = false;      // the operation itself was called (PowerUp passed)
    int result = 0;        // its answer: the first non-zero window answer, else 0 (IDCheck: 1 passed, 0 failed)
    JobError error;        // raised by PowerUp, the operation or PowerDown
    uint64_t sim_ns = 0;   // simulated device time of PowerUp, the operation and PowerDown
    uint32_t windows = 0;  // windows handed over (Program, Verify, Read)
};

struct JobSettings {
    // Device geometry of the image.
    uint32_t device_blocks = 2048;
    uint32_t block_bytes = 64 * 2112;
    // Program, Verify and Read walk the blocks [0, job_blocks) in windows of
    // window_blocks blocks.
    uint32_t job_blocks = 2048;
    uint32_t window_blocks = 16;
    // Program and Verify windows come from the mass-storage stream (source
    // 4, stream position = image offset) when the engine streams
    // (IsSupported(ALG_SUPPORT_QUERY_ZORBEX) after Initialize); the window's
    // bytes are in memory as well.
    bool stream_when_supported = true;
    // Fills dst with n image bytes from the image offset (0xFF beyond the image).
    std::function<void(uint64_t offset, uint8_t* dst, uint64_t n)> image;
    // Gets the window's buffer after each Read window.
    std::function<void(uint32_t first_blk, uint32_t num_blks, const uint8_t* data, uint64_t bytes)> read_sink;
    // Simulated device time in nanoseconds (optional).
    std::function<uint64_t()> sim_clock_ns;
    // Progress of long operations: blocks done of total (optional).
    std::function<void(JobOp op, uint32_t done, uint32_t total)> progress;
    // Called after each successful PowerUp, before the operation (optional):
    // the place to look at what the power-up found.
    std::function<void(TolvAlgorithm* alg)> after_power_up;
    // Called before each PowerDown (optional).
    std::function<void()> before_power_down;
    // Sets the host's current operation before each call (optional).
    std::function<void(AlgorithmTypes::DEV_OP_E)> set_dev_op;
};

class JobRunner {
public:
    JobRunner(FlashProgAPI& api, JobSettings settings);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the module and hands the host interface over (signal 3); the
    // reply carries the algorithm object. False (with *error) when the module
    // does not answer.
    bool Load(std::string* error);
    // The engine's Initialize; false when it raised an error.
    bool Initialize(JobError* error);
    // PowerUp, the operation, PowerDown. PowerDown runs after a failed
    // PowerUp or operation too, so the supplies go off; the first error is
    // the one reported.
    JobOpResult Run(JobOp op);
    // Whether Program and Verify windows are handed over as stream windows.
    bool Streaming() const { return m_stream; }
    // Signal 4 (the module destroys the object and answers), then unload.
    void Unload();

    TolvAlgorithm* Algorithm() const { return m_alg; }
    // Test support: drives an algorithm object the test built, without the
    // load module (Load and Unload then do nothing).
    void UseAlgorithmForTest(TolvAlgorithm* alg) { m_alg = alg; }

private:
    int RunPaged(JobOp op, JobOpResult* r);
    void SetDevOp(AlgorithmTypes::DEV_OP_E op);

    FlashProgAPI& m_api;
    JobSettings m_set;
    TolvAlgorithm* m_alg = nullptr;
    bool m_loaded = false;
    bool m_stream = false;  // the engine streams Program and Verify windows
    uint32_t m_link = 0;    // the link process
};

}  // namespace host
