// Verify (register-driven and page engine, with bit-error allowances per page
// and per block), blank check, read into the scheme's buffers, and erase of
// the whole device or through the scheme.
#include <cstdio>
#include <cstring>
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "core/stdnand_walk.h"
#include "platform/hw.h"
#include "platform/ose.h"

namespace {
const char* const kFile = "core/stdnand_ops.cpp";
// The error line when the host has no buffer for the work.
const char* const kNoMemoryText = "No Enough Memory!";
// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xB goes to 0xA, 0x8, 0
// and gives 3.
int BitCount(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
}  // namespace

// ---------------------------------------------------------------- verify

uint16_t StdNand::ProcessVerifyBitFail(uint32_t blk, uint32_t page, uint16_t mask, int* counts) {
    // With counts the answer starts empty and failing sockets are added. From the register it
    // starts as the whole mask, and only sockets within their allowance are taken out.
    uint16_t answer = counts ? 0 : mask;
    uint32_t reg = 0;
    if (!counts) {
        reg = hw::Read32(m_nand_api_p->m_SM_BITERR_REG) & 0xFFFF;
        // A mismatch without any counted bits can't be weighed against an allowance, so the mask
        // stands as it is and no budget is charged.
        if (reg == 0) return mask;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t e;
        if (counts) {
            // Only the sockets the caller names (all with counts when 0).
            if (counts[s] <= 0 || (mask && !(mask & (1u << s)))) continue;
            e = static_cast<uint32_t>(counts[s]);
        } else {
            // A socket whose bit s + 4 is also set is not weighed: its bit stays in the answer and
            // it still fails. With mask 0x11 the answer is 0x11 whatever socket 0's count says.
            if (!(mask & (1u << s)) || (mask & (1u << (s + 4)))) continue;
            // The register holds four bits per socket: 0x0230 means 3 errors on socket 1 and 2 on
            // socket 2.
            e = (reg >> (4 * s)) & 0xF;
        }
        // The page engine counts at most 15 bits: a saturated count is over
        // any allowance of 15 or more.
        const bool saturated = !counts && e == 15;
        // Both limits must hold. With 4 bits allowed per page but only 3 left for the block, a
        // page with 4 errors fails; a count equal to the limit passes, except for the saturated
        // 15.
        if (saturated || e > m_ErrBitsPage || e > m_ErrBitsLeft[s]) {
            answer |= static_cast<uint16_t>(1u << s);
            EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors)", (int)blk, (int)page, MAX_SOCKET_NUM - s,
                   (int)e);
        } else {
            answer &= static_cast<uint16_t>(~(1u << s));
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", (int)blk, (int)page, MAX_SOCKET_NUM - s,
                      (int)e);
        }
        // The budget stops at 0 instead of wrapping, so after that a single counted error in the
        // same block fails the socket. The value ~0u means no limit and is not reduced. A page
        // that fails on its page allowance is charged as well.
        if (m_ErrBitsLeft[s] < e) {
            EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
                   (int)blk, (int)page, MAX_SOCKET_NUM - s, (int)e, (int)m_ErrBitsLeft[s]);
            m_ErrBitsLeft[s] = 0;
        } else if (m_ErrBitsLeft[s] != ~0u) {
            m_ErrBitsLeft[s] -= e;
        }
    }
    return answer;
}

// Compares the page the devices are now putting out with one buffer shared by all sockets.
// PageRead must have run just before. n counts words, so on a 16-bit device data must hold 2 * n
// bytes.
int StdNand::PageVerifyGang(uint32_t blk, uint32_t page, const uint8_t* data, uint32_t n) {
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    uint32_t stat[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint16_t m;
    std::unique_ptr<uint16_t[]> words;
    // The buffer keeps the high byte first, so bytes 0x12 0x34 become the word 0x1234. The words
    // are built by hand, independent of the host's byte order.
    if (m_DataWidth == 16) {
        words.reset(new uint16_t[n]);
        for (uint32_t k = 0; k < n; ++k) words[k] = static_cast<uint16_t>((data[2 * k] << 8) | data[2 * k + 1]);
    }
    // With no allowance the plain compare is enough: any mismatch fails, stat stays zero and no
    // block budget is charged.
    if (m_ErrBitsPage == 0) {
        m = m_DataWidth == 16 ? m_nand_api_p->DataCompareBuff16(words.get(), n)
                              : m_nand_api_p->DataCompareBuff8(data, n);
    } else {
        m = m_DataWidth == 16 ? m_nand_api_p->DataCompareBuff16(words.get(), n, static_cast<int>(m_ErrBitsPage), stat)
                              : m_nand_api_p->DataCompareBuff8(data, n, static_cast<int>(m_ErrBitsPage), stat);
        int counts[MAX_SOCKET_NUM];
        // The top byte of stat is the number of wrong bits and the low 24 bits the position
        // reached: 0x05000120 means 5 errors by position 0x120.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) counts[s] = static_cast<int>((stat[s] >> 24) & 0xFF);
        (void)ProcessVerifyBitFail(blk, page, 0, counts);
    }
    m &= 0xF;
    if (m) {
        if (m_ErrBitsPage)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (m & (1u << s))
                    EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", s,
                           (int)((stat[s] >> 24) & 0xFF), (int)(stat[s] & 0xFFFFFF), (int)blk, (int)page);
        // A mismatch ends the verify only when MisCompare returns false. When it returns true the
        // page counts as passed and the block goes on.
        if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(m), DeviceAddrCompute(blk, page),
                        hw::Read16(CompValueAddr())))
            return DEV_RESULT_VERIFY_FAILED;
    }
    return DEV_RESULT_PASSED;
}

// Compares a page where each socket has its own data, word by word through the registers. A null
// entry in data_pp means the socket takes no part: its expected word is 0 and its mismatches are
// ignored.
int StdNand::PageVerifySet(uint32_t blk, uint32_t page, uint8_t* const* data_pp, uint32_t n) {
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t failed = 0;
    for (uint32_t w = 0; w < n; ++w) {
        uint16_t expect[MAX_SOCKET_NUM];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            expect[s] = 0;
            if (data_pp[s])
                expect[s] = m_DataWidth == 16 ? static_cast<uint16_t>((data_pp[s][2 * w] << 8) | data_pp[s][2 * w + 1])
                                              : data_pp[s][w];
            hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], expect[s]);
        }
        // The expected words must be in the data registers before this mode bit is set, and the
        // bit covers just the one GangRead. It is cleared and the registers zeroed before the next
        // word or any early return.
        hw::Set16(m_nand_api_p->m_NAND_MODE_REG, 0x8);
        const uint16_t m = GangRead() & 0xF;
        hw::Clear16(m_nand_api_p->m_NAND_MODE_REG, 0x8);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], 0);
        if (!m) continue;
        uint32_t over = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // A socket that already failed this page is not counted further, so its count stays at
            // the value that was reported and it isn't reported again.
            if (!(m & (1u << s)) || (failed & (1u << s)) || !data_pp[s]) continue;
            const uint16_t got = hw::Read16(m_DutReadback[s]);
            // The differing bits are the wrong ones: expected 0xA5 and read 0xA1 give 0x04, one
            // error. On an 8-bit device the upper half of the register is cut off so that it can't
            // add errors.
            const uint32_t diff = static_cast<uint32_t>(expect[s] ^ got) & (m_DataWidth == 16 ? 0xFFFFu : 0xFFu);
            counts[s] += BitCount(diff);
            // The allowance itself still passes: with 4 bits allowed, the fifth wrong bit in the
            // page fails the socket.
            if (static_cast<uint32_t>(counts[s]) > m_ErrBitsPage) over |= 1u << s;
        }
        // A socket fails once per page, at the word where it passed its
        // allowance; other sockets' errors never count against it.
        if (over) {
            failed |= over;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (over & (1u << s)) {
                    EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors)", (int)blk, (int)page,
                           MAX_SOCKET_NUM - s, counts[s]);
                    if (m_ErrBitsPage)
                        EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", s,
                               counts[s], (int)w, (int)blk, (int)page);
                }
            // The failing word is added to the page address. If MisCompare returns true, the loop
            // goes on for the other sockets and failed keeps this one out.
            if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(over), DeviceAddrCompute(blk, page) + w,
                            0))
                return DEV_RESULT_VERIFY_FAILED;
        }
    }
    // The block budget takes each socket's page count once.
    const uint16_t sockets = static_cast<uint16_t>(~failed & 0xF);
    int rest[MAX_SOCKET_NUM];
    bool any = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A failed socket enters with 0. ProcessVerifyBitFail skips it for that reason, even when
        // all four failed and the mask 0 would name every socket.
        rest[s] = (sockets & (1u << s)) ? counts[s] : 0;
        any = any || rest[s] > 0;
    }
    if (any) {
        // These sockets all kept within the page allowance, so a failure here comes from the block
        // budget alone.
        const uint16_t f = ProcessVerifyBitFail(blk, page, sockets, rest);
        if (f && !MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(f), DeviceAddrCompute(blk, page), 0))
            return DEV_RESULT_VERIFY_FAILED;
    }
    return DEV_RESULT_PASSED;
}

namespace {
// When the block is expected to use on-chip ECC, the page's spare words are left off the end of
// the compare.
uint32_t SpareLeftOut(StdNand& e, uint32_t blk) {
    return e.QueryExpOnChipECCState(static_cast<int>(blk)) ? e.m_PageSpareWords : 0;
}
// Stops at 0, since the unsigned difference would wrap to a huge length: 1056 less 32 gives 1024,
// while 16 less 32 gives 0.
uint32_t WordsToCompare(uint32_t n, uint32_t leftOut) { return n > leftOut ? n - leftOut : 0; }
}  // namespace

// Verifies one block by registers, a page at a time: fetch the expected data, read the page,
// compare. m_BlockMask must already hold the sockets that have this block; Verify_Std sets it in
// its selector.
int StdNand::VerifyBlock_Std(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows) {
    const uint32_t perSector = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk)));
    // The stricter of the job's and the scheme's limits applies: 4 for the job and 2 for the block
    // give 2.
    m_ErrBitsPage = m_ErrBitsJob < perSector ? m_ErrBitsJob : perSector;
    // This path accepts only blocks without a real total limit. Totals of 0x0FFFFFFF and above
    // count as unlimited; a smaller one raises an error.
    if (static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk))) < 0x0FFFFFFFu) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Raise(ALGERR_INCOMPATIBLE, 8372, kFile, "TotallyErrorBitsAllowedInBlock not supported on Halvorn");
    }
    const uint32_t leftOut = SpareLeftOut(*this, blk);
    int result = DEV_RESULT_PASSED;
    for (uint32_t page = 0; page < m_PagesPerBlk && result == DEV_RESULT_PASSED; ++page) {
        PageData pd;
        const uint32_t m = pd.Fetch(*this, ipi, blk, page) & m_BlockMask;
        // No socket has both data for this page and a physical block, so the page isn't even read.
        if (m == 0) continue;
        // Declared before the read and alive to the end of the loop body, so the read and the
        // compare work on the same sockets.
        SocketNarrow narrow(*this, m);
        if (PageRead(blk, rows, page, false)) return DEV_RESULT_ADDRESS_FAILED;
        if (pd.mode == BadBlockMgr::DATA_MODE_GANG)
            result = PageVerifyGang(blk, page, pd.data_pp[0], WordsToCompare(pd.n, leftOut));
        else result = PageVerifySet(blk, page, pd.data_pp, WordsToCompare(pd.n, leftOut));
    }
    // Flag 0x10 asks for a die reset after each block. It also runs after a failed compare, and a
    // failed reset turns a pass into a verify failure.
    if ((ResetFlags() & 0x10) && ResetDie()) result = DEV_RESULT_VERIFY_FAILED;
    return result;
}

namespace {
// A read-and-verify job is bounded by the number of blocks read; every other operation, or none
// set, by the number programmed. WindowEnd then applies the window.
uint64_t VerifyEnd(StdNand& e, ImagePageInfo& ipi) {
    AlgorithmTypes::DEV_OP_E* op = e.Api()->CurDevOpGet();
    const uint32_t n = (op && *op == AlgorithmTypes::DEV_OP_READ_VERIFY) ? e.m_bb_mgr_p->NumBlocksReadGet()
                                                                         : e.m_bb_mgr_p->NumBlocksProgGet();
    return WindowEnd(ipi, n);
}
}  // namespace

int StdNand::Verify_Std(ImagePageInfo& ipi) {
    dbgprintf("StdNand::Verify() blk %d to %d\n", (int)ipi.first_blk, (int)(ipi.first_blk + ipi.num_blks - 1));
    const uint64_t end = VerifyEnd(*this, ipi);
    CeSet(PIN_LEVEL_LOW);
    int result = WalkBlocks(
        ipi.first_blk, end, SECTOR_OP_PROGRAM, m_SectorBase,
        [&](uint32_t, const uint32_t* phys) {
            // The selector lets all four sockets through and records the missing blocks in
            // m_BlockMask instead. VerifyBlock_Std combines that with each page's own sockets.
            m_BlockMask = SocketsWithBlock(phys);
            return 0xFu;
        },
        [&](uint32_t blk, uint32_t* rows, uint32_t*) {
            return FailsAs(VerifyBlock_Std(ipi, blk, rows), DEV_RESULT_VERIFY_FAILED);
        });
    // The mask belongs to the last block walked and is opened again, so that later work isn't
    // narrowed by it.
    m_BlockMask = 0xF;
    if (ResetDevice()) result = DEV_RESULT_VERIFY_FAILED;
    return result;
}

// Verifies one block with the page engine, overlapping the work: while one page is compared, the
// next is staged in the other bank. Page 0 starts in bank 0; page 1 is staged in bank 1, then page
// 0 is collected and page 1 started.
int StdNand::VerifyBlock_SM(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows) {
    const uint32_t perSector = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk)));
    m_ErrBitsPage = m_ErrBitsJob < perSector ? m_ErrBitsJob : perSector;
    // Each block starts with a fresh budget per socket, which ProcessVerifyBitFail reduces as
    // pages are collected. It must be set before the first collect.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        m_ErrBitsLeft[s] = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk)));
    const uint32_t leftOut = SpareLeftOut(*this, blk);
    // A verify level above 1 checks only the first part of the block: 64 pages at level 2 means
    // pages 0 to 31. The level must not be 0.
    const uint32_t pages = m_PagesPerBlk / m_VerifyLevel;
    int result = DEV_RESULT_PASSED;
    bool bank = false;
    bool pending = false;  // a compare started and not collected yet
    uint32_t pendingPage = 0;
    // Collects the started compare once and reports it with its own page.
    auto collect = [&]() {
        // Returning a pass when nothing is outstanding lets the loop call this before every start
        // and again at the end without tracking the first page.
        if (!pending) return DEV_RESULT_PASSED;
        pending = false;
        const uint8_t v = m_nand_api_p->SM_VerData_GetResult();
        if (v == 0) return DEV_RESULT_PASSED;
        // A mismatch can still pass: with v 0x1, register 0x0002 and 4 bits allowed, the answer is
        // 0 if the budget covers the 2 errors.
        const uint16_t f = ProcessVerifyBitFail(blk, pendingPage, v, nullptr);
        if (f & 0xF) {
            dbgprintf("Verify fail, blk %d, page %d\n", (int)blk, (int)pendingPage);
            if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(f & 0xFF),
                            DeviceAddrCompute(blk, pendingPage), hw::Read16(CompValueAddr())))
                return DEV_RESULT_VERIFY_FAILED;
        }
        return DEV_RESULT_PASSED;
    };
    for (uint32_t page = 0; page < pages && result == DEV_RESULT_PASSED; ++page) {
        PageData pd;
        const uint32_t m = pd.Fetch(*this, ipi, blk, page) & m_BlockMask;
        if (m == 0) continue;
        // Staging comes before collect to use the time of the running compare. That relies on bank
        // naming the buffer the running compare does not use.
        pd.Stage(*this, rows, page, bank);
        result = collect();
        // This failure belongs to the earlier page. The page just staged is dropped without being
        // compared.
        if (result) break;
        SocketNarrow narrow(*this, m);
        if (pd.mode == BadBlockMgr::DATA_MODE_GANG) {
            m_nand_api_p->SM_DataCompareBuff8(WordsToCompare(pd.n, leftOut), bank, true);
            pending = true;
            pendingPage = page;
            // Sockets taken out come back only after their compare.
            if (narrow.on) result = collect();
        } else {
            // A page with data per socket goes through the registers, so the engine's switch mask
            // is released first and taken back afterwards, also when the read fails. The collect
            // above has already left the engine with no compare outstanding.
            m_nand_api_p->SM_ResetSwitchMask();
            if (PageRead(blk, rows, page, false)) result = DEV_RESULT_ADDRESS_FAILED;
            else result = PageVerifySet(blk, page, pd.data_pp, WordsToCompare(pd.n, leftOut));
            m_nand_api_p->SM_SetSwitchMask(2, 1);
        }
        // Only a staged page changes the bank; a page skipped for lack of sockets leaves it alone.
        bank = !bank;
    }
    // The last compare is still outstanding when the loop ends normally; without this collect its
    // errors would go unreported.
    if (result == DEV_RESULT_PASSED) result = collect();
    else if (pending) (void)m_nand_api_p->SM_VerData_GetResult();  // the machine is idle before anything else
    return result;
}

int StdNand::Verify_SM(ImagePageInfo& ipi) {
    const uint32_t pages = m_PagesPerBlk / m_VerifyLevel;
    const uint64_t end = VerifyEnd(*this, ipi);
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", (int)ipi.first_blk, (int)(end - 1));
    if (pages != m_PagesPerBlk)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", (int)pages);
    // An empty range passes before the devices are touched.
    if (end <= ipi.first_blk) return DEV_RESULT_PASSED;
    AlgorithmTypes::DEV_OP_E* op = Api()->CurDevOpGet();
    // Pages with a buffer per socket went out by registers, unverified: then
    // the separate verify runs all the same.
    if (m_bVerifyAfterProg && op && *op == AlgorithmTypes::DEV_OP_PROG_VERIFY && !m_bSetPagesUnverified) {
        dbgprintf("%s - Skip separate Verify\n", strSFVerfiyAfterProg);
        return DEV_RESULT_PASSED;
    }
    FlashProgAPI* api = Api();
    if (ResetDevice()) return DEV_RESULT_VERIFY_FAILED;
    if (api->SysEventGet()) return DEV_RESULT_ABORTED;
    CeSet(PIN_LEVEL_LOW);
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    int result = WalkBlocks(
        ipi.first_blk, end, SECTOR_OP_PROGRAM, 0,
        [&](uint32_t, const uint32_t* phys) {
            m_BlockMask = SocketsWithBlock(phys);
            // The switch mask is set up anew for each block, so that a block doesn't depend on the
            // state the one before it left.
            m_nand_api_p->SM_ResetSwitchMask();
            m_nand_api_p->SM_SetSwitchMask(2, 1);
            return 0xFu;
        },
        [&](uint32_t blk, uint32_t* rows, uint32_t*) {
            return FailsAs(VerifyBlock_SM(ipi, blk, rows), DEV_RESULT_VERIFY_FAILED);
        });
    m_BlockMask = 0xF;
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice()) result = DEV_RESULT_VERIFY_FAILED;
    return result;
}

// Picks one of three ways: registers, streaming through ProgramStream, or the page engine. The OTP
// area follows only after the blocks pass, and the closing reset runs only on a pass, so it can't
// replace an earlier error code.
int StdNand::Verify(ImagePageInfo& ipi) {
    SwitchToDie(0, nullptr);
    m_FirstRunFlags &= static_cast<uint8_t>(~0x02);
    int result = UseSoftwareEngine()         ? Verify_Std(ipi)
                 : StreamsWindow(*this, ipi) ? ProgramStream(ipi, AlgorithmTypes::DEV_OP_VERIFY)
                                             : Verify_SM(ipi);
    if (result == DEV_RESULT_PASSED) {
        if (m_pOTPInfo) result = VerifyOTP(ipi);
        if (result == DEV_RESULT_PASSED && ResetDevice()) result = DEV_RESULT_VERIFY_FAILED;
    }
    return result;
}

// ---------------------------------------------------------------- read

int StdNand::Read(ImagePageInfo& ipi) {
    const uint64_t end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", (int)ipi.first_blk, (int)(end - 1));
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    CeSet(PIN_LEVEL_LOW);
    FlashProgAPI* api = Api();
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    // The read socket: bits 8-9 of the socket-selection register.
    const uint16_t readDut = static_cast<uint16_t>((hw::Read16(theLM_Phapi.m_dutSel_p) >> 8) & 3);
    // Without a register address the read socket is unknown, and then no block is skipped on its
    // account.
    const bool haveReadDut = theLM_Phapi.m_dutSel_p != 0;
    const uint32_t wb = m_DataWidth / 8;
    // A block is skipped when the read socket has no physical block for it.
    const auto sockets = [&](uint32_t, const uint32_t* phys) {
        return haveReadDut && NoPhysBlock(phys[readDut]) ? 0u : 0xFu;
    };
    const auto readBlock = [&](uint32_t blk, uint32_t* rows, uint32_t*) {
        for (uint32_t page = 0; page < m_PagesPerBlk; ++page) {
            unsigned char* data_p = nullptr;
            uint32_t n = static_cast<uint32_t>(m_bb_mgr_p->NumWordsReadPerPageGet(blk, page));
            // The scheme's count is held to one device page, whatever it asks for.
            if (n > m_PageWords) n = m_PageWords;
            m_bb_mgr_p->PageDataGetRead(blk, page, data_p, ipi);
            // No buffer from the scheme means that the page isn't wanted; it is skipped without a
            // read.
            if (data_p == nullptr) continue;
            // A page that lands in the window never runs past its end.
            if (data_p >= ipi.beg_data_p && data_p <= ipi.end_data_p) {
                // end_data_p is the last valid byte, hence the + 1. With 100 bytes of room on a
                // 16-bit device, n drops to 50 words; an odd byte left over is not filled. A
                // buffer outside the window keeps its full n.
                const uint64_t room = static_cast<uint64_t>(ipi.end_data_p - data_p) + 1;
                if (static_cast<uint64_t>(n) * wb > room) n = static_cast<uint32_t>(room / wb);
            }
            // The read command and address go out in command mode; the switch to read mode must
            // come after them and before the data transfer.
            api->AccessModeSet(ACCESS_MODE_CMD);
            if (PageRead(blk, rows, page, false)) return DEV_RESULT_READ_FAILED;
            api->AccessModeSet(ACCESS_MODE_READ);
            SingleReadData(data_p, n);
        }
        return DEV_RESULT_PASSED;
    };
    int result = WalkBlocks(ipi.first_blk, end, kNoSectorSelect, 0, sockets, readBlock);
    if (result == DEV_RESULT_PASSED && m_pOTPInfo) result = ReadOTP(ipi);
    // The reset needs command mode too, and the interface is put back to read mode whatever the
    // outcome.
    api->AccessModeSet(ACCESS_MODE_CMD);
    if (ResetDevice()) result = DEV_RESULT_READ_FAILED;
    api->AccessModeSet(ACCESS_MODE_READ);
    // The scheme hears of new data only when the blocks, the OTP area and the final reset have all
    // succeeded.
    if (result == DEV_RESULT_PASSED) m_bb_mgr_p->NewImageDataNotify();
    return result;
}

// ---------------------------------------------------------------- blank check

namespace {
// The sockets the scheme leaves to blank check for a block (0xF all, 0 none),
// through page 0 of a window over the scratch buffer.
uint32_t BlankSockets(StdNand& e, uint8_t* buffer, uint32_t blk) {
    // Without a scratch buffer the scheme has no say in the blank check, and all four sockets are
    // checked.
    if (buffer == nullptr) return 0xF;
    ImagePageInfo win;
    memset(&win, 0, sizeof win);
    win.beg_data_p = buffer;
    // The window describes a whole block, but the callers' scratch buffer holds just two pages.
    // Only page 0 may be fetched through it.
    win.end_data_p = buffer + e.m_PagesPerBlk * e.m_PageBytes;
    win.num_blks = 1;
    win.stream_pos = ~0ull;
    win.data_offset = blk * e.m_PagesPerBlk * e.m_PageBytes;
    win.first_blk = blk;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data_pp[MAX_SOCKET_NUM] = {};
    // The data itself is not used; CheckDutlife needs just the mode and the pointers to tell which
    // sockets take part.
    e.m_bb_mgr_p->PageDataGet(blk, 0, mode, data_pp, win);
    return e.CheckDutlife(mode, data_pp) & 0xF;
}
}  // namespace

int StdNand::BlankCheck_Std() {
    dbgprintf("StdNand::BlankCheck_Std()\n");
    FlashProgAPI* api = Api();
    // Freed on every way out, also when a translation or the scheme raises.
    HostBuffer scratchBuf;
    uint8_t* scratch = nullptr;
    // Scratch space is needed only when the scheme changes what is blank checked; otherwise the
    // pointer stays null and BlankSockets answers 0xF.
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        scratch = scratchBuf.Alloc(api, 2 * m_PageBytes, 6675, kFile, kNoMemoryText);
    // The devices are selected for the reads (the reset before left chip
    // enable high).
    CeSet(PIN_LEVEL_LOW);
    // A socket is checked only if the scheme leaves it in and it has a physical block: 0xB and 0x7
    // leave 0x3. A result of 0 leaves the block out.
    int result = WalkBlocks(
        0, m_bb_mgr_p->NumBlocksProgGet(), SECTOR_OP_PROGRAM, m_SectorBase,
        [&](uint32_t blk, const uint32_t* phys) { return BlankSockets(*this, scratch, blk) & SocketsWithBlock(phys); },
        [&](uint32_t blk, uint32_t* rows, uint32_t*) {
            for (uint32_t page = 0; page < m_PagesPerBlk; ++page) {
                if (PageRead(blk, rows, page, true)) return DEV_RESULT_BLANK_FAILED;
                // The compare registers are set after PageRead, directly before the data reads, so
                // the words are held against 0xFFFF whatever the registers held earlier.
                hw::Write16(CompMaskAddr(), m_DefaultCompMask);
                hw::Write16(CompValueAddr(), 0xFFFF);
                // The spare words must be blank as well. Each GangRead moves on one word, and no
                // bit errors are allowed for here.
                for (uint32_t w = 0; w < m_PageMainWords + m_PageSpareWords; ++w) {
                    const uint16_t mm = GangRead();
                    if (mm && !MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<uint8_t>(mm & 0xFF),
                                          DeviceAddrCompute(blk, page) + w, 0xFFFF))
                        return DEV_RESULT_BLANK_FAILED;
                }
            }
            return DEV_RESULT_PASSED;
        });
    scratchBuf.Free();
    if (ResetDevice()) result = DEV_RESULT_BLANK_FAILED;
    return result;
}

int StdNand::BlankCheck_SM() {
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const uint32_t pages = m_PagesPerBlk / m_VerifyLevel;
    if (pages != m_PagesPerBlk)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", (int)pages);
    FlashProgAPI* api = Api();
    if (ResetDevice()) return DEV_RESULT_BLANK_FAILED;
    if (api->SysEventGet()) return DEV_RESULT_ABORTED;
    // Freed on every way out, also when a translation or the scheme raises.
    HostBuffer scratchBuf;
    uint8_t* scratch = nullptr;
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        scratch = scratchBuf.Alloc(api, 2 * m_PageBytes, 6855, kFile, kNoMemoryText);
    // Run before the pattern is loaded and again after it, so that the walk starts from a cleared
    // engine with the devices selected, whatever the load left behind.
    auto setUp = [&]() {
        CeSet(PIN_LEVEL_LOW);
        m_nand_api_p->SM_Clear();
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    };
    setUp();
    {
        // One page of FF is loaded into bank 0 once and serves every compare below, so nothing in
        // the walk may overwrite that bank. The host copy is freed at the end of this scope.
        HostBuffer ff;
        ff.Alloc(api, m_PageBytes + 10, 6855, kFile, kNoMemoryText, HostBuffer::Fill::FF);
        m_nand_api_p->CopyData2BRAM(ff.Data(), false, m_PageBytes);
    }
    setUp();
    int result = WalkBlocks(
        0, m_bb_mgr_p->NumBlocksProgGet(), SECTOR_OP_PROGRAM, 0,
        [&](uint32_t blk, const uint32_t* phys) { return BlankSockets(*this, scratch, blk) & SocketsWithBlock(phys); },
        [&](uint32_t blk, uint32_t* rows, uint32_t*) {
            for (uint32_t page = 0; page < pages; ++page) {
                uint32_t addr[5] = {};
                GenerateDevAddr(rows, page, addr);
                m_nand_api_p->SM_SetNandAddr(addr, false);
                m_nand_api_p->SM_DataCompareBuff8(m_PageWords, false, true);
                // Each compare is collected before the next one starts, so unlike VerifyBlock_SM
                // there is no outstanding page to track. Any mismatch counts, without a bit-error
                // allowance.
                const uint8_t v = m_nand_api_p->SM_VerData_GetResult();
                if (v) {
                    dbgprintf("BlankCheck fail, blk %d, page %d\n", (int)blk, (int)page);
                    if (!MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, v, DeviceAddrCompute(blk, page), 0xFFFF))
                        return DEV_RESULT_BLANK_FAILED;
                }
            }
            return DEV_RESULT_PASSED;
        });
    scratchBuf.Free();
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice()) result = DEV_RESULT_BLANK_FAILED;
    return result;
}

int StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    int result = UseSoftwareEngine() ? BlankCheck_Std() : BlankCheck_SM();
    // The OTP check and the closing reset run only after a pass, so an earlier failure or abort
    // keeps its own result code.
    if (result == DEV_RESULT_PASSED) {
        if (m_pOTPInfo) result = BlankCheckOTP();
        if (result == DEV_RESULT_PASSED && ResetDevice()) result = DEV_RESULT_BLANK_FAILED;
    }
    return result;
}

// ---------------------------------------------------------------- erase

int StdNand::EraseBlock(uint32_t blk, uint32_t* rows, uint32_t* phys) {
    (void)phys;
    CeToggle();
    if (BlkAddSet(0x60, false, blk, rows, 0, m_read_timeout, true)) return DEV_RESULT_ERASE_FAILED;
    // 0xD0 confirms the erase begun with 0x60 and its block address. 0x70 then selects the status
    // register, so the GangReads below return status, not array data.
    Cle(0xD0);
    SpinLoop(10);
    Cle(0x70);
    // The status must show ready and bit 0x80 set and the fail bit 0x01 clear; the mask hides the
    // other bits. With a ready mask of 0x40 the value is 0xC0 and the mask 0xFF3E, so 0xC0 passes
    // while 0x80 (busy) and 0xC1 (failed) don't.
    hw::Write16(CompValueAddr(), static_cast<uint16_t>(m_ReadyBitMask | 0x80));
    hw::Write16(CompMaskAddr(), static_cast<uint16_t>(~(m_ReadyBitMask | 0x81)));
    const int polls = static_cast<int>(EraseTimeout());
    uint16_t m = 0;
    int i = 0;
    // The loop ends early only when all sockets match. A device that reports a failed erase looks
    // like a busy one and uses up all the polls, so m then names both kinds.
    do {
        m = GangRead();
        if (m == 0) break;
        SpinLoop(100);
    } while (++i < polls);
    const uint16_t readBack = hw::Read16(CompValueAddr());
    // The default mask is restored before either outcome is handled, since later compares would
    // otherwise ignore most data bits.
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    if (m) {
        dbgprintf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
            "DUT3=#%d, DUT4=#%d\n",
            (int)blk, (int)rows[0], (int)rows[1], (int)rows[2], (int)rows[3]);
        if (!MisCompare(AlgorithmTypes::DEV_OP_ERASE, static_cast<uint8_t>(m & 0xFF), blk << 12, readBack))
            return DEV_RESULT_ERASE_FAILED;
    }
    // Without flag 0x8 the die is reset after each block. With it, the erase loops do a single
    // device reset at their end instead.
    if (!(ResetFlags() & 0x8) && ResetDie()) return DEV_RESULT_ERASE_FAILED;
    return DEV_RESULT_PASSED;
}

// Erases the blocks of every die by device block number, not through the scheme's mapping, so bad
// blocks are handled here by switching their sockets off.
int StdNand::EraseFullDevice() {
    dbgprintf("StdNand::EraseFullDevice()\n");
    FlashProgAPI* api = Api();
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    CeSet(PIN_LEVEL_HIGH);
    int result = DEV_RESULT_PASSED;
    for (uint32_t die = 0; die < NumDies() && result == DEV_RESULT_PASSED; ++die) {
        SwitchToDie(die, nullptr);
        // A die's range is cut at the end of the device: last_blk 4095 with 2048 device blocks
        // gives 2047.
        const uint32_t last = m_pDieInfo[die].last_blk < m_DevBlocks ? m_pDieInfo[die].last_blk : m_DevBlocks - 1;
        for (uint32_t blk = m_pDieInfo[die].first_blk; blk <= last && result == DEV_RESULT_PASSED; ++blk) {
            // Sector selection covers only the first n blocks. Blocks from n on have no selection
            // and are erased regardless.
            if (blk < n && !api->SectorEnableGet(SECTOR_OP_ERASE, static_cast<uint32_t>(blk + m_SectorBase))) continue;
            if (api->SysEventGet()) {
                result = DEV_RESULT_ABORTED;
                break;
            }
            // Records only the sockets switched off here, so that one that was already inactive
            // isn't activated afterwards.
            bool disabled[MAX_SOCKET_NUM] = {};
            if (m_BBHandlingType != 0) {
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    // Socket state is numbered from 1 and in reverse: index 0 is socket
                    // MAX_SOCKET_NUM and the last index is socket 1.
                    if (IsBlockBad(static_cast<uint32_t>(s), blk) &&
                        api->SocketStateGet(MAX_SOCKET_NUM - s) == SOCKET_STATE_ACTIVE) {
                        api->SocketStateSet(SOCKET_STATE_DISABLED, MAX_SOCKET_NUM - s);
                        disabled[s] = true;
                    }
                }
            }
            uint32_t rows[MAX_SOCKET_NUM];
            BlockNumTranslate(blk, nullptr, rows, nullptr);
            uint32_t four[MAX_SOCKET_NUM] = {blk, blk, blk, blk};
            // A failure of a good socket is a failure, whatever other sockets
            // sat the block out.
            if (EraseBlock(blk, rows, four) != DEV_RESULT_PASSED) result = DEV_RESULT_ERASE_FAILED;
            // Done before the loop tests the result, so the sockets come back after a failed erase
            // too.
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (disabled[s]) api->SocketStateSet(SOCKET_STATE_ACTIVE, MAX_SOCKET_NUM - s);
        }
    }
    if ((ResetFlags() & 0x8) && ResetDevice()) result = DEV_RESULT_ERASE_FAILED;
    // Die 0 is selected again on every outcome, including an abort or a failure on a later die.
    SwitchToDie(0, nullptr);
    return result;
}

// Erases the blocks the scheme maps. A socket with no physical block for a logical block sits that
// one out, so no sockets need to be disabled here as in EraseFullDevice.
int StdNand::EraseUsingBBM() {
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    CeSet(PIN_LEVEL_LOW);
    int result = WalkBlocks(
        0, n, SECTOR_OP_ERASE, m_SectorBase, [&](uint32_t, const uint32_t* phys) { return SocketsWithBlock(phys); },
        [&](uint32_t blk, uint32_t* rows, uint32_t* phys) {
            return FailsAs(EraseBlock(blk, rows, phys), DEV_RESULT_ERASE_FAILED);
        });
    if ((ResetFlags() & 0x8) && ResetDevice()) result = DEV_RESULT_ERASE_FAILED;
    return result;
}

// Either the organisation flag 0x1 or the scheme itself can demand the mapped erase; the
// full-device erase runs only when neither does.
bool StdNand::EraseThroughScheme() const { return (OrgFlags() & 0x1) || m_bb_mgr_p->NeedBBMStyleErase(); }

int StdNand::Erase() {
    SwitchToDie(0, nullptr);
    return EraseThroughScheme() ? EraseUsingBBM() : EraseFullDevice();
}
