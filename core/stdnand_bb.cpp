// Identification checks, the bad-block scan in its three styles, the
// evaluation of special mark tables on the device and in the image, and the
// marking and zero fill of bad blocks at the first program after power-up.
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
// Checks the maker, device and extra IDs, finds the blocks that are bad in each socket, and writes
// marks or zeros into bad blocks. Most checks drive all sockets together: a value and a mask go
// into the FPGA compare registers, and one gang read answers a bit for each socket that differs.
// BadBlockMemUpdate runs the scan, in which the scheme judges tables or whole pages, or
// ScanDefault reads the mark pages, and fills one byte per physical block with bit s for socket s.
// The fill and marking routines then work from that byte table or from the per-socket lists of new
// bad blocks. The compare registers, chip enable and the selected die are shared state, so a step
// that changes them must restore them or be followed by code that loads them again.
const char* const kFile = "core/stdnand_bb.cpp";
// The error line when the devices do not come back from a reset.
const char* const kResetFailText = "Unknown error calling ResetDie";
// The error line when the host has no buffer for the work.
const char* const kNoMemoryText = "No Enough Memory!";
// " 1, 2, " style list of the displayed socket numbers of a mismatch mask.
void AppendSockets(char* line, size_t size, uint32_t m) {
    // Mask bits run opposite to the displayed numbers: bit 3 is socket 1 and bit 0 is socket 4.
    // Walking down from bit 3 prints them in ascending order, so mask 0xA gives "1, 3, ".
    static const char* const names[4] = {"4, ", "3, ", "2, ", "1, "};
    for (int bit = 3; bit >= 0; --bit)
        if (m & (1u << bit)) strncat(line, names[bit], size - strlen(line) - 1);
}
}  // namespace

// Performs one bus read, so each call moves on to the next ID word the devices put out. The mask
// register is used as the caller left it, and the expected value stays in the value register,
// where callers fetch it again for the MisCompare report.
uint16_t StdNand::IDMaskRead(uint16_t value) {
    hw::Write16(CompValueAddr(), value);
    return GangRead();
}

// ALE is high only around the zero byte, which makes the device latch it as an address instead of
// data. Chip enable must already be low.
void StdNand::IDCommandSend() {
    Cle(0x90);
    m_nand_api_p->SetALE(true);
    GangWrite(0x00);
    m_nand_api_p->SetALE(false);
}

// Sends the command and address once and loads the maker value, but reads no data. Callers follow
// it with a full IDCommandSend of their own, so devices with OrgFlags bit 1 get the sequence
// twice.
void StdNand::ExtraIDRead() {
    IDCommandSend();
    hw::Write16(CompValueAddr(), MakerId());
}

// ---------------------------------------------------------------- ID checks

int StdNand::IDCheck() {
    // Answers 1 when the IDs of the dies match or MisCompare lets the job go on, and 0 otherwise.
    // The IDs are taken from consecutive reads after one command: maker first, then device, then
    // the extra IDs, so the order of the compares must follow the order in which the chip puts
    // them out.
    dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, nullptr);
    int result = 1;
    for (uint32_t die = 0; die < NumDies() && result == 1; ++die) {
        SwitchToDie(die, nullptr);
        CeSet(PIN_LEVEL_LOW);
        if (OrgFlags() & 0x2) ExtraIDRead();
        IDCommandSend();
        hw::Write16(CompValueAddr(), MakerId());
        hw::Write16(CompMaskAddr(), m_DefaultCompMask);
        uint16_t m = GangRead();
        // A mismatch alone does not fail the check. MisCompare gets the socket mask and the
        // expected value, and only its false answer ends the job.
        if (m && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<uint8_t>(m), 0, hw::Read16(CompValueAddr())))
            result = 0;
        if (result == 1) {
            // The device ID is fetched through DeviceId() for each die because that field follows
            // the selected die.
            m = IDMaskRead(DeviceId());
            if (m &&
                !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<uint8_t>(m), 0, hw::Read16(CompValueAddr())))
                return 0;
        }
        // Extra ID j is compared with read number j + 3 after the command. The reported address
        // 0xED00 + j tells which one failed: 0xED02 is the third extra ID.
        for (uint32_t j = 0; result == 1 && j < m_ExtraIDCount; ++j) {
            m = IDMaskRead(m_ExtraIDs[j]);
            if (m && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<uint8_t>(m), 0xED00 + j,
                                 hw::Read16(CompValueAddr())))
                return 0;
        }
    }
    if (ResetDevice() != 0) result = 0;
    return result;
}

// Repeats the maker and device check count times as a contact test. It answers 1 on success and 0
// once MisCompare refuses to go on or a reset fails, and it leaves chip enable high before the
// final device reset.
int StdNand::IDCheckLoop(int count) {
    EvtLog("StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    int result = 1;
    for (uint32_t die = 0; die < NumDies() && result == 1; ++die) {
        for (int j = 0; j < count; ++j) {
            CeSet(PIN_LEVEL_LOW);
            if (OrgFlags() & 0x2) ExtraIDRead();
            IDCommandSend();
            // Even turns hand 0xFFFF to the data pins and odd turns 0x0000, so consecutive turns
            // start from opposite patterns.
            m_nand_api_p->SetDataPins((j & 1) ? 0x0000 : 0xFFFF, true);
            uint16_t m = IDMaskRead(MakerId());
            // The device ID is read only when the maker matched on all sockets. After a maker
            // mismatch the value register therefore still holds the maker ID, and the report below
            // shows the value that really failed.
            if (m == 0) m = IDMaskRead(DeviceId());
            if (m) {
                if (!MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<uint8_t>(m), 0,
                                hw::Read16(CompValueAddr())))
                    result = 0;
                char line[128] = "StdNand::IDCheckLoop(): failed on socket(s): ";
                AppendSockets(line, sizeof line, m);
                EvtLog("%s", line);
            }
            if ((ResetFlags() & 0x2) && ResetDie()) result = 0;
            if (result == 0) break;
            CeSet(PIN_LEVEL_HIGH);
        }
    }
    CeSet(PIN_LEVEL_HIGH);
    if (ResetDevice() != 0) result = 0;
    return result;
}

// ---------------------------------------------------------------- mark pages

int StdNand::GetBBMarkPages(int) {
    static int count = -1;
    // Bits 4, 5 and 6 each stand for one mark page, so 0x50 gives 2 pages and 0x70 gives 3. With
    // none of them set, two pages are used, which GetRealBBMarkPage maps to pages 0 and 1.
    const uint32_t f = OrgFlags() & 0x70;
    if (f == 0) return 2;
    if (count < 0) count = ((f >> 4) & 1) + ((f >> 5) & 1) + ((f >> 6) & 1);
    return count;
}

// Turns mark index j into a page of the block: bit 6 puts page 0 first, bit 4 puts the last page
// at the end, and bit 5 adds the page before the last. With 64 pages and flags 0x70, j = 0, 1, 2
// gives pages 0, 62, 63. The last-page test must come before the bit 5 test, or index 2 would also
// answer 62.
int StdNand::GetRealBBMarkPage(int blk, int j) {
    const uint32_t f = OrgFlags();
    if ((f & 0x70) == 0) return j;
    const int count = GetBBMarkPages(blk);
    if ((f & 0x40) && j == 0) return 0;
    if ((f & 0x10) && j == count - 1) return static_cast<int>(m_PagesPerBlk) - 1;
    if (f & 0x20) return static_cast<int>(m_PagesPerBlk) - 2;
    return j;
}

// Looks in the primary table, so the answer is only as recent as the last scan or update that
// filled it.
bool StdNand::IsBlockBad(uint32_t socket, uint32_t blk) {
    if (blk >= m_DevBlocks) ExcErrorMsg(ALGERR_ASSERT, 7707, kFile, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[blk] >> socket) & 1;
}

// Merges the per-socket lists of new bad blocks into info by setting bits and clearing none, so
// duplicates and blocks already known do no harm. Inactive sockets, missing lists and block
// numbers beyond the device are passed over.
void StdNand::AddNewBadBlocksToTable(uint8_t* info) {
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || m_MarkBadLists[s] == nullptr) continue;
        for (int k = 0; k < m_MarkBadCounts[s]; ++k) {
            const uint32_t b = m_MarkBadLists[s][k];
            if (b < m_DevBlocks) info[b] |= static_cast<uint8_t>(1u << s);
        }
    }
}

// ---------------------------------------------------------------- special mark table

uint16_t StdNand::SpecialBBmarkCompare(const uint16_t* table) {
    // Judges consecutive spare words by the codes in table and answers a mask of bad sockets. Odd
    // codes are ANDed, so one good word clears a socket; even codes are ORed, so one bad word
    // condemns it. With table {1, 1, 15} and mismatch masks 0x3 then 0x2, the result is 0x2. The
    // devices must already be putting out data from the first word the table describes.
    const uint16_t keptMask = hw::Read16(CompMaskAddr());
    FlashProgAPI* api = Api();
    uint32_t v = 0;
    // In this mode the value register holds the flag of a bad block instead of the all-ones
    // pattern the caller loaded. A match then means bad, which is why the verdict is inverted
    // further down.
    const bool special = api->SFValueGet("Bad Block Flag Type", &v) && v != 0;
    if (special) {
        uint32_t flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag))
            Raise(ALGERR_INCOMPATIBLE, 7543, kFile, "Cannot find Special BB mark");
        hw::Write16(CompValueAddr(), static_cast<uint16_t>(flag));
    }
    auto activeMask = [&]() {
        uint16_t a = 0;
        // Bit s of a socket mask belongs to host socket MAX_SOCKET_NUM - s, the same reversal as
        // in AppendSockets.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (api->SocketStateGet(MAX_SOCKET_NUM - s) == SOCKET_STATE_ACTIVE) a |= static_cast<uint16_t>(1u << s);
        return a;
    };
    uint16_t result = 0;
    bool first = true;
    // A table has at most one entry per spare word (and the end entry).
    for (uint32_t k = 0; k <= m_PageSpareWords && table[k] != 15; ++k) {
        const uint16_t code = table[k];
        // Codes outside 1 to 6 still cost one read, because the devices advance a word per read
        // and entry k must stay lined up with word k.
        if (code >= 1 && code <= 6) {
            // A set mask bit takes that data bit out of the compare. Codes 1 and 2 look at the
            // whole word, 3 and 4 at the low byte, 5 and 6 at the high byte.
            static const uint16_t masks[7] = {0, 0x0000, 0x0000, 0xFF00, 0xFF00, 0x00FF, 0x00FF};
            hw::Write16(CompMaskAddr(), masks[code]);
            const uint16_t m = GangRead();
            const uint16_t verdict = special ? static_cast<uint16_t>(~m & 0xF) : m;
            // The first verdict is taken as it is; ANDing it into the initial zero would always
            // give zero.
            if (first) {
                result = verdict;
                first = false;
            } else {
                if (code & 1) result &= verdict;
                else result |= verdict;
                if (special) result &= activeMask();
            }
            // Once an odd code has brought the result to zero, no socket is left under suspicion
            // and the remaining entries are not read.
            if ((code & 1) && result == 0) break;
        } else {
            (void)GangRead();
        }
    }
    // The loop applies the active mask only from the second verdict on. A table with a single
    // examined word needs it here, since the inversion also sets the bits of sockets that are not
    // in use.
    if (special && !first) result &= activeMask();
    // Only the mask register is put back; in the special mode the value register keeps the flag.
    hw::Write16(CompMaskAddr(), keptMask);
    return result;
}

// ---------------------------------------------------------------- image marks

void StdNand::CheckImageBadBlkmark(uint32_t nWords, uint8_t* const* data_pp, int mode, uint32_t blk, uint32_t page,
                                   const uint16_t* table) {
    // Raises an error when the image itself carries a bad-block mark, since programming it would
    // make a good block look bad at the next scan. Pages without spare words have no mark to
    // examine.
    if (m_bImageMarksChecked || nWords <= m_PageMainWords) return;
    const uint32_t wb = m_DataWidth / 8;
    const uint32_t spareStart = m_PageMainWords * wb;
    const uint32_t dataBytes = nWords * wb;
    uint32_t native = static_cast<uint32_t>(Api()->InfoValueGet(INFO_NATIVE_BYTE_ORDER)) & 0xFF;
    // In gang mode all sockets share data_pp[0]; otherwise each socket has its own buffer, and
    // null buffers are skipped.
    const int nbuf = mode == BadBlockMgr::DATA_MODE_GANG ? 1 : MAX_SOCKET_NUM;
    for (int s = 0; s < nbuf; ++s) {
        const uint8_t* buf = data_pp[s];
        if (buf == nullptr) continue;
        const uint8_t* sp = buf + spareStart;
        if (table) {
            // Mirrors SpecialBBmarkCompare on buffer data: an odd code that finds 0xFF settles the
            // page as good, and an even code that finds anything else settles it as bad.
            int verdict = 0;  // 0 undetermined, 1 good, 2 bad
            bool orSeen = false;
            uint32_t i = 0;
            // Entries beyond the page data have nothing to examine.
            for (; table[i] != 15 && spareStart + (i + 1) * wb <= dataBytes; ++i) {
                if (verdict == 1 || verdict == 2) break;
                const uint8_t* p = sp + i * wb;
                // Buffers hold the high byte first. On x8 the single byte is copied into both
                // halves, so the whole-word codes work there too: 0xFF becomes 0xFFFF.
                const uint16_t word =
                    wb == 2 ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[0] << 8) | p[0]);
                const uint8_t second = wb == 2 ? p[1] : p[0];
                const uint8_t firstb = p[0];
                switch (table[i]) {
                case 1:
                    if (word == 0xFFFF) verdict = 1;
                    break;
                case 2:
                    orSeen = true;
                    if (word != 0xFFFF) verdict = 2;
                    break;
                case 3:
                    if (second == 0xFF) verdict = 1;
                    break;
                case 4:
                    orSeen = true;
                    if (second != 0xFF) verdict = 2;
                    break;
                case 5:
                    if (firstb == 0xFF) verdict = 1;
                    break;
                case 6:
                    orSeen = true;
                    if (firstb != 0xFF) verdict = 2;
                    break;
                default: break;
                }
            }
            // Even codes only record violations, so having seen one without a violation means
            // good. Table {2, 2, 15} over two 0xFFFF words passes here, while {1, 15} over 0x00FF
            // stays undetermined and is refused.
            if (orSeen && verdict != 2) verdict = 1;
            if (verdict != 1) {
                char text[160];
                if (mode == BadBlockMgr::DATA_MODE_GANG)
                    snprintf(text, sizeof text,
                             "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n", (int)blk,
                             (int)page, (int)i);
                else
                    snprintf(text, sizeof text,
                             "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                             (int)blk, (int)page, s, (int)i);
                EvtLog("%s", text);
                Raise(ALGERR_GENERAL, 2110, kFile, text);
            }
            continue;
        }
        // Without a table only the engine's own mark position is tested. A mark that lies beyond
        // the supplied data counts as good.
        bool ok = true;
        uint32_t adjusted = 0;
        if (m_DataWidth == 8) {
            ok = spareStart + m_BadBlkmarkOffset >= dataBytes || sp[m_BadBlkmarkOffset] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            // Picks the same byte as the device scan: with native set MarkRead compares the low
            // byte, which is the second byte of the word in the buffer. Offset 0 then gives byte
            // 1, otherwise byte 0.
            adjusted = 2 * m_BadBlkmarkOffset + (native ? 1 : 0);
            ok = spareStart + adjusted >= dataBytes || sp[adjusted] == 0xFF;
        } else {
            const uint32_t off = 2 * m_BadBlkmarkOffset;
            if (spareStart + off + 1 < dataBytes) {
                const uint16_t w = static_cast<uint16_t>((sp[off] << 8) | sp[off + 1]);
                // Only the bits that the mask leaves in the compare must be ones. With mask
                // 0xFF00, keep is 0x00FF, so 0x12FF passes and 0xFF7F fails.
                const uint16_t keep = static_cast<uint16_t>(~m_BBMarkCompMask);
                ok = (w & keep) == keep;
            }
        }
        if (!ok) {
            EvtLog("Datafile has invalid bad block mark: blk=%d, page=%d\n", (int)blk, (int)page);
            char text[200];
            snprintf(text, sizeof text,
                     "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                     "m_BadBlkmarkOffset = %d\n",
                     m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, (int)adjusted, (int)m_BadBlkmarkOffset);
            EvtLog("%s", text);
            Raise(ALGERR_GENERAL, 2144, kFile, text);
        }
    }
}

// ---------------------------------------------------------------- the scan

// Answers 1 to go on, 0 when the host stopped the job.
int StdNand::SafetyIDCheck(uint32_t blk, int& n, bool pageCheck) {
    // n counts mark reads that found something since the last check. On devices with OrgFlags bit
    // 1, a non-zero count skips the ID check once and is cleared, so the check resumes with the
    // next block that follows a clean one.
    if ((OrgFlags() & 0x2) && n != 0) {
        n = 0;
        return 1;
    }
    if (m_bNoSafetyIDCheck) return 1;
    if (pageCheck && (CmdFlags() & (1u << 17))) CeToggle();
    if (OrgFlags() & 0x2) ExtraIDRead();
    IDCommandSend();
    hw::Write16(CompValueAddr(), MakerId());
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    uint16_t m = GangRead();
    // As in IDCheckLoop, the device ID is read only after a good maker ID, so the value register
    // matches the mask being reported.
    if (m == 0) m = IDMaskRead(DeviceId());
    if (m == 0) return 1;
    char line[160];
    snprintf(line, sizeof line, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", (int)blk);
    AppendSockets(line, sizeof line, m);
    EvtLog("%s", line);
    return MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<uint8_t>(m & 0xFF), 0, hw::Read16(CompValueAddr()))
               ? 1
               : 0;
}

// Page read: 0 done, 1 the address phase failed, 2 the ready wait after the
// read command stopped.
int StdNand::PageRead(uint32_t blk, const uint32_t* rows, uint32_t page, bool blankCheck) {
    // On large pages the 0x30 starts the array read, and the 0x00 after the ready wait switches
    // the devices from status output back to data. On small pages BlkAddSet does the waiting
    // itself, so any failure there is answered as 1 and never as 2.
    if (LargePage()) {
        if (BlkAddSet(0x00, false, blk, rows, page, m_read_timeout, false)) return 1;
        Cle(0x30);
        if (BusyWait(m_read_timeout, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(blk, page), true)) return 2;
        Cle(0x00);
        if (!blankCheck && (CmdFlags() & 0x10)) Cle(0x30);
        SpinLoop(10);
        return 0;
    }
    return BlkAddSet(0x00, true, blk, rows, page, m_read_timeout, false) ? 1 : 0;
}

// Mark read of one mark page: 0 read, 1 the ready wait stopped (the block's
// other mark pages are passed over), 2 the reset before the read failed.
int StdNand::MarkRead(uint32_t blk, const uint32_t* rows, uint32_t p, uint32_t& c, bool native) {
    c = 0;
    const bool large = LargePage();
    // With a scheme table the read starts at the first spare word so that table entry 0 meets word
    // 0; otherwise it starts at the mark. Large pages count the column from the start of the main
    // area, while small pages use command 0x50, which addresses the spare area from 0. With 2048
    // main words and offset 5 the column is 0x805, sent as 0x05 then 0x08.
    const uint32_t col = (m_bb_mgr_p->HasSpecialBBmark() ? 0 : m_BadBlkmarkOffset) + (large ? m_PageMainWords : 0);
    // Devices with this flag get a reset before each mark read. If they do not become ready again
    // the caller gives up the whole scan, unlike a read time-out, which costs only the block's
    // remaining mark pages.
    if (ResetFlags() & 0x40) {
        CeToggle();
        Cle(0xFF);
        if (BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true)) return 2;
    }
    Cle(large ? 0x00 : 0x50);
    m_nand_api_p->SetCLE(false);
    if (CmdFlags() & (1u << 16)) CeToggle();
    uint8_t cycles[5][4] = {};
    const int n = AddressCycles(rows, p, false, cycles);
    // The column of the mark replaces the column cycles.
    const int colCycles = (m_AleStyle <= 1) ? 1 : 2;
    if (n > 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            cycles[0][s] = static_cast<uint8_t>(col);
            if (colCycles == 2) cycles[1][s] = static_cast<uint8_t>(col >> 8);
        }
    }
    SendAddressCycles(cycles, n);
    if (large) Cle(0x30);
    if (BusyWait(m_read_timeout, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(rows[0], p) + col, true)) return 1;
    SpinLoop(10);
    if (large) {
        Cle(0x00);
        if (CmdFlags() & 0x10) Cle(0x30);
    } else {
        Cle(0x50);
    }
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    const uint16_t kept = hw::Read16(CompMaskAddr());
    uint16_t mask = m_BBMarkCompMask;
    // 8-bit marking on a x16 device compares one byte of the word. This choice must agree with the
    // adjusted offset in CheckImageBadBlkmark, or image and device would be judged by different
    // bytes.
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = native ? 0xFF00 : 0x00FF;
    hw::Write16(CompMaskAddr(), mask);
    // A good mark position reads as all ones, so any compared bit that is 0 sets the socket's bit
    // in c.
    hw::Write16(CompValueAddr(), 0xFFFF);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    const uint16_t* special = m_bb_mgr_p->GetSpecialBBmark();
    if (m_bb_mgr_p->HasSpecialBBmark() && special) c = SpecialBBmarkCompare(special);
    else if (m_DataWidth == 16 && m_PageMainWords < 1024) c = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
    else c = GangRead();
    c &= 0xF;
    hw::Write16(CompMaskAddr(), kept);
    if (c) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(c & (1u << s))) continue;
            uint16_t v = hw::Read16(m_DutReadback[s]);
            if (m_DataWidth == 8) v &= 0xFF;
            if (v)
                dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", v, (int)blk, (int)p,
                          s + 1);
        }
    }
    return 0;
}

// Lets the scheme read its stored bad-block table. The return value carries no verdict: the pages
// go to BB_TableAnalyzeResult, and BadBlockMemUpdate later asks the scheme whether it could build
// the block information from them.
int StdNand::ScanTable(bool& stop) {
    FlashProgAPI* api = Api();
    // Freed on every way out, also when a translation or the scheme raises.
    SocketBuffers pages;
    // One 16-bit entry is kept per bus word on both bus widths, hence twice the word count in
    // bytes.
    pages.Alloc(api, m_PageWords * 2, 3055, kFile, "No enough memory allocated\n");
    uint16_t* bufs[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) bufs[s] = pages.As<uint16_t>(s);
    const uint32_t total = m_PagesPerBlk * m_DevBlocks;
    int dummyN = 0;
    for (int i = 0;
         total != 0 && i < static_cast<int>(m_bb_mgr_p->BB_TableGetNumPages()) && static_cast<uint32_t>(i) < total;
         ++i) {
        int blk = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(i, blk, page);
        // The scheme's table location must lie on the device.
        if (blk < 0 || static_cast<uint32_t>(blk) >= m_DevBlocks || page < 0 ||
            static_cast<uint32_t>(page) >= m_PagesPerBlk) {
            char text[128];
            snprintf(text, sizeof text, "BBMARK_TABLE: table page %d at block %d page %d lies outside the device", i,
                     blk, page);
            Raise(ALGERR_GENERAL, 3060, kFile, text);
        }
        uint32_t rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(static_cast<uint32_t>(blk), nullptr, rows, dies);
        SwitchToDie(dies[0], nullptr);
        // dummyN stays 0 because nothing here counts mark hits, so the ID check is not skipped on
        // account of the counter.
        if (SafetyIDCheck(static_cast<uint32_t>(blk), dummyN, false) == 0) {
            stop = true;
            break;
        }
        SwitchToDie(dies[0], nullptr);
        const int read = PageRead(static_cast<uint32_t>(blk), rows, static_cast<uint32_t>(page), false);
        if (read) {
            if (read == 2) dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            else if (LargePage())
                dbgprintf(
                    "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                    "m_read_timeout) != 0\n");
            else dbgprintf("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n");
            break;
        }
        for (uint32_t w = 0; w < m_PageWords; ++w) {
            m_nand_api_p->SetDataPins(0xFFFF, true);
            // One read cycle per word: the read-back registers then hold
            // what each socket returned.
            (void)GangRead();
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) bufs[s][w] = hw::Read16(m_DutReadback[s]);
        }
        // An answer of 0 from the scheme ends the reading of table pages.
        if (m_bb_mgr_p->BB_TableAnalyzeResult(i, bufs) == 0) break;
    }
    return 0;
}

// The scheme supplies expected data and a compare mask for each mark page, and gets back one
// socket mismatch mask per word. As with the table scan, the bad blocks are collected inside the
// scheme, not in a table here.
int StdNand::ScanPageCheck(bool& stop, int& n) {
    FlashProgAPI* api = Api();
    // Freed on every way out, also when a translation or the scheme raises.
    HostBuffer dataBuf, maskBuf, resultBuf;
    uint16_t* data = reinterpret_cast<uint16_t*>(
        dataBuf.Alloc(api, m_PageWords * 2, 3193, kFile, "NO enough memory for pcompdata\n"));
    uint16_t* masks = reinterpret_cast<uint16_t*>(
        maskBuf.Alloc(api, m_PageWords * 2, 3196, kFile, "NO enough memory for pcompmask\n"));
    uint16_t* results = reinterpret_cast<uint16_t*>(
        resultBuf.Alloc(api, m_PageWords * 2, 3199, kFile, "NO enough memory for pcompresult\n"));
    bool go = true;
    for (uint32_t die = 0; die < NumDies() && go; ++die) {
        SwitchToDie(die, nullptr);
        // The die table may reach past the blocks in use, so the last block is clamped to the
        // device.
        const uint32_t last = m_pDieInfo[die].last_blk < m_DevBlocks ? m_pDieInfo[die].last_blk : m_DevBlocks - 1;
        for (uint32_t blk = m_pDieInfo[die].first_blk; blk <= last && go; ++blk) {
            if (SafetyIDCheck(blk, n, true) == 0) {
                stop = true;
                go = false;
                break;
            }
            uint32_t rows[MAX_SOCKET_NUM];
            BlockNumTranslate(blk, nullptr, rows, nullptr);
            for (int j = 0; static_cast<uint32_t>(j) < m_PagesPerBlk &&
                            j < static_cast<int>(m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(blk)));
                 ++j) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(blk), page, data, masks);
                if (page < 0 || static_cast<uint32_t>(page) >= m_PagesPerBlk) break;
                const int read = PageRead(blk, rows, static_cast<uint32_t>(page), false);
                if (read) {
                    if (read == 2) dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
                    else
                        dbgprintf(
                            "BlkAddSet(READ_MAIN_ARRAY, %s, usBlkCnt, dieblocks, checkpageindex, "
                            "m_read_timeout) != 0\n",
                            LargePage() ? "false" : "true");
                    break;
                }
                for (uint32_t w = 0; w < m_PageWords; ++w) {
                    hw::Write16(CompMaskAddr(), masks[w]);
                    hw::Write16(CompValueAddr(), data[w]);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    results[w] = GangRead();
                }
                // The low byte counts towards n for the safety check, and the next byte is a
                // socket mask that ends the scan over all dies if it names an active socket. An
                // answer of 0x0201 raises n and stops when the socket of bit 1 is active.
                const uint32_t r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(blk), results);
                if (r & 0xFF) ++n;
                if (((r >> 8) & 0xFF) & (ActiveDUTMaskGet() & 0xFF)) {
                    go = false;
                    break;
                }
            }
        }
    }
    return 0;
}

// Answers 0 when done, 1 when some ready wait stopped, -1 when the host stopped the job and -2
// when a reset failed. Each scanned block's byte is overwritten, not merged, so earlier contents
// of info are lost.
int StdNand::ScanDefault(uint8_t* info, bool native, int& n) {
    int result = 0;
    FlashProgAPI* api = Api();
    for (uint32_t die = 0; die < NumDies(); ++die) {
        SwitchToDie(die, nullptr);
        const uint32_t last = m_pDieInfo[die].last_blk < m_DevBlocks ? m_pDieInfo[die].last_blk : m_DevBlocks - 1;
        for (uint32_t blk = m_pDieInfo[die].first_blk; blk <= last; ++blk) {
            if (SafetyIDCheck(blk, n, false) == 0) return -1;
            uint32_t rows[MAX_SOCKET_NUM];
            BlockNumTranslate(blk, nullptr, rows, nullptr);
            uint32_t bits = 0;
            for (int j = 0; j < GetBBMarkPages(static_cast<int>(blk)); ++j) {
                const uint32_t page = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(blk), j));
                uint32_t c = 0;
                const int r = MarkRead(blk, rows, page, c, native);
                if (r == 2) return -2;
                // The scan goes on with the next block after this. Bits found on earlier mark
                // pages of the block are still stored, and the overall result stays 1.
                if (r == 1) {
                    result = 1;
                    break;
                }
                if (c) ++n;
                bits |= c;
            }
            // Programs zeros into the mark pages, only on the sockets where the block was found
            // bad. When the host has no buffer the fill is skipped and the scan result is
            // unaffected.
            if (m_bFill00InitialBB) {
                HostBuffer zeroBuf;
                uint8_t* zeros = zeroBuf.TryAlloc(api, m_PageBytes, HostBuffer::Fill::Zero);
                if (zeros) {
                    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                        if (!(bits & (1u << s))) continue;
                        for (int j = 0; j < GetBBMarkPages(static_cast<int>(blk)); ++j)
                            PageProgramDut(s, blk, rows,
                                           static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(blk), j)), zeros,
                                           m_PageWords);
                    }
                }
            }
            info[blk] = static_cast<uint8_t>(bits & 0xFF);
        }
        SetDutsState(0xFF);
    }
    return result;
}

// Fills info with one byte per physical block and answers 0 on success, 1 on failure. A
// scheme-driven scan comes first if detection is on; the default mark scan runs if there was none
// or if the scheme gave no result and fallback is allowed.
int StdNand::BadBlockMemUpdate(uint8_t* info) {
    FlashProgAPI* api = Api();
    const bool native = (api->InfoValueGet(INFO_NATIVE_BYTE_ORDER) & 0xFF) != 0;
    api->BBScanNotify(0);
    SpinLoop(5000);
    // The returns after BBScanNotify(0) go through here, so that the host gets the closing
    // notification and later compares find the default mask again.
    auto finish = [&](int r) {
        hw::Write16(CompMaskAddr(), m_DefaultCompMask);
        api->BBScanNotify(1);
        return r;
    };
    if (ResetDevice()) return finish(1);
    (void)m_bb_mgr_p->BB_InitialHandleBBMark();
    int n = 0;
    bool schemeFilled = false;
    if (m_BBDetection != 0) {
        CeSet(PIN_LEVEL_LOW);
        bool stop = false;
        if (m_BBMarkStyle == BBMARK_TABLE) ScanTable(stop);
        else if (m_BBMarkStyle == BBMARK_PAGECHECK) ScanPageCheck(stop, n);
        (void)stop;
        if (m_BBMarkStyle != BBMARK_DEFAULT) {
            const uint32_t active = ActiveDUTMaskGet() & 0xFF;
            if (active == 0) {
                dbgprintf("No active sockets left!\n");
                return finish(1);
            }
            // True means the scheme has filled info itself, and the default scan is then left out.
            if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
                dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                // What the scheme read from the chips: four sockets only.
                for (uint32_t b = 0; b < m_DevBlocks; ++b) info[b] &= 0x0F;
                schemeFilled = true;
            } else if (m_BBDetection < 2) {
                // Detection level 1 treats a missing scheme result as an error on all active
                // sockets. Level 2 and above resets the devices and falls back to the default
                // marks.
                EvtLog("BB mark style As error met\n");
                MisCompare(AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<uint8_t>(active), 0, 0);
                return finish(1);
            } else {
                EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice()) return finish(1);
            }
        }
    }
    CeSet(PIN_LEVEL_LOW);
    int result = 0;
    if (!schemeFilled) {
        const int r = ScanDefault(info, native, n);
        if (r == -1) return finish(1);
        if (r == -2) return finish(1);
        result = r;
    }
    if (ResetDevice()) result = 1;
    return finish(result);
}

// ---------------------------------------------------------------- marking at the first program

void StdNand::WriteNewBadBlocks() {
    // Programs the prepared mark page into the blocks that failed during the job, one socket at a
    // time because each socket has its own list. A failed mark program does not stop the remaining
    // ones; only the resets before and after raise.
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) Raise(ALGERR_GENERAL, 7306, kFile, kResetFailText);
    const uint32_t active = ActiveDUTMaskGet();
    const int progTimeout = static_cast<int>(ProgramTimeout());
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || m_MarkBadLists[s] == nullptr) continue;
        for (int k = 0; k < m_MarkBadCounts[s]; ++k) {
            const uint32_t bl = m_MarkBadLists[s][k];
            if (bl >= m_DevBlocks) continue;  // not a block of this device
            const uint32_t b = static_cast<uint32_t>(bl);
            // Blocks that the scan already found bad carry their mark and are not programmed
            // again.
            if (m_ScannedBadBlockInfo_p && (m_ScannedBadBlockInfo_p[b] & (1u << s))) continue;
            dbgprintf("DUT%d-%d, ", s, (int)b);
            uint32_t rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, rows, dies);
            for (uint32_t d = 0; d < NumDies(); ++d) {
                if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
                for (int p = 0; p < m_MarkBadPages; ++p) {
                    bool flags[MAX_SOCKET_NUM];
                    // Chip enable is high while sockets are taken out or put back, so no device
                    // sees the selection change in the middle of an access.
                    CeSet(PIN_LEVEL_HIGH);
                    DisableAllDutsExcept(s, flags);
                    CeSet(PIN_LEVEL_LOW);
                    if (BlkAddSet(0x80, false, b, rows, static_cast<uint32_t>(p), progTimeout, false) == 0) {
                        PageProgramGang(m_MarkBadPage, m_PageWords);
                        Cle(0x10);
                        SpinLoop(10);
                        (void)BusyWait(progTimeout, AlgorithmTypes::DEV_OP_PROGRAM,
                                       DeviceAddrCompute(b, static_cast<uint32_t>(p)), true);
                    }
                    CeSet(PIN_LEVEL_HIGH);
                    // Puts back only the sockets that were on before, so one that had already
                    // dropped out of the job is not revived.
                    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                        if (i != s && flags[i]) Api()->SocketStateSet(SOCKET_STATE_ACTIVE, MAX_SOCKET_NUM - i);
                    CeSet(PIN_LEVEL_LOW);
                }
            }
        }
    }
    dbgprintf("\n");
    if (ResetDevice()) Raise(ALGERR_GENERAL, 7366, kFile, kResetFailText);
}

// Runs work(block, rows) on every block the power-up scan found bad on some
// socket, die by die with its die selected.
template <class Work>
void StdNand::ForEachBadBlock(Work&& work) {
    // Works from the primary table, where a non-zero byte means bad on at least one socket. The
    // callback must still test each socket, because the same block can be good on the others.
    for (uint32_t die = 0; die < NumDies(); ++die) {
        SwitchToDie(die, nullptr);
        const uint32_t last = m_pDieInfo[die].last_blk < m_DevBlocks ? m_pDieInfo[die].last_blk : m_DevBlocks - 1;
        for (uint32_t b = m_pDieInfo[die].first_blk; b <= last; ++b) {
            if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
            uint32_t rows[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, rows, nullptr);
            work(b, static_cast<const uint32_t*>(rows));
        }
    }
}

void StdNand::FillBadBlock() {
    HostBuffer zeroBuf;
    uint8_t* zeros = zeroBuf.Alloc(Api(), m_PageBytes, 7190, kFile, kNoMemoryText, HostBuffer::Fill::Zero);
    ForEachBadBlock([&](uint32_t b, const uint32_t* rows) {
        // Some schemes want the block erased before the zeros go in. The erase address has row
        // cycles only, and its outcome is not evaluated.
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
            BlkAddSet(0x60, false, b, rows, 0, m_read_timeout, true);
            Cle(0xD0);
            SpinLoop(100);
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!IsBlockBad(static_cast<uint32_t>(s), b)) continue;
            // Zeros go into the first two pages, one socket at a time, so that sockets where the
            // block is good are not programmed.
            for (uint32_t page = 0; page < 2; ++page) {
                PageProgramDut(s, b, rows, page, zeros, m_PageWords);
                CeToggle();
            }
        }
    });
}

void StdNand::MarkBadBlock() {
    // The mark offsets below are fixed for a page with 2048 main bytes, so other page sizes are
    // refused.
    if (m_PageMainWords != 2048)
        Raise(ALGERR_INCOMPATIBLE, 7246, kFile, "MarkBadBlock() can only run with large page device!");
    HostBuffer page;
    uint8_t* buf = page.Alloc(Api(), m_PageBytes, 7250, kFile, kNoMemoryText, HostBuffer::Fill::FF);
    // These are spare bytes 5, 21, 37 and 53, that is byte 5 of each 16-byte part of a 64-byte
    // spare area: 2048 + 16 + 5 = 2069. The rest of the page stays 0xFF, which programming leaves
    // unchanged, and offsets past a shorter page are dropped.
    for (uint32_t off : {2053u, 2069u, 2085u, 2101u})
        if (off < m_PageBytes) buf[off] = 0x00;
    ForEachBadBlock([&](uint32_t b, const uint32_t* rows) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!IsBlockBad(static_cast<uint32_t>(s), b)) continue;
            // Each page of the block gets the mark, so it is found whichever page a reader looks
            // at.
            for (uint32_t p = 0; p < m_PagesPerBlk; ++p) PageProgramDut(s, b, rows, p, buf, m_PageWords);
            CeSet(PIN_LEVEL_LOW);
        }
    });
    page.Free();
    ResetDevice();
    CeSet(PIN_LEVEL_LOW);
}
