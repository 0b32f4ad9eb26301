// The OTP area: program, verify, read and blank check of the one-time
// programmable sectors a device definition describes (NAND_OTP_Info). Each
// sector is reached by the device's entry command sequence, a read or
// program command with the sector's own column and row, and a fixed wait in
// place of a ready poll. The host sees the sectors as extra sectors of its
// sector map; the image holds their contents at those sectors' places.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "platform/hw.h"
#include "platform/ose.h"

namespace {
// Walks the list of OTP entries once per operation and runs one complete device access for each
// selected entry and die. The four public operations differ only in the operation code they hand
// to OTPWalk, which filters entries, finds the sector's bytes in the image window and turns the
// block into per-socket rows. OTPAccess then resets the die, enters the OTP area, sends command
// and address, and moves or compares the data. The first result other than DEV_RESULT_PASSED ends
// the walk and is returned.
const char* const kFile = "core/stdnand_otp.cpp";

// Gives a failed reset the result code of the running operation; an operation other than program,
// verify or read counts as a blank check.
int FailCode(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::DEV_OP_PROGRAM: return DEV_RESULT_PROGRAM_FAILED;
    case AlgorithmTypes::DEV_OP_VERIFY: return DEV_RESULT_VERIFY_FAILED;
    case AlgorithmTypes::DEV_OP_READ: return DEV_RESULT_READ_FAILED;
    default: return DEV_RESULT_BLANK_FAILED;
    }
}
}  // namespace

bool StdNand::OTPSectorGeometry(uint32_t s, uint64_t& start, uint32_t& size) {
    // Both outputs are cleared first because OTPWalk ignores the return value for the sector
    // itself and goes by a size of 0.
    start = 0;
    size = 0;
    // Devices of this engine describe their sectors by a DEVSECTORS table;
    // without one the sector has no place.
    if (m_DevSectors_p == nullptr || s >= GetNumSectors()) return false;
    const uint8_t* e = DevTableBytes(m_DevSectors_p) + static_cast<size_t>(s) * kDevSectorEntryBytes;
    const uint32_t first = devtable::Get32(e, 0);
    const uint32_t last = devtable::Get32(e, 4);
    if (last < first) return false;
    start = first;
    // The table's last address is inclusive: first 0x1000 and last 0x183F give 0x840 words.
    size = last - first + 1;
    return true;
}

// A blank check has no image, so the walk gets a null window and must not touch ipi on that path.
int StdNand::BlankCheckOTP() { return OTPWalk(AlgorithmTypes::DEV_OP_BLANKCHECK, nullptr); }
int StdNand::ProgramOTP(ImagePageInfo& ipi) { return OTPWalk(AlgorithmTypes::DEV_OP_PROGRAM, &ipi); }
int StdNand::VerifyOTP(ImagePageInfo& ipi) { return OTPWalk(AlgorithmTypes::DEV_OP_VERIFY, &ipi); }
int StdNand::ReadOTP(ImagePageInfo& ipi) { return OTPWalk(AlgorithmTypes::DEV_OP_READ, &ipi); }

int StdNand::OTPWalk(AlgorithmTypes::DEV_OP_E op, ImagePageInfo* ipi) {
    const bool blank = op == AlgorithmTypes::DEV_OP_BLANKCHECK;
    if (blank) dbgprintf("StdNand::BlankCheckOTP()\n");
    const NAND_OTP_Info* otp = m_pOTPInfo;
    // A missing description or list gives a count of 0, and the walk then passes without touching
    // the device.
    const int32_t count = (otp && otp->sectors) ? otp->sector_count : 0;
    FlashProgAPI* api = Api();
    const uint32_t wb = m_DataWidth / 8;
    int result = DEV_RESULT_PASSED;
    // Declared outside the loop because the finish message below needs to know how far the walk
    // came.
    int32_t i = 0;
    for (; i < count && result == DEV_RESULT_PASSED; ++i) {
        const NAND_OTP_Sector& e = otp->sectors[i];
        const uint32_t s = e.sector;
        if (blank) {
            // m_bForceOTPBlankCheck makes the blank check cover deselected sectors too; the other
            // operations have no such override.
            if (!api->SectorEnableGet(SECTOR_OP_PROGRAM, s) && !m_bForceOTPBlankCheck) continue;
        } else {
            // Written as a difference so that first_blk + num_blks cannot overflow. With first_blk
            // 1024 and num_blks 4, sectors 1024 to 1027 pass.
            if (s < ipi->first_blk || s - ipi->first_blk >= ipi->num_blks) continue;
            if (!api->SectorEnableGet(SECTOR_OP_PROGRAM, s)) continue;
        }
        switch (op) {
        case AlgorithmTypes::DEV_OP_PROGRAM: dbgprintf("StdNand::ProgramOTP() sector #%d\n", (int)i); break;
        case AlgorithmTypes::DEV_OP_VERIFY: dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", (int)i); break;
        case AlgorithmTypes::DEV_OP_READ: dbgprintf("StdNand::ReadOTP() sector #%d\n", (int)i); break;
        default: break;
        }
        uint64_t start = 0;
        uint32_t n = 0;
        OTPSectorGeometry(s, start, n);
        uint8_t* data = nullptr;
        if (!blank && n > 0) {
            // The sector's data in the window; the window is the host's and
            // must hold all n words of it.
            uint64_t base = 0;
            uint32_t baseSize = 0;
            const bool haveBase = OTPSectorGeometry(ipi->first_blk, base, baseSize);
            const uint64_t have = (ipi->beg_data_p && ipi->end_data_p >= ipi->beg_data_p)
                                      ? static_cast<uint64_t>(ipi->end_data_p - ipi->beg_data_p) + 1
                                      : 0;
            // Addresses count words, the window counts bytes. On a 16-bit device with base 0x1000
            // and start 0x1840, the offset is 0x840 * 2 = 0x1080.
            const uint64_t off = (start - base) * wb;
            // The order of the tests matters: start < base catches a wrapped offset, and off >
            // have must be ruled out before have - off is formed.
            if (!haveBase || start < base || off > have || static_cast<uint64_t>(n) * wb > have - off) {
                char text[120];
                snprintf(text, sizeof text, "OTP sector %u lies outside the image window (blocks %u to %u)",
                         (unsigned)s, (unsigned)ipi->first_blk, (unsigned)(ipi->first_blk + ipi->num_blks - 1));
                Raise(ALGERR_IMAGE_SIZE, 0, kFile, text);
            }
            data = ipi->beg_data_p + off;
        }
        uint32_t rows[MAX_SOCKET_NUM] = {}, dies[MAX_SOCKET_NUM] = {};
        BlockNumTranslate(e.block, nullptr, rows, dies);
        bool readDone = false;
        for (uint32_t d = 0; d < NumDies() && result == DEV_RESULT_PASSED; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            // Read fills the sector's words once, from the first die that
            // holds the sector; program and verify work on every die.
            if (op == AlgorithmTypes::DEV_OP_READ && readDone) continue;
            result = OTPAccess(op, static_cast<uint32_t>(i), e, rows, data, n);
            readDone = true;
        }
    }
    // Only a walk that went through the whole list (its last entry may have
    // failed) says it finished.
    if (blank && i >= count) dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

int StdNand::OTPAccess(AlgorithmTypes::DEV_OP_E op, uint32_t index, const NAND_OTP_Sector& e, const uint32_t* rows,
                       uint8_t* data, uint32_t n) {
    FlashProgAPI* api = Api();
    const NAND_OTP_Info* otp = m_pOTPInfo;
    CeSet(PIN_LEVEL_LOW);
    if (ResetDie()) return FailCode(op);
    // The index is the position in the list, not the sector number, so this extra 50 ms belongs to
    // the first entry's read alone.
    if (op == AlgorithmTypes::DEV_OP_READ && index == 0) api->DelayUS(50000);
    CeSet(PIN_LEVEL_LOW);
    // A described length above the size of entry_cmds is cut to that size.
    const uint32_t entries = otp->entry_len <= sizeof otp->entry_cmds ? otp->entry_len : sizeof otp->entry_cmds;
    for (uint32_t k = 0; k < entries; ++k) Cle(otp->entry_cmds[k]);
    if (m_AleStyle <= 7) {
        Cle(op == AlgorithmTypes::DEV_OP_PROGRAM ? 0x80 : 0x00);
        if (CmdFlags() & (1u << 16)) CeToggle();
        // Indexed by cycle, then socket: the same logical block can lie on a different row on each
        // socket, so every cycle carries one byte per socket.
        uint8_t cycles[5][4] = {};
        int nc = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t col = e.column & 0xFFFF;
            // rows[s] counts blocks, the device wants pages. Row 5 with 64 pages per block and
            // page 2 gives 322 = 0x142; with column 0x800 the five-cycle form sends 00 08 42 01
            // 00.
            const uint32_t row = rows[s] * m_PagesPerBlk + (e.page & 0xFFFF);
            uint32_t v[5] = {};
            // The style sets how many column and row cycles go out: 1+2, 1+3, 2+2 or, by default,
            // 2+3.
            switch (m_AleStyle) {
            case 0:
                v[0] = col;
                v[1] = row;
                v[2] = row >> 8;
                nc = 3;
                break;
            case 1:
                v[0] = col;
                v[1] = row;
                v[2] = row >> 8;
                v[3] = row >> 16;
                nc = 4;
                break;
            case 2:
            case 4:
                v[0] = col;
                v[1] = col >> 8;
                v[2] = row;
                v[3] = row >> 8;
                nc = 4;
                break;
            default:
                v[0] = col;
                v[1] = col >> 8;
                v[2] = row;
                v[3] = row >> 8;
                v[4] = row >> 16;
                nc = 5;
                break;
            }
            // The cast keeps the low byte only, which is why the shifted values above need no
            // mask.
            for (int k = 0; k < nc; ++k) cycles[k][s] = static_cast<uint8_t>(v[k]);
        }
        SendAddressCycles(cycles, nc);
    }
    if (op != AlgorithmTypes::DEV_OP_PROGRAM) {
        if (otp->flags & 0x01) Cle(otp->read_confirm_cmd);
    } else {
        CeSet(PIN_LEVEL_LOW);
        // The data must follow the address cycles and precede the confirm command, which starts
        // the programming.
        if (n > 0) PageProgramGang(data, n);
        if (otp->flags & 0x02) Cle(otp->prog_confirm_cmd);
    }
    CeSet(PIN_LEVEL_LOW);
    // This wait stands between the confirm command and the first data cycle of a read or compare,
    // and it also covers the programming time.
    api->DelayMS(5);
    if (op == AlgorithmTypes::DEV_OP_PROGRAM) return DEV_RESULT_PASSED;

    const bool x16 = m_DataWidth == 16;
    if (op == AlgorithmTypes::DEV_OP_READ) {
        SingleReadData(data, n);
        return DEV_RESULT_PASSED;
    }
    // Used only for reporting mismatches; it is worked out from socket 0's row, and k is added per
    // word.
    const uint32_t a = DeviceAddrCompute(rows[0], e.page) + e.column;
    hw::Write16(CompMaskAddr(), m_DefaultCompMask);
    if (op == AlgorithmTypes::DEV_OP_VERIFY) {
        for (uint32_t k = 0; k < n; ++k) {
            // 16-bit image words are stored high byte first: bytes 0x12 0x34 are expected as
            // 0x1234.
            const uint16_t expect =
                x16 ? static_cast<uint16_t>((data[2 * k] << 8) | data[2 * k + 1]) : static_cast<uint16_t>(data[k]);
            // The expected word must be in place before GangRead, since each read cycle compares
            // and moves the device on to its next word.
            hw::Write16(CompValueAddr(), expect);
            const uint16_t m = GangRead();
            // A nonzero m marks a mismatch. MisCompare decides what follows: true goes on with the
            // next word, false ends the access as failed.
            if (m != 0 && !MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(m & 0xFF), a + k,
                                      hw::Read16(CompValueAddr())))
                return DEV_RESULT_VERIFY_FAILED;
        }
        return DEV_RESULT_PASSED;
    }
    // An erased word reads as all ones, so one compare value serves the whole loop.
    hw::Write16(CompValueAddr(), 0xFFFF);
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t m = GangRead();
        if (m != 0 && !MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<uint8_t>(m & 0xFF), a + k, 0xFFFF))
            return DEV_RESULT_BLANK_FAILED;
    }
    return DEV_RESULT_PASSED;
}
