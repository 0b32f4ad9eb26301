// Streaming program and verify ("Zorbex"): on the streaming FPGA the image of
// a window comes straight from the programmer's mass storage into the FPGA's
// page RAM, and the page state machine programs or compares each page from
// there; the processor never copies the data of a one-buffer page. The run
// keeps exactly one page of stream data requested ahead of the page being
// started, and uses the page RAM as a ring. Pages the scheme gives per
// socket go through the registers, as in the software engines, while the
// stream moves past them.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "platform/hw.h"
#include "platform/ose.h"

namespace {
const char* const kFile = "core/stdnand_zx.cpp";
// The error line when the host has no buffer for the work.
const char* const kNoMemoryText = "No Enough Memory!";
// The error line when the scheme's page layout does not fit the streaming run.
const char* const kSchemeRefusedText = "ZX not compatible with this BBM\n";
constexpr uint8_t kPseudoMarker = 0xDE;
constexpr uint32_t kPseudoRun = 8;

// Whether n bytes of buf begin or end with a run of the pseudo marker.
bool MarkerRunAt(const uint8_t* buf, uint32_t n, bool atEnd) {
    if (n < kPseudoRun) return false;
    const uint8_t* p = atEnd ? buf + n - kPseudoRun : buf;
    for (uint32_t k = 0; k < kPseudoRun; ++k)
        if (p[k] != kPseudoMarker) return false;
    return true;
}
}  // namespace

int StdNand::GetNum512bPages(int n) { return n / 512 + (n % 512 != 0 ? 1 : 0); }

const char* StdNand::ZXRefusal(const ImagePageInfo& ipi) {
    (void)ipi;
    // The image mark check of one-buffer pages reads them back from the page
    // RAM, 32 bits at a time.
    if (m_bCheckBBMarkInDataFile && !m_bImageMarksChecked && (m_PageBytes % 4) != 0)
        return "the image's bad-block marks cannot be checked in the stream";
    if (NumDies() > 1) return "several dies";
    return nullptr;
}

int StdNand::ProgramStream(ImagePageInfo& ipi, AlgorithmTypes::DEV_OP_E op) {
    if (const char* why = ZXRefusal(ipi)) {
        dbgprintf("StdNand: no streaming run (%s), the page engine serves the window\n", why);
        return op == AlgorithmTypes::DEV_OP_PROGRAM ? Program_SM(ipi) : Verify_SM(ipi);
    }
    return PV_ZX(ipi, op);
}

int StdNand::ZX_Seek(uint64_t pos, int& fill, int& required, int& pages, uint32_t& bramAddr) {
    (void)pages;
    NANDHardwareAPI* z = m_nand_api_p;
    FlashProgAPI* api = Api();
    z->SD_MassStorageWaitDone();
    uint64_t stream = 0, position = 0, extra = 0;
    api->MassStorageCtl(MS_CMD_QUERY, &stream, &position, &extra);
    if (stream != 1) Raise(ALGERR_INCOMPATIBLE, 8665, kFile, nullptr);
    // The stream is positioned even when the host reports it at pos: the
    // page RAM only holds the stream's first bytes right after a seek, and
    // the FPGA's self tests and the page engine (whose buffers are that RAM
    // on this FPGA) overwrite it.
    dbgprintf("StdNand::PV_ZX: runnning Seek\n");
    stream = 1;
    position = pos;
    extra = 0;
    if (api->MassStorageCtl(MS_CMD_SEEK, &stream, &position, &extra) == 0) Raise(ALGERR_ZX_SEEK, 8678, kFile, nullptr);
    fill = 0x2000;
    required = 0;
    bramAddr = 0;
    if (z->ZX_MassStorageGetCurrentBRAMBuffer()) {
        fill += 0x2000;
        required += 0x2000;
        bramAddr += 0x2000;
    }
    z->SD_MassStorageWaitDone();
    z->ZX_MassStorageSetAddrWrapMode(1);
    z->ZX_MassStorageSetBRAMAddr(static_cast<uint32_t>(fill));
    return 1;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& w, int blk, int page) {
    const uint64_t i = uint64_t{m_PageBytes} * (static_cast<uint64_t>(static_cast<uint32_t>(blk)) * m_PagesPerBlk +
                                                static_cast<uint32_t>(page));
    w.beg_data_p = static_cast<uint8_t*>(Api()->MemAlloc(m_PageBytes));
    if (w.beg_data_p == nullptr) ExcErrorMsg(ALGERR_ASSERT, 8609, kFile, "assert failed: impi.beg_data_p != NULL");
    memset(w.beg_data_p, kPseudoMarker, m_PageBytes);
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", blk, page, static_cast<unsigned>(i));
    w.end_data_p = w.beg_data_p + m_PageBytes - 1;
    w.data_offset = static_cast<uint32_t>(i);
    w.data_offset_hi = static_cast<uint32_t>(i >> 32);
    w.first_blk = static_cast<uint32_t>(blk);
    w.num_blks = 1;
    w.reserved_b0 = 0;
    w.reserved_b1 = 1;
    w.reserved_w0 = 1;
    w.reserved_w1 = 1;
    w.reserved_b2 = 0;
    w.data_source = 1;
    w.stream_pos = i;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& w) {
    if (w.beg_data_p) Api()->MemFree(w.beg_data_p);
    w.beg_data_p = nullptr;
    w.end_data_p = nullptr;
}

namespace {
const char* const kPageFailText = "Prog/Verify fail @ blk %d, page %d\n";
const char* const kLastPageFailText = "Final Prog/Verify fail @ blk %d, page %d\n";
}  // namespace

// The state of one streaming run over one window: the blocks it covers, the
// stream's fill level in the page RAM, the page the state machine was last
// started on, and the run's result so far.
struct StdNand::ZXRun {
    StdNand& e;
    ImagePageInfo& ipi;
    const AlgorithmTypes::DEV_OP_E op;
    const bool verify;
    const int failCode;
    const char* const name;
    FlashProgAPI* const api;
    NANDHardwareAPI* const z;
    const uint32_t pb;  // bytes of a page

    // The blocks of the window the scheme has: [first, end); the window
    // asked for reaches reqEnd.
    uint32_t first = 0;
    uint64_t reqEnd = 0, end = 0;

    // The stream: where the window starts in it, and (counted wide: a
    // window's stream may exceed what 32 bits hold) how far the page RAM is
    // filled and how far it must be for the next page.
    uint64_t pos = 0;
    bool newWindow = false;
    int64_t fill = 0, required = 0;
    int numPages = 0;
    uint32_t bramAddr = 0;
    uint32_t loaded = 0;  // 512-byte pages loaded into the page RAM
    bool bank = false;

    // Host buffers released on every way out of the run (errors unwind).
    HostBuffer scratchBuf, perSocketBuf;
    uint8_t* scratch = nullptr;
    // The per-socket data of a page as the scheme first gave them (asked
    // again over the pseudo window, a scheme may answer in the same buffers).
    uint8_t* perSocket = nullptr;

    // The page the state machine was started on and has not answered for.
    bool pending = false;
    uint32_t pendBlk = 0, pendPage = 0;
    const int progTimeout;

    int result = DEV_RESULT_PASSED;
    uint32_t blk = 0;       // the block the run is at
    bool midBlock = false;  // the run stopped inside a block's stream

    ZXRun(StdNand& engine, ImagePageInfo& window, AlgorithmTypes::DEV_OP_E o)
        : e(engine),
          ipi(window),
          op(o),
          verify(o == AlgorithmTypes::DEV_OP_VERIFY),
          failCode(verify ? DEV_RESULT_VERIFY_FAILED : DEV_RESULT_PROGRAM_FAILED),
          name(verify ? "Verify " : "Program"),
          api(engine.Api()),
          z(engine.m_nand_api_p),
          pb(engine.m_PageBytes),
          progTimeout(static_cast<int>(engine.ProgramTimeout())) {}

    void FindBlocks() {
        first = ipi.first_blk;
        reqEnd = uint64_t{first} + ipi.num_blks;
        AlgorithmTypes::DEV_OP_E* cur = api->CurDevOpGet();
        const uint32_t limit = (cur && *cur == AlgorithmTypes::DEV_OP_READ_VERIFY) ? e.m_bb_mgr_p->NumBlocksReadGet()
                                                                                   : e.m_bb_mgr_p->NumBlocksProgGet();
        end = reqEnd < limit ? reqEnd : limit;
        dbgprintf("StdNand::PV_ZX runs blk %d to %d\n", (int)first, (int)(end - 1));
    }

    // The window's stream position, and the stream set up there.
    void OpenStream() {
        pos = ipi.stream_pos == ~0ull ? (uint64_t{ipi.data_offset_hi} << 32 | ipi.data_offset) : ipi.stream_pos;
        newWindow = pos != e.m_ZXStreamPos;
        int fill32 = 0, required32 = 0;
        e.ZX_Seek(pos, fill32, required32, numPages, bramAddr);
        fill = fill32;
        required = required32;
    }

    // Loads the stream into the page RAM until it holds `bytes` more.
    void Require(uint32_t bytes) {
        required += bytes;
        while (fill < required) {
            const int64_t want = required - fill;
            numPages = GetNum512bPages(want > 64 * 512 ? 64 * 512 : static_cast<int>(want));
            z->SD_MassStorageWaitDone();
            z->SD_MassStorageLoad(numPages);
            fill += int64_t{numPages} * 512;
            loaded += static_cast<uint32_t>(numPages);
        }
    }

    // The devices reset and selected, the machine cleared, the run's buffers
    // taken.
    void Begin() {
        result = e.ResetDevice() ? failCode : DEV_RESULT_PASSED;
        e.CeSet(PIN_LEVEL_LOW);
        if (api->SysEventGet()) result = DEV_RESULT_ABORTED;
        if (first < end) dbgprintf("StdNand::%s_ZX() blk %d to %d\n", name, (int)first, (int)(end - 1));
        z->SM_Clear();
        scratch = scratchBuf.Alloc(api, pb, 0, kFile, kNoMemoryText);
        perSocket = perSocketBuf.Alloc(api, MAX_SOCKET_NUM * pb, 0, kFile, kNoMemoryText);
    }

    // The stream of one block passed through the page RAM without a device
    // access (the page data land in a buffer of the run's own).
    void PassBlock() {
        Require(pb);
        for (uint32_t p = 0; p < e.m_PagesPerBlk; ++p) {
            if (p < e.m_PagesPerBlk - 1) Require(pb);
            z->ZX_CopyBRAMBuffer(scratch, pb, bramAddr, true);
            bramAddr += pb;
        }
    }

    // The devices' status register after a program, through the gang compare.
    uint16_t ProgramStatus() {
        hw::Write16(e.CompValueAddr(), static_cast<uint16_t>(e.m_ReadyBitMask | 0x80));
        hw::Write16(e.CompMaskAddr(), static_cast<uint16_t>(~(e.m_ReadyBitMask | 0x81)));
        e.Cle(0x70);
        uint16_t m = 0;
        for (int i = 0; i < (progTimeout > 0 ? progTimeout : 1); ++i) {
            m = e.GangRead();
            if (m == 0) break;
            e.SpinLoop(10);
        }
        hw::Write16(e.CompMaskAddr(), e.m_DefaultCompMask);
        return m;
    }

    // A page's failing sockets reported as every engine reports them; false
    // when the host stops the run.
    bool Report(uint32_t b, uint32_t page, uint16_t v, const char* what) {
        if ((v & 0x0F) == 0) return true;
        dbgprintf(what, (int)b, (int)page);
        return e.MisCompare(op, static_cast<uint8_t>(v & 0xFF), e.DeviceAddrCompute(b, page), 0);
    }

    // The state machine's answer for the page it was started on, reported
    // when reportIt; false when the host stops the run.
    bool Collect(bool reportIt, const char* what) {
        if (!pending) return true;
        pending = false;
        uint16_t v;
        if (verify) {
            v = z->SM_VerData_GetResult();
            if (v && reportIt) v = e.ProcessVerifyBitFail(pendBlk, pendPage, v, nullptr);
        } else {
            v = z->SM_ProgData_GetResult();
            // The machine reports time-outs only; the page's program status
            // is the devices' status register.
            if (v == 0 && reportIt) v = ProgramStatus();
        }
        if (!reportIt) return true;
        return Report(pendBlk, pendPage, v, what);
    }

    // The window's blocks, one after the other, until one fails or the host
    // stops the run.
    void Blocks() {
        for (blk = first; blk < end && result == DEV_RESULT_PASSED; ++blk) {
            if (api->SysEventGet()) {
                result = DEV_RESULT_ABORTED;
                break;
            }
            if (!Block()) break;
        }
        e.m_BlockMask = 0xF;
    }

    // One block; false when the run ends here.
    bool Block() {
        // Blocks the host did not select are not touched; their stream goes by.
        if (!api->SectorEnableGet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(blk + e.m_SectorBase))) {
            PassBlock();
            return true;
        }
        uint32_t skip = 0;
        if (verify) {
            const uint32_t perSector = e.m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk));
            e.m_ErrBitsPage = e.m_ErrBitsJob < perSector ? e.m_ErrBitsJob : perSector;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                e.m_ErrBitsLeft[s] = e.m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
            if (e.QueryExpOnChipECCState(static_cast<int>(blk))) skip = e.m_PageSpareWords;
        }
        uint32_t phys[MAX_SOCKET_NUM] = {blk, blk, blk, blk}, rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        e.BlockNumTranslate(blk, phys, rows, dies);
        e.m_BlockMask = e.SocketsWithBlock(phys);
        memcpy(e.m_BlockPhys, phys, sizeof phys);
        // A socket without a physical block fails its program (its data
        // cannot land); a verify leaves it out, as the page engine does.
        uint32_t reported = 0;
        if (!verify && !e.ReportNoPhysBlock(blk, 0xF, reported)) {
            result = failCode;
            return false;
        }
        if (e.m_BlockMask == 0) {
            PassBlock();
            return true;
        }
        // Sockets without a physical block sit the block out; the others
        // come back once the machine is done with each page.
        const bool blockNarrowed = e.m_BlockMask != 0xF;
        if (blockNarrowed) e.SetDutsState(e.m_BlockMask);
        for (uint32_t d = 0; d < e.NumDies() && result == DEV_RESULT_PASSED; ++d) {
            if (!e.CheckDieExist(d, dies) || !e.SwitchToDie(d, dies)) continue;
            Die(rows, skip, blockNarrowed);
        }
        if (blockNarrowed) e.SetDutsState(0xFF);
        e.m_BlockMask = 0xF;
        return true;
    }

    // The block's pages on one die.
    void Die(const uint32_t* rows, uint32_t skip, bool blockNarrowed) {
        // (No dummy read of the gang port here: the chips are not in data
        // output, and a read cycle would be out of their protocol.)
        z->SM_SetSwitchMask(2, 0);
        hw::Write16(e.CompMaskAddr(), e.m_DefaultCompMask);
        Require(pb);
        midBlock = true;
        for (uint32_t p = 0; p < e.m_PagesPerBlk && result == DEV_RESULT_PASSED; ++p)
            if (!Page(rows, p, skip, blockNarrowed)) break;
        // The last page's answer.
        if (!Collect(result == DEV_RESULT_PASSED, kLastPageFailText) && result == DEV_RESULT_PASSED) result = failCode;
        z->SM_ResetSwitchMask();
        if (result == DEV_RESULT_PASSED) midBlock = false;
    }

    // One page: its data from the scheme, checked against the stream, then
    // started on the machine or written or compared through the registers.
    // False when the block's page loop ends here.
    bool Page(const uint32_t* rows, uint32_t p, uint32_t skip, bool blockNarrowed) {
        if (p < e.m_PagesPerBlk - 1) Require(pb);
        const uint32_t n = e.m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        if (n != e.m_PageWords) e.Raise(ALGERR_GENERAL, 8890, kFile, "ZX des not support  partial page yet\n");
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data_pp[MAX_SOCKET_NUM] = {};
        e.m_bb_mgr_p->PageDataGet(blk, p, mode, data_pp, ipi);
        if (mode == BadBlockMgr::DATA_MODE_GANG) CheckStreamPage(p, data_pp);
        else if (mode == BadBlockMgr::DATA_MODE_SET) CheckPerSocketPage(p, n, mode, data_pp);
        else e.Raise(ALGERR_GENERAL, 8925, kFile, nullptr);
        CheckImageMarks(p, n, mode, data_pp);
        uint32_t addr[5] = {};
        e.GenerateDevAddr(rows, p, addr);
        z->SM_SetNandAddr(addr, bank);
        if (!Collect(true, kPageFailText)) {
            result = failCode;
            return false;
        }
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            z->ZX_StartOp(op, n - skip, bramAddr, true, newWindow, bank);
            pending = true;
            pendBlk = blk;
            pendPage = p;
            if (blockNarrowed && !Collect(true, kPageFailText)) result = failCode;
        } else {
            RegisterPage(rows, p, n, skip, mode, data_pp, blockNarrowed);
        }
        bramAddr += pb;
        bank = !bank;
        return true;
    }

    // A one-buffer page: only the window's own bytes of this page can come
    // from the stream.
    void CheckStreamPage(uint32_t p, unsigned char* const* data_pp) {
        const uint64_t at = uint64_t{pb} * (uint64_t{blk} * e.m_PagesPerBlk + p);
        const uint64_t off = uint64_t{ipi.data_offset_hi} << 32 | ipi.data_offset;
        const uintptr_t own = reinterpret_cast<uintptr_t>(ipi.beg_data_p) + static_cast<uintptr_t>(at - off);
        if (data_pp[0] == nullptr || reinterpret_cast<uintptr_t>(data_pp[0]) != own) {
            dbgprintf("This special BBM might can't run with ZX\n");
            e.Raise(ALGERR_GENERAL, 8913, kFile, "buf_p != data_pp[0]");
        }
    }

    // A page with a buffer per socket must not come from the window: asked
    // again over a window of marker bytes, what the scheme produces must not
    // carry the marker. The page's buffers are moved to the run's own copy.
    void CheckPerSocketPage(uint32_t p, uint32_t n, BadBlockMgr::DATA_MODE_E mode, unsigned char** data_pp) {
        const uint32_t nb = n * e.m_DataWidth / 8;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data_pp[s] == nullptr) continue;
            memcpy(perSocket + s * pb, data_pp[s], nb);
            data_pp[s] = perSocket + s * pb;
        }
        ImagePageInfo w;
        memset(&w, 0, sizeof w);
        w.stream_pos = ~0ull;
        e.CreatePseudoImagePageInfo(w, static_cast<int>(blk), static_cast<int>(p));
        // The pseudo window goes back to the host also when the scheme raises
        // inside PageDataGet.
        struct PseudoGuard {
            StdNand& e;
            ImagePageInfo& w;
            ~PseudoGuard() { e.DestroyPseudoImagePageInfo(w); }
        } guard{e, w};
        BadBlockMgr::DATA_MODE_E mode2 = mode;
        unsigned char* pp2[MAX_SOCKET_NUM] = {};
        e.m_bb_mgr_p->PageDataGet(blk, p, mode2, pp2, w);
        bool atStart = false, atEnd = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (pp2[s] == nullptr) continue;
            atStart = atStart || MarkerRunAt(pp2[s], nb, false);
            atEnd = atEnd || MarkerRunAt(pp2[s], nb, true);
        }
        if (atStart) e.Raise(ALGERR_INCOMPATIBLE, 8642, kFile, kSchemeRefusedText);
        if (atEnd) e.Raise(ALGERR_INCOMPATIBLE, 8651, kFile, kSchemeRefusedText);
    }

    // The image's bad-block marks, as the other engines check them; a
    // one-buffer page is read back from the page RAM.
    void CheckImageMarks(uint32_t p, uint32_t n, BadBlockMgr::DATA_MODE_E mode, unsigned char** data_pp) {
        if (!e.m_bCheckBBMarkInDataFile || e.m_bImageMarksChecked || !e.IsBBMarkPage(blk, p)) return;
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            z->SD_MassStorageWaitDone();
            z->ZX_CopyBRAMBuffer(scratch, pb, bramAddr, false);
            unsigned char* own[MAX_SOCKET_NUM] = {scratch, nullptr, nullptr, nullptr};
            e.CheckImageBadBlkmark(n, own, mode, blk, p, e.ImageMarkTableGet(n));
        } else {
            e.CheckImageBadBlkmark(n, data_pp, mode, blk, p, e.ImageMarkTableGet(n));
        }
    }

    // A page with a buffer per socket, programmed or compared through the
    // registers on the sockets that have data for it, while the stream
    // moves past it.
    void RegisterPage(const uint32_t* rows, uint32_t p, uint32_t n, uint32_t skip, BadBlockMgr::DATA_MODE_E mode,
                      unsigned char** data_pp, bool blockNarrowed) {
        const uint32_t m = e.CheckDutlife(mode, data_pp) & 0xF & e.m_BlockMask;
        if (m == 0) return;
        const bool narrowed = m != e.m_BlockMask;
        if (narrowed) e.SetDutsState(m);
        z->SM_ResetSwitchMask();
        if (!verify) {
            if (e.BlkAddSet(0x80, false, blk, rows, p, progTimeout, false) != 0) {
                result = failCode;
            } else {
                e.DataCyclesSet(data_pp, n);
                e.Cle(0x10);
                e.SpinLoop(10);
                if (e.BusyWait(progTimeout, AlgorithmTypes::DEV_OP_PROGRAM, e.DeviceAddrCompute(blk, p), true))
                    result = failCode;
                else if (!Report(blk, p, ProgramStatus(), kPageFailText)) result = failCode;
            }
        } else {
            if (e.PageRead(blk, rows, p, false)) result = DEV_RESULT_ADDRESS_FAILED;
            else result = e.PageVerifySet(blk, p, data_pp, n - skip);
        }
        z->SM_SetSwitchMask(2, 0);
        if (narrowed) e.SetDutsState(blockNarrowed ? e.m_BlockMask : 0xFF);
    }

    // A new window's remaining stream goes through the page RAM, unless the
    // run stopped inside a block.
    void PassRest() {
        const uint64_t passEnd = reqEnd < e.m_DevBlocks ? reqEnd : (end > e.m_DevBlocks ? end : e.m_DevBlocks);
        if (!newWindow || midBlock || blk >= passEnd) return;
        dbgprintf("StdNand::%s_ZX() blk %d to %d - Calc CRC\n", name, (int)blk, (int)(reqEnd - 1));
        for (uint64_t b = blk; b < passEnd; ++b) {
            PassBlock();
            if (fill != required)
                ExcErrorMsg(ALGERR_ASSERT, 9099, kFile,
                            "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }

    // The page RAM back to its plain use, and the host's stream position
    // past what the run loaded.
    void CloseStream() {
        z->SD_MassStorageWaitDone();
        z->ZX_MassStorageSetAddrWrapMode(0);
        z->SD_MassStorageSetNumPages(16);
        z->SM_ResetSwitchMask();
        e.m_ZXStreamPos = pos;
        if (loaded != 0) {
            uint64_t stream = 1, position = pos + uint64_t{loaded} * 512, extra = 0;
            api->MassStorageCtl(MS_CMD_POS_SET, &stream, &position, &extra);
        }
    }

    // The devices' final status, and the devices reset.
    int Finish() {
        if (result == DEV_RESULT_PASSED) result = e.ProgStatusCheck();
        if (e.ResetDevice()) result = failCode;
        return result;
    }
};

int StdNand::PV_ZX(ImagePageInfo& ipi, AlgorithmTypes::DEV_OP_E op) {
    if (op != AlgorithmTypes::DEV_OP_PROGRAM && op != AlgorithmTypes::DEV_OP_VERIFY)
        ExcErrorMsg(ALGERR_ASSERT, 8754, kFile, nullptr);
    ZXRun run(*this, ipi, op);
    run.FindBlocks();
    run.OpenStream();
    run.Begin();
    run.Blocks();
    run.PassRest();
    run.CloseStream();
    return run.Finish();
}
