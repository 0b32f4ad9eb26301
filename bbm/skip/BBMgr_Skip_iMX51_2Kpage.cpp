// "Skip_iMX51_2Kpage": SMP partitions and the two-bit table at the device end.
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/bch.h"
#include "platform/ose.h"

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_Mapped(BB_SCHEME_CTOR_ARGS) {
    uint32_t offset = 0;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset) != 0)
        m_bbmark_offset = offset;
}

int BBMgr_Skip_iMX51_2Kpage::Initialize() {
    BadBlockMgr::Initialize();
    m_part_count = SFValueGetRequired("SMP Partition Number", 1, kMaxPartitions, 438, __FILE__);
    // Bytes of main area per block (spare bytes are not counted).
    const uint32_t B = m_pages_per_blk * m_main_bytes;
    if (B == 0) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 475, __FILE__, nullptr);
    for (uint32_t j = 0; j < m_part_count; ++j) {
        uint32_t start = 0, end = 0, length = 0;
        const std::string s = FormatText("SMP Partition %u Start", static_cast<unsigned>(j + 1));
        const std::string e = FormatText("SMP Partition %u End", static_cast<unsigned>(j + 1));
        const std::string l = FormatText("SMP Partition %u Length", static_cast<unsigned>(j + 1));
        SFValueGetPrivate(s.c_str(), &start, 445, __FILE__);
        SFValueGetPrivate(e.c_str(), &end, 446, __FILE__);
        SFValueGetPrivate(l.c_str(), &length, 447, __FILE__);
        m_part_start[j] = start / B;
        m_part_end[j] = (end + 1u) / B - 1u;  // all ones: to the device end
        m_part_length[j] = length / B + (length % B != 0 ? 1u : 0u);
        if (m_part_end[j] >= m_dev_blocks && m_part_end[j] != kNoBlock)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 468, __FILE__, "Partition End Address exceeds device size.");
        const uint64_t last = m_part_end[j] == kNoBlock ? m_dev_blocks - 1ull : m_part_end[j];
        if (m_part_length[j] != 0 && static_cast<uint64_t>(m_part_start[j]) + m_part_length[j] - 1 > last)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition Length exceeds its partition.");
    }
    if (m_main_bytes != 2048) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 475, __FILE__, nullptr);
    }
    MapsAllocate(__LINE__, __FILE__);

    // Program selection, every run ending at the device's last block.
    const uint64_t N = m_dev_blocks;
    auto run = [&](uint64_t from, uint64_t to, int on) {  // [from, to)
        for (uint64_t b = from; b < to && b < N; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(b), on);
    };
    uint64_t after = 0;
    for (uint32_t j = 0; j < m_part_count; ++j) {
        const uint64_t dataEnd = static_cast<uint64_t>(m_part_start[j]) + m_part_length[j];
        const uint64_t end = m_part_end[j] == kNoBlock ? N : static_cast<uint64_t>(m_part_end[j]) + 1;
        run(m_part_start[j], dataEnd, 1);
        run(dataEnd, end, 0);
        after = dataEnd > end ? dataEnd : end;
    }
    run(after, N, 0);
    if (N >= 2) {
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 2, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, 1);
    }
    m_flashapi_p->SectorEnableUpdate();

    if (m_bbt_pages_p.Empty())
        m_bbt_pages_p.Alloc(m_flashapi_p, 8 * m_raw_page_bytes, __LINE__, __FILE__, "No memory for the table pages",
                            HostBuffer::Fill::FF);
    TablesBuild();
    return 0;
}

void BBMgr_Skip_iMX51_2Kpage::TablesBuild() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (int copy = 0; copy < 2; ++copy) {
            uint8_t* p = TablePage(s, copy);
            std::memset(p, 0xFF, m_raw_page_bytes);
            FlashBBT::MapBuild(p, kMapBytes, m_bad_blk_list[s], m_bad_blk_list[s] != nullptr ? m_bad_blk_count[s] : 0);
            std::memcpy(p + kMapBytes, copy == 0 ? FlashBBT::table0 : FlashBBT::table1, FlashBBT::kRecordBytes);
            ECC_Skip_iMX51_8BYTE(p, p + kCodeOffset);
        }
    }
}

int BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    const bool stop = BlocksPlace(2);
    TablesBuild();
    return stop ? 1 : 0;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                          ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (page != 0 || m_dev_blocks < 2 || blk < m_dev_blocks - 2) return;
    const int copy = blk == m_dev_blocks - 1 ? 1 : 0;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = TablePage(s, copy);
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() { dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

BB_REGISTER_SCHEME("Skip_iMX51_2Kpage", 197, BBMgr_Skip_iMX51_2Kpage);
