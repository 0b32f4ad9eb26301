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

int StdNand::PV_ZX(ImagePageInfo& ipi, AlgorithmTypes::DEV_OP_E op) {
    if (op != AlgorithmTypes::DEV_OP_PROGRAM && op != AlgorithmTypes::DEV_OP_VERIFY)
        ExcErrorMsg(ALGERR_ASSERT, 8754, kFile, nullptr);
    const bool verify = op == AlgorithmTypes::DEV_OP_VERIFY;
    const int failCode = verify ? DEV_RESULT_VERIFY_FAILED : DEV_RESULT_PROGRAM_FAILED;
    const char* const name = verify ? "Verify " : "Program";
    FlashProgAPI* api = Api();
    NANDHardwareAPI* z = m_nand_api_p;

    // 1. The blocks of the window the scheme has.
    const uint32_t first = ipi.first_blk;
    const uint64_t reqEnd = uint64_t{first} + ipi.num_blks;
    AlgorithmTypes::DEV_OP_E* cur = api->CurDevOpGet();
    const uint32_t limit = (cur && *cur == AlgorithmTypes::DEV_OP_READ_VERIFY) ? m_bb_mgr_p->NumBlocksReadGet()
                                                                              : m_bb_mgr_p->NumBlocksProgGet();
    const uint64_t end = reqEnd < limit ? reqEnd : limit;
    dbgprintf("StdNand::PV_ZX runs blk %d to %d\n", (int)first, (int)(end - 1));

    // 2., 3. The window's stream position; the stream set up there.
    const uint64_t pos = ipi.stream_pos == ~0ull ? (uint64_t{ipi.data_offset_hi} << 32 | ipi.data_offset) : ipi.stream_pos;
    const bool newWindow = pos != m_ZXStreamPos;
    int fill32 = 0, required32 = 0, numPages = 0;
    uint32_t bramAddr = 0;
    ZX_Seek(pos, fill32, required32, numPages, bramAddr);
    // Counted wide: a window's stream may exceed what 32 bits hold.
    int64_t fill = fill32, required = required32;
    uint32_t loaded = 0;
    auto topUp = [&]() {
        while (fill < required) {
            const int64_t want = required - fill;
            numPages = GetNum512bPages(want > 64 * 512 ? 64 * 512 : static_cast<int>(want));
            z->SD_MassStorageWaitDone();
            z->SD_MassStorageLoad(numPages);
            fill += int64_t{numPages} * 512;
            loaded += static_cast<uint32_t>(numPages);
        }
    };

    // 4.
    int result = ResetDevice() ? failCode : 0;
    CeSet(PIN_LEVEL_LOW);
    if (api->SysEventGet()) result = 1;
    if (first < end) dbgprintf("StdNand::%s_ZX() blk %d to %d\n", name, (int)first, (int)(end - 1));
    z->SM_Clear();
    bool bank = false;
    const uint32_t pb = m_PageBytes;
    // Host buffers released on every way out of the run (errors unwind).
    HostBuffer scratchBuf;
    uint8_t* const scratch = scratchBuf.Alloc(api, pb, 0, kFile, "No Enough Memory!");
    // The per-socket data of a page as the scheme first gave them (asked
    // again over the pseudo window, a scheme may answer in the same buffers).
    HostBuffer perSocketBuf;
    uint8_t* const perSocket = perSocketBuf.Alloc(api, MAX_SOCKET_NUM * pb, 0, kFile, "No Enough Memory!");

    // The stream of one block passed through the page RAM without a device
    // access (the page data land in a buffer of the run's own).
    auto passBlock = [&]() {
        required += pb;
        topUp();
        for (uint32_t p = 0; p < m_PagesPerBlk; ++p) {
            if (p < m_PagesPerBlk - 1) {
                required += pb;
                topUp();
            }
            z->ZX_CopyBRAMBuffer(scratch, pb, bramAddr, true);
            bramAddr += pb;
        }
    };

    // The state machine's answer for the page it was started on, reported
    // as every engine reports it; false when the host stops the run.
    bool pending = false;
    uint32_t pendBlk = 0, pendPage = 0;
    const int progTimeout = static_cast<int>(DP32(0x28));
    auto programStatus = [&]() -> uint16_t {
        hw::Write16(CompValueAddr(), static_cast<uint16_t>(m_ReadyBitMask | 0x80));
        hw::Write16(CompMaskAddr(), static_cast<uint16_t>(~(m_ReadyBitMask | 0x81)));
        Cle(0x70);
        uint16_t m = 0;
        for (int i = 0; i < (progTimeout > 0 ? progTimeout : 1); ++i) {
            m = GangRead();
            if (m == 0) break;
            SpinLoop(10);
        }
        hw::Write16(CompMaskAddr(), m_DefaultCompMask);
        return m;
    };
    auto report = [&](uint32_t blk, uint32_t page, uint16_t v, const char* what) -> bool {
        if ((v & 0x0F) == 0) return true;
        dbgprintf(what, (int)blk, (int)page);
        return MisCompare(op, static_cast<uint8_t>(v & 0xFF), DeviceAddrCompute(blk, page), 0);
    };
    auto collect = [&](bool reportIt, const char* what) -> bool {
        if (!pending) return true;
        pending = false;
        uint16_t v;
        if (verify) {
            v = z->SM_VerData_GetResult();
            if (v && reportIt) v = ProcessVerifyBitFail(pendBlk, pendPage, v, nullptr);
        } else {
            v = z->SM_ProgData_GetResult();
            // The machine reports time-outs only; the page's program status
            // is the devices' status register.
            if (v == 0 && reportIt) v = programStatus();
        }
        if (!reportIt) return true;
        return report(pendBlk, pendPage, v, what);
    };

    // 5. The blocks.
    uint32_t blk = first;
    bool midBlock = false;  // the run stopped inside a block's stream
    for (; blk < end && result == 0; ++blk) {
        if (api->SysEventGet()) {
            result = 1;
            break;
        }
        // Blocks the host did not select are not touched; their stream goes by.
        if (!api->SectorEnableGet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(blk + m_SectorBase))) {
            passBlock();
            continue;
        }
        uint32_t skip = 0;
        if (verify) {
            const uint32_t perSector = m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk));
            m_ErrBitsPage = m_ErrBitsJob < perSector ? m_ErrBitsJob : perSector;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                m_ErrBitsLeft[s] = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
            if (QueryExpOnChipECCState(static_cast<int>(blk))) skip = m_PageSpareWords;
        }
        uint32_t phys[MAX_SOCKET_NUM] = {blk, blk, blk, blk}, rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(blk, phys, rows, dies);
        m_BlockMask = SocketsWithBlock(phys);
        memcpy(m_BlockPhys, phys, sizeof phys);
        // A socket without a physical block fails its program (its data
        // cannot land); a verify leaves it out, as the page engine does.
        uint32_t reported = 0;
        if (!verify && !ReportNoPhysBlock(blk, 0xF, reported)) {
            result = failCode;
            break;
        }
        if (m_BlockMask == 0) {
            passBlock();
            continue;
        }
        // Sockets without a physical block sit the block out; the others
        // come back once the machine is done with each page.
        const bool blockNarrowed = m_BlockMask != 0xF;
        if (blockNarrowed) SetDutsState(m_BlockMask);
        for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            // (No dummy read of the gang port here: the chips are not in
            // data output, and a read cycle would be out of their protocol.)
            z->SM_SetSwitchMask(2, 0);
            hw::Write16(CompMaskAddr(), m_DefaultCompMask);
            required += pb;
            topUp();
            midBlock = true;
            for (uint32_t p = 0; p < m_PagesPerBlk && result == 0; ++p) {
                if (p < m_PagesPerBlk - 1) {
                    required += pb;
                    topUp();
                }
                const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
                if (n != m_PageWords) Raise(ALGERR_GENERAL, 8890, kFile, "ZX des not support  partial page yet\n");
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
                unsigned char* data_pp[MAX_SOCKET_NUM] = {};
                m_bb_mgr_p->PageDataGet(blk, p, mode, data_pp, ipi);
                if (mode == BadBlockMgr::DATA_MODE_GANG) {
                    // Only the window's own bytes of this page can come from the stream.
                    const uint64_t at = uint64_t{pb} * (uint64_t{blk} * m_PagesPerBlk + p);
                    const uint64_t off = uint64_t{ipi.data_offset_hi} << 32 | ipi.data_offset;
                    const uintptr_t own = reinterpret_cast<uintptr_t>(ipi.beg_data_p) + static_cast<uintptr_t>(at - off);
                    if (data_pp[0] == nullptr || reinterpret_cast<uintptr_t>(data_pp[0]) != own) {
                        dbgprintf("This special BBM might can't run with ZX\n");
                        Raise(ALGERR_GENERAL, 8913, kFile, "buf_p != data_pp[0]");
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_SET) {
                    // The scheme's per-socket pages must not come from the
                    // window: asked again over a window of marker bytes, what
                    // it produces must not carry the marker.
                    const uint32_t nb = n * m_DataWidth / 8;
                    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                        if (data_pp[s] == nullptr) continue;
                        memcpy(perSocket + s * pb, data_pp[s], nb);
                        data_pp[s] = perSocket + s * pb;
                    }
                    ImagePageInfo w;
                    memset(&w, 0, sizeof w);
                    w.stream_pos = ~0ull;
                    CreatePseudoImagePageInfo(w, static_cast<int>(blk), static_cast<int>(p));
                    // The pseudo window goes back to the host also when the
                    // scheme raises inside PageDataGet.
                    struct PseudoGuard {
                        StdNand& e;
                        ImagePageInfo& w;
                        ~PseudoGuard() { e.DestroyPseudoImagePageInfo(w); }
                    } guard{*this, w};
                    BadBlockMgr::DATA_MODE_E mode2 = mode;
                    unsigned char* pp2[MAX_SOCKET_NUM] = {};
                    m_bb_mgr_p->PageDataGet(blk, p, mode2, pp2, w);
                    bool atStart = false, atEnd = false;
                    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                        if (pp2[s] == nullptr) continue;
                        atStart = atStart || MarkerRunAt(pp2[s], nb, false);
                        atEnd = atEnd || MarkerRunAt(pp2[s], nb, true);
                    }
                    if (atStart) Raise(ALGERR_INCOMPATIBLE, 8642, kFile, "ZX not compatible with this BBM\n");
                    if (atEnd) Raise(ALGERR_INCOMPATIBLE, 8651, kFile, "ZX not compatible with this BBM\n");
                } else {
                    Raise(ALGERR_GENERAL, 8925, kFile, nullptr);
                }
                // The image's bad-block marks, as the other engines check them.
                if (m_bCheckBBMarkInDataFile && !m_bImageMarksChecked && IsBBMarkPage(blk, p)) {
                    if (mode == BadBlockMgr::DATA_MODE_GANG) {
                        z->SD_MassStorageWaitDone();
                        z->ZX_CopyBRAMBuffer(scratch, pb, bramAddr, false);
                        unsigned char* own[MAX_SOCKET_NUM] = {scratch, nullptr, nullptr, nullptr};
                        CheckImageBadBlkmark(n, own, mode, blk, p, ImageMarkTableGet(n));
                    } else {
                        CheckImageBadBlkmark(n, data_pp, mode, blk, p, ImageMarkTableGet(n));
                    }
                }
                uint32_t addr[5] = {};
                GenerateDevAddr(rows, p, addr);
                z->SM_SetNandAddr(addr, bank);
                if (!collect(true, "Prog/Verify fail @ blk %d, page %d\n")) {
                    result = failCode;
                    break;
                }
                if (mode == BadBlockMgr::DATA_MODE_GANG) {
                    z->ZX_StartOp(op, n - skip, bramAddr, true, newWindow, bank);
                    pending = true;
                    pendBlk = blk;
                    pendPage = p;
                    if (blockNarrowed && !collect(true, "Prog/Verify fail @ blk %d, page %d\n")) result = failCode;
                } else {
                    const uint32_t m = CheckDutlife(mode, data_pp) & 0xF & m_BlockMask;
                    if (m != 0) {
                        const bool narrowed = m != m_BlockMask;
                        if (narrowed) SetDutsState(m);
                        z->SM_ResetSwitchMask();
                        if (!verify) {
                            if (BlkAddSet(0x80, false, blk, rows, p, progTimeout, false) != 0) {
                                result = failCode;
                            } else {
                                DataCyclesSet(data_pp, n);
                                Cle(0x10);
                                SpinLoop(10);
                                if (BusyWait(progTimeout, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(blk, p), true))
                                    result = failCode;
                                else if (!report(blk, p, programStatus(), "Prog/Verify fail @ blk %d, page %d\n"))
                                    result = failCode;
                            }
                        } else {
                            if (PageRead(blk, rows, p, false)) result = DEV_RESULT_ADDRESS_FAILED;
                            else result = PageVerifySet(blk, p, data_pp, n - skip);
                        }
                        z->SM_SetSwitchMask(2, 0);
                        if (narrowed) SetDutsState(blockNarrowed ? m_BlockMask : 0xFF);
                    }
                }
                bramAddr += pb;
                bank = !bank;
            }
            // The last page's answer.
            if (!collect(result == 0, "Final Prog/Verify fail @ blk %d, page %d\n") && result == 0) result = failCode;
            z->SM_ResetSwitchMask();
            if (result == 0) midBlock = false;
        }
        if (blockNarrowed) SetDutsState(0xFF);
        m_BlockMask = 0xF;
    }
    m_BlockMask = 0xF;

    // 6. A new window's remaining stream goes through the page RAM, unless the
    // run stopped inside a block.
    const uint64_t passEnd = reqEnd < m_DevBlocks ? reqEnd : (end > m_DevBlocks ? end : m_DevBlocks);
    if (newWindow && !midBlock && blk < passEnd) {
        dbgprintf("StdNand::%s_ZX() blk %d to %d - Calc CRC\n", name, (int)blk, (int)(reqEnd - 1));
        for (uint64_t b = blk; b < passEnd; ++b) {
            passBlock();
            if (fill != required)
                ExcErrorMsg(ALGERR_ASSERT, 9099, kFile,
                            "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }

    // 7., 8.
    z->SD_MassStorageWaitDone();
    z->ZX_MassStorageSetAddrWrapMode(0);
    z->SD_MassStorageSetNumPages(16);
    z->SM_ResetSwitchMask();
    m_ZXStreamPos = pos;
    if (loaded != 0) {
        uint64_t stream = 1, position = pos + uint64_t{loaded} * 512, extra = 0;
        api->MassStorageCtl(MS_CMD_POS_SET, &stream, &position, &extra);
    }

    // 9.
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = failCode;
    return result;
}
