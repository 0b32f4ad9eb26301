// The command sequencer every device operation is built from: block
// translation per socket and die, die and socket selection, command and
// address cycles with each socket's own row, ready waits through the status
// register, resets, single-socket page programs and the report of failing
// sockets.
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "platform/hw.h"
#include "platform/ose.h"

uint16_t StdNand::GangRead() const { return hw::Read16(m_nand_api_p->m_gang_port_p); }
void StdNand::GangWrite(uint16_t v) const { hw::Write16(m_nand_api_p->m_gang_port_p, v); }

void StdNand::SingleReadData(uint8_t* dst, uint32_t n) const {
    if (m_DataWidth == 16) hw::ReadRepeat16(m_nand_api_p->m_single_port_p, dst, n);
    else hw::ReadRepeat8(m_nand_api_p->m_single_port_p, dst, n);
}

void StdNand::Cle(uint8_t cmd) {
    m_nand_api_p->SetCLE(true);
    GangWrite(cmd);
    m_nand_api_p->SetCLE(false);
}

void StdNand::CeSet(int level) { m_nand_api_p->PinSet(m_pinCE, level); }

void StdNand::CeToggle() {
    CeSet(PIN_LEVEL_HIGH);
    CeSet(PIN_LEVEL_LOW);
}

int StdNand::BlockNumTranslate(uint32_t lbn, uint32_t* phys, uint32_t* dieBlk, uint32_t* dieIdx) {
    const bool inRange = lbn < m_bb_mgr_p->NumBlocksProgGet() || lbn < m_bb_mgr_p->NumBlocksReadGet();
    uint32_t work[MAX_SOCKET_NUM];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        work[i] = (phys && !inRange) ? phys[i] : lbn;
        dieBlk[i] = work[i];
        if (phys) phys[i] = work[i];
        if (dieIdx) dieIdx[i] = 0;
    }
    if (phys && inRange) {
        m_bb_mgr_p->BlockNumTranslate(lbn, work);
    }
    const uint32_t dies = NumDies();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (phys) phys[i] = work[i];
        // No physical block on this socket: nothing derived from the number
        // may reach the address cycles (it would wrap onto another block).
        if (NoPhysBlock(work[i])) {
            dieBlk[i] = 0;
            continue;
        }
        dieBlk[i] = work[i];
        for (uint32_t d = 0; d < dies && m_pDieInfo; ++d) {
            const NandDieInfo& di = m_pDieInfo[d];
            if (di.first_blk <= work[i] && work[i] <= di.last_blk) {
                if (dieIdx) dieIdx[i] = d;
                dieBlk[i] = (OrgFlags() & (1u << 12)) ? work[i] - di.first_blk : work[i];
                break;
            }
        }
    }
    return 1;
}

uint32_t StdNand::SocketsWithBlock(const uint32_t* phys) const {
    uint32_t mask = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (!NoPhysBlock(phys[i])) mask |= 1u << i;
    return mask;
}

int StdNand::SwitchToDie(uint32_t die, const uint32_t* dieIdx) {
    if (NumDies() <= 1) return 1;
    if (die >= NumDies()) return 0;
    CeSet(PIN_LEVEL_HIGH);
    uint32_t mask = 0xFF;
    if (dieIdx) {
        mask = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (dieIdx[i] == die) mask |= 1u << i;
    }
    if (!SetDutsState(mask)) return 0;
    m_pinCE = static_cast<int>(m_pDieInfo[die].ce_pin);
    CeSet(PIN_LEVEL_LOW);
    DeviceIdSet(static_cast<uint16_t>(m_pDieInfo[die].dev_code));
    return 1;
}

bool StdNand::CheckDieExist(uint32_t die, const uint32_t* dieIdx) {
    if (NumDies() <= 1 || dieIdx == nullptr) return true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (dieIdx[i] == die) return true;
    return false;
}

bool StdNand::SetDutsState(uint32_t mask) {
    if (ResetFlags() & (1u << 5)) hw::Write32(m_nand_api_p->m_NAND_CTRL_REG, 0xFF);
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const uint32_t active = theLM_Phapi.ActiveDUTMaskGet();
    FlashProgAPI* api = Api();
    int count = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t bit = 1u << i;
        const int socket = MAX_SOCKET_NUM - i;
        if (active & bit) ++count;
        if (!(mask & bit) && (active & bit)) {
            api->SocketStateSet(SOCKET_STATE_DISABLED, socket);
            m_DisabledDutMask |= bit;
            --count;
            if (m_bLegacyAdapter) CeToggle();
        } else if ((mask & bit) && !(active & bit) && (m_DisabledDutMask & bit)) {
            api->SocketStateSet(SOCKET_STATE_ACTIVE, socket);
            m_DisabledDutMask &= ~bit;
            ++count;
            if (m_bLegacyAdapter) CeSet(PIN_LEVEL_LOW);
        }
    }
    return count > 0;
}

int StdNand::AddressCycles(const uint32_t* dieBlk, uint32_t page, bool rowOnly, uint8_t cycles[5][4]) const {
    int col = 0, row = 0;
    switch (m_AleStyle) {
    case 0:
        col = 1;
        row = 2;
        break;
    case 1:
        col = 1;
        row = 3;
        break;
    case 2:
    case 4:
        col = 2;
        row = 2;
        break;
    case 3:
    case 5:
    case 6:
    case 7:
        col = 2;
        row = 3;
        break;
    default: return 0;
    }
    if (rowOnly) col = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t r = dieBlk[s] * m_PagesPerBlk + (page & 0xFFFF);
        int k = 0;
        for (int c = 0; c < col; ++c) cycles[k++][s] = 0;
        for (int c = 0; c < row; ++c) cycles[k++][s] = static_cast<uint8_t>(r >> (8 * c));
    }
    return col + row;
}

void StdNand::SendAddressCycles(uint8_t cycles[5][4], int n) {
    for (int k = 0; k < n; ++k) {
        if (CmdFlags() & (1u << 8)) {
            // Straight through the per-socket data registers (the bus
            // sequence must not be split; this controller has no other
            // activity on it here).
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], cycles[k][s]);
            const uint16_t sel = hw::Read16(m_nand_api_p->m_DUT_DATA_SEL_REG);
            hw::Write16(m_nand_api_p->m_DUT_DATA_SEL_REG, 0xFFFF);
            m_nand_api_p->SetALE(true);
            GangWrite(0);
            m_nand_api_p->SetALE(false);
            hw::Write16(m_nand_api_p->m_DUT_DATA_SEL_REG, sel);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(m_nand_api_p->m_DUT_DATA_REG[s], 0);
        } else {
            uint16_t a[MAX_SOCKET_NUM];
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) a[s] = cycles[k][s];
            m_nand_api_p->AddrWriteSet(a);
        }
    }
}

int StdNand::BlkAddSet(uint8_t cmd, bool waitAndRepeat, uint32_t blk, const uint32_t* dieBlk, uint32_t page,
                       int timeout, bool rowOnly) {
    const uint32_t word = DeviceAddrCompute(blk, page);
    if (BusyWait(timeout, AlgorithmTypes::DEV_OP_READ, word, true)) return 1;
    if ((m_bResetBeforeProg && cmd == 0x80) || (m_bResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        CeToggle();
        Cle(0xFF);
        if (BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true)) return 1;
    }
    uint8_t cycles[5][4] = {};
    const int n = AddressCycles(dieBlk, page, rowOnly, cycles);
    if (m_AleStyle <= 7) {
        Cle(cmd);
        if (CmdFlags() & (1u << 16)) CeToggle();
        SendAddressCycles(cycles, n);
    }
    if (!waitAndRepeat) return 0;
    if (BusyWait(timeout, AlgorithmTypes::DEV_OP_READ, word, true)) return 1;
    Cle(cmd);
    return 0;
}

int StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, uint32_t addr, bool report) {
    hw::Write16(CompValueAddr(), m_ReadyBitMask);
    hw::Write16(CompMaskAddr(), static_cast<uint16_t>(~m_ReadyBitMask));
    Cle(0x70);
    if (polls <= 0) return 0;
    uint16_t busy = 0;
    for (int i = 0; i < polls; ++i) {
        busy = GangRead();
        if (busy == 0) return 0;
        if (OrgFlags() & 0x2) Cle(0x70);
        SpinLoop(10);
    }
    if (!report) return 0;
    return MisCompare(op, static_cast<uint8_t>(busy), addr, 0) ? 0 : 1;
}

int StdNand::ResetDevice() {
    int failed = 0;
    for (uint32_t die = 0; die < NumDies() && !failed; ++die) {
        SwitchToDie(die, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CeSet(PIN_LEVEL_HIGH);
    return failed;
}

int StdNand::ResetDie() {
    CeToggle();
    Cle(0xFF);
    if (BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true)) return 1;
    const uint32_t zero[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    int r = BlkAddSet(0x00, true, 0, zero, 0, m_read_timeout, false) ? 1 : 0;
    CeSet(PIN_LEVEL_HIGH);
    return r;
}

void StdNand::DisableAllDutsExcept(int keep, bool* flags) {
    FlashProgAPI* api = Api();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        flags[i] = false;
        if (i != keep && api->SocketStateGet(MAX_SOCKET_NUM - i) == SOCKET_STATE_ACTIVE) {
            api->SocketStateSet(SOCKET_STATE_DISABLED, MAX_SOCKET_NUM - i);
            flags[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int keep, const bool* flags) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (i != keep && flags[i]) Api()->SocketStateSet(SOCKET_STATE_ACTIVE, MAX_SOCKET_NUM - i);
}

int StdNand::PageProgramDut(int dut, uint32_t blk, const uint32_t* dieBlk, uint32_t page, const uint8_t* data,
                            uint32_t len) {
    bool flags[MAX_SOCKET_NUM];
    CeSet(PIN_LEVEL_HIGH);
    DisableAllDutsExcept(dut, flags);
    CeToggle();
    int result;
    const int progTimeout = static_cast<int>(ProgramTimeout());
    if (BlkAddSet(0x80, false, blk, dieBlk, page, progTimeout, false)) {
        result = DEV_RESULT_ADDRESS_FAILED;
    } else if (Api()->SysEventGet()) {
        result = DEV_RESULT_ABORTED;
    } else {
        PageProgramGang(data, len);
        Cle(0x10);
        SpinLoop(10);
        BusyWait(progTimeout, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(blk, page), false);
        result = DEV_RESULT_PASSED;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (flags[i]) Api()->SocketStateSet(SOCKET_STATE_ACTIVE, MAX_SOCKET_NUM - i);
    CeToggle();
    return result;
}

void StdNand::PageProgramGang(const uint8_t* data, uint32_t len) {
    if (m_DataWidth == 16) {
        // The 16-bit image words in buffer order, each assembled from its
        // two bytes (first byte the high half, as the controller stores it).
        uint16_t w[256];
        uint32_t done = 0;
        while (done < len) {
            const uint32_t n = (len - done) < 256 ? (len - done) : 256;
            for (uint32_t k = 0; k < n; ++k)
                w[k] = static_cast<uint16_t>((data[2 * (done + k)] << 8) | data[2 * (done + k) + 1]);
            m_nand_api_p->DataWriteBuff16(w, n);
            done += n;
        }
    } else {
        m_nand_api_p->DataWriteBuff8(data, len);
    }
}

void StdNand::GenerateDevAddr(const uint32_t* dieBlk, uint32_t page, uint32_t* words) {
    uint32_t rows[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) rows[s] = dieBlk[s] * m_PagesPerBlk + (page & 0xFFFF);
    auto pack = [&](int shift, bool column) {
        uint32_t w = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) w |= (column ? 0u : ((rows[s] >> shift) & 0xFFu)) << (8 * s);
        return w;
    };
    if (m_AleStyle <= 1) {
        words[0] = pack(0, true);
        words[1] = pack(0, false);
        words[2] = pack(8, false);
        words[3] = pack(16, false);
        words[4] = 0;
    } else if (m_AleStyle <= 7) {
        words[0] = pack(0, true);
        words[1] = pack(0, true);
        words[2] = pack(0, false);
        words[3] = pack(8, false);
        words[4] = pack(16, false);
    }
}

uint32_t StdNand::CheckDutlife(int mode, uint8_t* const* data) {
    if (mode == BadBlockMgr::DATA_MODE_GANG) return data[0] ? 0xFF : 0;
    uint32_t have = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s]) have |= 1u << s;
    if (have == 0xF) return 0xFF;
    if (have == 0) return 0;
    const uint32_t active = ActiveDUTMaskGet() & 0xF;
    const uint32_t m = active & have;
    return m == active ? 0xFF : m;
}

bool StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t addr, uint16_t expected) {
    // Time-out bits 4 to 7 describe the same sockets as bits 0 to 3: only
    // the four sockets reach the fail-status table and the host.
    mask &= 0x0F;
    if (mask == 0) return m_DisabledDutMask != 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SocketFailStatusSet(op, mask, addr);
    const int answer = Api()->SocketFailReport(op, mask, addr, expected);
    if (m_DisabledDutMask != 0) return true;
    return (answer & 0xFF) != 0;
}
