// The program engines: the first-run work after power-up, the register-driven
// engine and the page-engine over two ping-pong block-RAM banks, the status
// check of each page just before the next goes out, free-page skipping and
// the scheme's pre-programmed blocks.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "core/stdnand_walk.h"
#include "platform/hw.h"
#include "platform/ose.h"

namespace {
const char* const kFile = "core/stdnand_prog.cpp";
// The error line when a pre-programmed block's image bytes cannot be had.
const char* const kImageBufText = "ImageBufGet Failed";
// First-run work still due after power-up (bits of m_FirstRunFlags beyond
// bit 0, the first program, and bit 1, the first verify).
constexpr uint8_t kMarksDue = 0x04;
constexpr uint8_t kFillDue = 0x08;
constexpr uint8_t kMarkPatternDue = 0x10;
// Entries of m_pPreProgFlags.
constexpr uint8_t kPreProgDeselected = 0x01;
constexpr uint8_t kPreProgWritten = 0x02;
}  // namespace

uint8_t StdNand::QueryExpOnChipECCState(int blk) {
    uint8_t s = static_cast<uint8_t>(m_bb_mgr_p->QueryExpOnChipECCState(blk));
    if (m_bHardwareECC) s |= 0xF;
    return s;
}

bool StdNand::ReportNoPhysBlock(uint32_t blk, uint32_t withData, uint32_t& reported) {
    const uint32_t bad = withData & ~m_BlockMask & ActiveDUTMaskGet() & 0xF & ~reported;
    if (bad == 0) return true;
    reported |= bad;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (bad & (1u << s))
            EvtLog("Block %d has no physical block on socket %d (0x%X): its data cannot be programmed", (int)blk,
                   MAX_SOCKET_NUM - s, (unsigned)m_BlockPhys[s]);
    return MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(bad), DeviceAddrCompute(blk, 0), 0);
}

// ---------------------------------------------------------------- status checks

int StdNand::GetProgResult(uint32_t blk, uint32_t* rows, uint32_t page) {
    (void)rows;
    (void)blk;
    (void)page;
    const uint16_t expect = static_cast<uint16_t>(m_ReadyBitMask | 0x80);
    hw::Write16(CompValueAddr(), expect);
    hw::Write16(CompMaskAddr(), static_cast<uint16_t>(~(m_ReadyBitMask | 0x81)));
    uint16_t m = 0;
    uint16_t verifyFail = 0;
    if (m_SMPending) {
        m_SMPending = false;
        m = m_nand_api_p->SM_ProgData_GetResult();
        if (m == 0) {
            // The machine answers time-outs only: the failed programs (and,
            // while it verifies each page, the mismatches) are in its
            // compare result, and the devices' status register tells which
            // of them are program failures.
            const uint16_t q = static_cast<uint16_t>(hw::Read32(m_nand_api_p->m_SM_COMP_Q_REG) & 0xF);
            Cle(0x70);
            const uint16_t st = GangRead() & 0xF;
            m = static_cast<uint16_t>(st | (m_bVerifyAfterProg ? 0 : q));
            if (m_bVerifyAfterProg) verifyFail = static_cast<uint16_t>(q & ~st);
        }
    } else if (m_ProgPending) {
        m_ProgPending = false;
        if (m_uSdelayBusyPoll) SpinLoop(static_cast<int>(10 * m_uSdelayBusyPoll));
        Cle(0x70);
        const int polls = static_cast<int>(ProgramTimeout());
        for (int i = 0; i < polls; ++i) {
            m = GangRead();
            if (m == 0) break;
            if (OrgFlags() & 0x2) Cle(0x70);
            SpinLoop(10);
        }
    }
    const uint16_t readBack = hw::Read16(CompValueAddr());
    // Later compares (the page engine's verify while programming among them)
    // see every data bit again.
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    const uint32_t addr = DeviceAddrCompute(m_LastProgBlk, m_LastProgPage);
    int result = DEV_RESULT_PASSED;
    if (m) {
        dbgprintf("Program fail, log_blk %d, page %d\n", (int)m_LastProgBlk, (int)m_LastProgPage);
        if (!MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(m & 0xFF), addr, readBack))
            result = DEV_RESULT_PROGRAM_FAILED;
    }
    if (verifyFail && result == DEV_RESULT_PASSED) {
        dbgprintf("Verify fail, blk %d, page %d\n", (int)m_LastProgBlk, (int)m_LastProgPage);
        if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(verifyFail), addr, 0))
            result = DEV_RESULT_PROGRAM_FAILED;
    }
    return result;
}

int StdNand::ProgStatusCheck() {
    // Every page's status is collected once: before the next page goes out,
    // at the end of a page-engine block, or here. With none awaiting, a poll
    // would only read again a status already reported (and report it once
    // more, under address 0).
    if (m_SMPending || m_ProgPending) return GetProgResult(m_LastProgBlk, nullptr, m_LastProgPage);
    return DEV_RESULT_PASSED;
}

// ---------------------------------------------------------------- free pages

int StdNand::CheckBlockFreePages(ImagePageInfo& ipi, uint32_t blk) {
    // The filler of a pre-programmed block beyond the image carries no image
    // data: what it holds says nothing about the image's block of that number.
    if (m_bPreProgFiller) return 1;
    if (blk < m_LastFreeCheckBlk) {
        ++m_LastFreeCheckBlk;
        return 1;
    }
    m_LastFreeCheckBlk = blk;
    // The bookkeeping covers the image blocks only.
    if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || blk >= m_ImageBlocks || m_pPageFreeStatus == nullptr) return 1;
    for (uint32_t page = 0; page < m_PagesPerBlk; ++page) {
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data_pp[MAX_SOCKET_NUM];
        const uint32_t n = PageDataFetch(*this, ipi, blk, page, mode, data_pp);
        if (mode != BadBlockMgr::DATA_MODE_GANG || data_pp[0] == nullptr) continue;
        const uint32_t bytes = n * m_DataWidth / 8;
        bool free = true;
        for (uint32_t k = 0; k < bytes && free; ++k) free = data_pp[0][k] == 0xFF;
        if (free) {
            const uint32_t bit = blk * m_PagesPerBlk + page;
            m_pPageFreeStatus[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage) {
        for (int page = static_cast<int>(m_PagesPerBlk) - 1; page >= 0; --page) {
            const uint32_t bit = blk * m_PagesPerBlk + static_cast<uint32_t>(page);
            if (!(m_pPageFreeStatus[bit / 8] & (1u << (bit % 8)))) break;
            m_pBlockLastFreeSpaceBgnPage[blk] = static_cast<uint16_t>(page);
        }
    }
    return 1;
}

namespace {
bool PageIsSkippedFree(const StdNand& e, uint32_t blk, uint32_t page) {
    if (blk >= e.m_ImageBlocks) return false;
    if (e.m_bSkipFreePages && e.m_pPageFreeStatus) {
        const uint32_t bit = blk * e.m_PagesPerBlk + page;
        return (e.m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
    }
    if (e.m_bSkipLastFreeSpace && e.m_pBlockLastFreeSpaceBgnPage) return page >= e.m_pBlockLastFreeSpaceBgnPage[blk];
    return false;
}
}  // namespace

// ---------------------------------------------------------------- data cycles

void StdNand::DataCyclesSet(uint8_t* const* data_pp, uint32_t n) {
    for (uint32_t w = 0; w < n; ++w) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint16_t v = 0;
            if (data_pp[s]) {
                v = m_DataWidth == 16 ? static_cast<uint16_t>((data_pp[s][2 * w] << 8) | data_pp[s][2 * w + 1])
                                      : data_pp[s][w];
            }
            hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], v);
        }
        const uint16_t sel = hw::Read16(m_nand_api_p->m_DUT_DATA_SEL_REG);
        hw::Write16(m_nand_api_p->m_DUT_DATA_SEL_REG, 0xFFFF);
        GangWrite(0);
        hw::Write16(m_nand_api_p->m_DUT_DATA_SEL_REG, sel);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], 0);
    }
}

// ---------------------------------------------------------------- register-driven engine

int StdNand::ProgramBlock_Std(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows) {
    CheckBlockFreePages(ipi, blk);
    uint32_t reported = 0;
    const int progTimeout = static_cast<int>(ProgramTimeout());
    for (uint32_t page = 0; page < m_PagesPerBlk; ++page) {
        if (PageIsSkippedFree(*this, blk, page)) continue;
        PageData pd;
        uint32_t m = pd.Fetch(*this, ipi, blk, page);
        if (m == 0) continue;
        if (!ReportNoPhysBlock(blk, m, reported)) return DEV_RESULT_PROGRAM_FAILED;
        if (m_bCheckBBMarkInDataFile && !m_bImageMarksChecked && IsBBMarkPage(blk, page))
            CheckImageBadBlkmark(pd.n, pd.data_pp, pd.mode, blk, page, ImageMarkTableGet(pd.n));
        // The previous page's status on every socket it went to, before the
        // sockets are narrowed to those with data for this page.
        int r = GetProgResult(blk, rows, page);
        if (r) return r;
        m &= m_BlockMask;
        if (m == 0) continue;
        const bool narrowed = m != 0xF;
        if (narrowed) SetDutsState(m);
        if (BlkAddSet(0x80, false, blk, rows, page, progTimeout, false)) {
            if (narrowed) SetDutsState(0xFF);
            return DEV_RESULT_ADDRESS_FAILED;
        }
        if (pd.mode == BadBlockMgr::DATA_MODE_GANG) PageProgramGang(pd.data_pp[0], pd.n);
        else DataCyclesSet(pd.data_pp, pd.n);
        Cle(0x10);
        SpinLoop(10);
        m_ProgPending = true;
        m_LastProgBlk = blk;
        m_LastProgPage = page;
        if (CmdFlags() & (1u << 12)) {
            r = GetProgResult(blk, rows, page);
            if (r) {
                if (narrowed) SetDutsState(0xFF);
                return r;
            }
        }
        if (narrowed) SetDutsState(0xFF);
    }
    return DEV_RESULT_PASSED;
}

int StdNand::Program_Std(ImagePageInfo& ipi) {
    dbgprintf("StdNand::Program() blk %d to %d\n", (int)ipi.first_blk, (int)(ipi.first_blk + ipi.num_blks - 1));
    const uint64_t end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksProgGet());
    int result = ResetDevice() ? DEV_RESULT_PROGRAM_FAILED : DEV_RESULT_PASSED;
    CeSet(PIN_LEVEL_LOW);
    m_bImageMarksChecked = false;
    m_ProgPending = m_SMPending = false;
    if (result == DEV_RESULT_PASSED)
        result = WalkBlocks(
            ipi.first_blk, end, SECTOR_OP_PROGRAM, m_SectorBase,
            [&](uint32_t, const uint32_t* phys) {
                m_BlockMask = SocketsWithBlock(phys);
                memcpy(m_BlockPhys, phys, sizeof m_BlockPhys);
                return 0xFu;
            },
            [&](uint32_t blk, uint32_t* rows, uint32_t*) {
                return FailsAs(ProgramBlock_Std(ipi, blk, rows), DEV_RESULT_PROGRAM_FAILED);
            });
    m_BlockMask = 0xF;
    // After a stop (1) the page awaiting its status is not polled.
    if (result == DEV_RESULT_PASSED) result = ProgStatusCheck();
    m_ProgPending = false;
    if (ResetDevice()) result = DEV_RESULT_PROGRAM_FAILED;
    if (result == DEV_RESULT_PASSED) m_bImageMarksChecked = true;
    return result;
}

// ---------------------------------------------------------------- page engine

int StdNand::ProgramBlock_SM(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows) {
    CheckBlockFreePages(ipi, blk);
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    int r = DEV_RESULT_PASSED;
    bool bank = false;
    uint32_t reported = 0;
    const int progTimeout = static_cast<int>(ProgramTimeout());
    for (uint32_t page = 0; page < m_PagesPerBlk && r == DEV_RESULT_PASSED; ++page) {
        if (PageIsSkippedFree(*this, blk, page)) continue;
        PageData pd;
        uint32_t m = pd.Fetch(*this, ipi, blk, page);
        if (m == 0) continue;
        if (!ReportNoPhysBlock(blk, m, reported)) {
            r = DEV_RESULT_PROGRAM_FAILED;
            break;
        }
        if (m_bCheckBBMarkInDataFile && !m_bImageMarksChecked && IsBBMarkPage(blk, page))
            CheckImageBadBlkmark(pd.n, pd.data_pp, pd.mode, blk, page, ImageMarkTableGet(pd.n));
        m &= m_BlockMask;
        if (m == 0) continue;
        pd.Stage(*this, rows, page, bank);
        // The previous page's result, before the sockets are narrowed; after
        // a stop no further page is started.
        r = GetProgResult(blk, rows, page);
        if (r) break;
        const bool narrowed = m != 0xF;
        if (narrowed) SetDutsState(m);
        if (pd.mode == BadBlockMgr::DATA_MODE_GANG) {
            m_nand_api_p->SM_DataWriteBuff8(pd.n, bank);
            m_SMPending = true;
            m_LastProgBlk = blk;
            m_LastProgPage = page;
            // The sockets come back only once the machine is done with them.
            if (narrowed) r = GetProgResult(blk, rows, page + 1);
        } else {
            m_nand_api_p->SM_ResetSwitchMask();
            // A wait the host answered with stop ends the block here, as on
            // the register-driven engine: no further page is started.
            if (BlkAddSet(0x80, false, blk, rows, page, progTimeout, false) == 0) {
                // These data go out by registers: the machine's verify while
                // programming does not see them.
                m_bSetPagesUnverified = true;
                DataCyclesSet(pd.data_pp, pd.n);
                Cle(0x10);
                SpinLoop(10);
                if (BusyWait(progTimeout, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(blk, page), true))
                    r = DEV_RESULT_PROGRAM_FAILED;
                m_ProgPending = true;
                m_LastProgBlk = blk;
                m_LastProgPage = page;
                if (narrowed && r == DEV_RESULT_PASSED) r = GetProgResult(blk, rows, page + 1);
            } else {
                r = DEV_RESULT_ADDRESS_FAILED;
            }
            m_nand_api_p->SM_SetSwitchMask(2, 1);
        }
        bank = !bank;
        if (narrowed) SetDutsState(0xFF);
    }
    if (r == DEV_RESULT_PASSED) r = GetProgResult(blk, rows, m_PagesPerBlk);
    m_nand_api_p->SM_ResetSwitchMask();
    return r;
}

int StdNand::Program_SM(ImagePageInfo& ipi) {
    const uint64_t end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", (int)ipi.first_blk, (int)(end - 1));
    if (end <= ipi.first_blk) return DEV_RESULT_PASSED;
    FlashProgAPI* api = Api();
    int result = ResetDevice() ? DEV_RESULT_PROGRAM_FAILED : DEV_RESULT_PASSED;
    CeSet(PIN_LEVEL_LOW);
    if (api->SysEventGet()) result = DEV_RESULT_ABORTED;
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    m_ProgPending = m_SMPending = false;
    if (result == DEV_RESULT_PASSED)
        result = WalkBlocks(
            ipi.first_blk, end, SECTOR_OP_PROGRAM, 0,
            [&](uint32_t, const uint32_t* phys) {
                m_BlockMask = SocketsWithBlock(phys);
                memcpy(m_BlockPhys, phys, sizeof m_BlockPhys);
                m_nand_api_p->SM_ResetSwitchMask();
                return 0xFu;
            },
            [&](uint32_t blk, uint32_t* rows, uint32_t*) {
                return FailsAs(ProgramBlock_SM(ipi, blk, rows), DEV_RESULT_PROGRAM_FAILED);
            });
    m_BlockMask = 0xF;
    m_nand_api_p->SM_ResetSwitchMask();
    if (result == DEV_RESULT_PASSED) result = ProgStatusCheck();
    // Nothing resets the devices while the machine still works on a page.
    if (m_SMPending) {
        (void)m_nand_api_p->SM_ProgData_GetResult();
        m_SMPending = false;
    }
    m_ProgPending = false;
    if (ResetDevice()) result = DEV_RESULT_PROGRAM_FAILED;
    return result;
}

// ---------------------------------------------------------------- Program

int StdNand::FirstRunWork() {
    FlashProgAPI* api = Api();
    if (m_FirstRunFlags & kFillDue) {
        uint32_t fill = 0;
        if (!api->SFValueGet("Fill bad block with zero", &fill)) fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
        if (fill == 1) FillBadBlock();
        m_FirstRunFlags &= static_cast<uint8_t>(~kFillDue);
    }
    if (m_FirstRunFlags & kMarkPatternDue) {
        uint32_t type = 0;
        if (api->SFValueGet("Bad block handling type", &type) && type == 88) MarkBadBlock();
        m_FirstRunFlags &= static_cast<uint8_t>(~kMarkPatternDue);
    }
    return PreProgVeriBlocks();
}

int StdNand::Program(ImagePageInfo& ipi) {
    SwitchToDie(0, nullptr);
    // Each piece of the first-run work runs once per power-up: a Program
    // that follows a failed one does not write over pages already written.
    if ((m_FirstRunFlags & 0x01) && (m_FirstRunFlags & kMarksDue) && m_BlocksToMarkType == BLOCKS_TO_MARK_WRITE) {
        m_FirstRunFlags &= static_cast<uint8_t>(~kMarksDue);
        WriteNewBadBlocks();
    }
    if (ResetDevice()) return DEV_RESULT_PROGRAM_FAILED;
    CeSet(PIN_LEVEL_LOW);
    if (m_FirstRunFlags & 0x01) {
        const int r = FirstRunWork();
        if (r) return r;
    }
    int result = UseSoftwareEngine()         ? Program_Std(ipi)
                 : StreamsWindow(*this, ipi) ? ProgramStream(ipi, AlgorithmTypes::DEV_OP_PROGRAM)
                                             : Program_SM(ipi);
    if (result == DEV_RESULT_PASSED) {
        if (m_pOTPInfo) result = ProgramOTP(ipi);
        if (result == DEV_RESULT_PASSED && ResetDevice()) result = DEV_RESULT_PROGRAM_FAILED;
    }
    m_FirstRunFlags &= static_cast<uint8_t>(~0x01);
    return result;
}

// ---------------------------------------------------------------- pre-programmed blocks

int StdNand::PreProgVeriBlocks() {
    if (static_cast<int>(m_bb_mgr_p->GetNumBlocksPreProg()) < 1) return DEV_RESULT_PASSED;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    FlashProgAPI* api = Api();
    const uint32_t bytes = m_PageBytes * m_PagesPerBlk;
    // Freed on every way out, also when a translation or the scheme raises.
    HostBuffer blockBuf;
    uint8_t* buffer = blockBuf.Alloc(api, bytes, 5745, kFile, "No Enough Memory!");
    ImagePageInfo win;
    memset(&win, 0, sizeof win);
    win.beg_data_p = buffer;
    win.end_data_p = buffer + bytes;
    win.num_blks = 1;
    win.stream_pos = ~0ull;
    int result = DEV_RESULT_PASSED;
    for (uint32_t i = 0;
         i < m_PreProgFlagsCount && static_cast<int>(i) < static_cast<int>(m_bb_mgr_p->GetNumBlocksPreProg()) &&
         result == DEV_RESULT_PASSED;
         ++i) {
        uint32_t physL[MAX_SOCKET_NUM] = {};
        uint32_t lb = m_bb_mgr_p->GetPreProgBlock(i, physL);
        const bool filler = lb >= m_ImageBlocks;
        if (!filler) {
            if (!api->SectorEnableGet(SECTOR_OP_PROGRAM, lb) && !(m_pPreProgFlags[i] & kPreProgDeselected)) continue;
            PreProgImageLoad(lb, buffer, bytes);
            api->SectorEnableSet(SECTOR_OP_PROGRAM, lb, 0);
            m_pPreProgFlags[i] |= kPreProgDeselected;
        } else {
            lb = m_DevBlocks - 1;
            memset(buffer, 0xFF, bytes);
        }
        if (api->SysEventGet()) {
            result = DEV_RESULT_ABORTED;
            break;
        }
        // A block written once since power-up is not written again.
        if (m_pPreProgFlags[i] & kPreProgWritten) continue;
        m_pPreProgFlags[i] |= kPreProgWritten;
        win.data_offset = lb * bytes;
        win.first_blk = lb;
        result = PreProgBlockWrite(win, lb, filler, physL);
    }
    blockBuf.Free();
    if (result == DEV_RESULT_PASSED) result = ProgStatusCheck();
    if (result == DEV_RESULT_PASSED) {
        SwitchToDie(0, nullptr);
        if (ResetDevice()) result = DEV_RESULT_PROGRAM_FAILED;
        CeSet(PIN_LEVEL_LOW);
    }
    return result;
}

// Block lb's image bytes into buffer: from its sector's first byte in the
// sector map.
void StdNand::PreProgImageLoad(uint32_t lb, uint8_t* buffer, uint32_t bytes) {
    if (lb >= GetNumSectors() || m_DevSectors_p == nullptr) Raise(ALGERR_INCOMPATIBLE, 5770, kFile, kImageBufText);
    const uint8_t* sec = DevTableBytes(m_DevSectors_p) + static_cast<size_t>(lb) * kDevSectorEntryBytes;
    const uint64_t first = devtable::Get32(sec, 0);
    const uint64_t offset = first * m_DataWidth / 8;
    void* dst = buffer;
    if (Api()->ImageBufGet(offset, &dst, bytes) < bytes) Raise(ALGERR_INCOMPATIBLE, 5770, kFile, kImageBufText);
}

// Programs and verifies one pre-programmed block (window win) on the
// physical blocks the scheme gives, die by die, by the register-driven engine.
int StdNand::PreProgBlockWrite(ImagePageInfo& win, uint32_t lb, bool filler, const uint32_t* physL) {
    uint32_t phys[MAX_SOCKET_NUM], rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = physL[s];
    BlockNumTranslate(0xFFFFFFFFu, phys, rows, dies);
    m_BlockMask = SocketsWithBlock(phys);
    memcpy(m_BlockPhys, phys, sizeof phys);
    int result = DEV_RESULT_PASSED;
    for (uint32_t d = 0; d < NumDies(); ++d) {
        if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
        int programmed;
        {
            struct FillerMark {
                bool& flag;
                ~FillerMark() { flag = false; }
            } mark{m_bPreProgFiller};
            m_bPreProgFiller = filler;
            programmed = ProgramBlock_Std(win, lb, rows);
        }
        if (programmed != DEV_RESULT_PASSED) {
            result = DEV_RESULT_PROGRAM_FAILED;
            break;
        }
        // The last page's status is a program result, the compare a
        // verify result.
        if (ProgStatusCheck() != DEV_RESULT_PASSED) {
            result = DEV_RESULT_PROGRAM_FAILED;
            break;
        }
        if (VerifyBlock_Std(win, lb, rows) != DEV_RESULT_PASSED) {
            result = DEV_RESULT_VERIFY_FAILED;
            break;
        }
    }
    m_BlockMask = 0xF;
    return result;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
    const int count = static_cast<int>(m_bb_mgr_p->GetNumBlocksPreProg());
    for (int i = 0; i < count && static_cast<uint32_t>(i) < m_PreProgFlagsCount && m_pPreProgFlags; ++i) {
        uint32_t phys[MAX_SOCKET_NUM] = {};
        const uint32_t lb = m_bb_mgr_p->GetPreProgBlock(static_cast<uint32_t>(i), phys);
        if (lb < m_ImageBlocks && (m_pPreProgFlags[i] & kPreProgDeselected))
            Api()->SectorEnableSet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(lb), 1);
        m_pPreProgFlags[i] = 0;
    }
}

// ---------------------------------------------------------------- image mark check helpers

const uint16_t* StdNand::ImageMarkTableGet(uint32_t nWords) {
    if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && nWords < 1024) return default_BBmark_16bitsmallpage;
    return nullptr;
}

bool StdNand::IsBBMarkPage(uint32_t blk, uint32_t page) {
    for (int j = 0; j < GetBBMarkPages(static_cast<int>(blk)); ++j)
        if (static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(blk), j)) == page) return true;
    return false;
}
