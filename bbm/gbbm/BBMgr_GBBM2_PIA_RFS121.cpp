// "Samsung GBBM2.2 For PIA File": the version 2.2 reservoir with five page
// kinds, one-sector maps, a partition page built from the partitions found
// and the PIA ECC in the spare of large pages.
#include <cstring>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/gbbm/GbbmPia.h"
#include "platform/ose.h"

using namespace gbbm;

const ServeRule gbbm::kPia512x8[5] = {
    Buf(2, 0, 1, S(kULock)), Buf(2, 4, kLastPage, S(kUbmp)), Buf(4, 0, 1, S(kLock)),
    Buf(4, 2, 3, S(kPart)),  Buf(4, 4, kLastPage, S(kLbmp)),
};

const ServeRule gbbm::kPia512x16[5] = {
    Mirror(2, 0, 0, S(kULock)), Mirror(2, 2, 3, S(kUbmp)), Mirror(4, 0, 0, S(kLock)),
    Mirror(4, 1, 1, S(kPart)),  Mirror(4, 2, 3, S(kLbmp)),
};

namespace {

// No code is computed here: each chunk carries the spare of its source, so
// chunks 2 and 3 of a map page carry map sector 0's code.
const ServeRule kPages2112[] = {
    Compose(2, 0, S(kULock), S(kULock), kFF, kFF, S(kULock), S(kULock), kFF, kFF),
    Compose(2, 1, S(kUbmp), S(kUbmp), S(kUbmp, kMarker), S(kUbmp, kMarker), S(kUbmp), S(kUbmp), S(kUbmp), S(kUbmp)),
    Compose(4, 0, S(kLock), S(kLock), S(kPart), S(kPart), S(kLock), S(kLock), S(kPart), S(kPart)),
    Compose(4, 1, S(kLbmp), S(kLbmp), S(kLbmp, kMarker), S(kLbmp, kMarker), S(kLbmp), S(kLbmp), S(kLbmp), S(kLbmp)),
};

const Variant kPia = {
    6,
    2,
    5,
    1,
    0,
    {3, -1, 4, -1, -1, -1, -1},  // ULOCKPCH names UPCB#2, LOCKPCHD the LPCB#1 that holds it
    true,
    0x11000,
    false,
    Spare16::FE,
    LargeSpare::Pia,
    4,
    Table(kPia512x8),
    Table(kPia512x16),
    Table(kPages2112),
    Table(kPages2112),
};

}  // namespace

const char* const GbbmPia::m_UnlockedAreaStartBlk_str = "Unlocked area: Start block";
const char* const GbbmPia::m_part_format_str = "Partition Table Format start size";

uint32_t GbbmPia::ReadPartitionList() {
    m_partition_num = 0;
    m_part_read = kPartitions;
    for (uint32_t k = 1; k <= kPartitions; ++k) {
        uint32_t v[4] = {0, 0, 0, 0};
        static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
        int w = 0;
        while (w < 4 && m_flashapi_p->SFValueGet(FormatText("Partition %u %s", k, kField[w]).c_str(), &v[w]) != 0) ++w;
        if (w < 4) {
            // Partition k is incomplete: the list ends with partition k - 1
            // (zeros when there is none).
            m_part_read = k - 1;
            const uint32_t last = m_part_read == 0 ? 0 : m_part_read - 1;
            const bool any = m_part_read != 0;
            m_flashapi_p->EvtLogPost(FormatText("Partition info number is %u \n", m_part_read).c_str());
            const std::string line =
                FormatText("Last partition info = %u, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                           m_part_read, any ? m_part_id[last] : 0u, any ? m_part_attribute[last] : 0u,
                           any ? m_part_start[last] : 0u, any ? m_part_length[last] : 0u);
            std::vector<char> text(line.begin(), line.end());
            text.push_back('\0');
            MgrLogMsg(text.data(), static_cast<int>(text.size()));
            break;
        }
        m_part_id[k - 1] = v[0];
        m_part_attribute[k - 1] = v[1];
        m_part_start[k - 1] = v[2];
        m_part_length[k - 1] = v[3];
    }
    return m_part_read;
}

void GbbmPia::PrepareBuild() {
    const uint32_t format = Required(m_part_format_str, __LINE__);
    const uint32_t blockBytes = m_pages_per_blk * m_page_size * m_dev_word_size;
    const uint32_t div = (format == 0 || blockBytes == 0) ? 1u : blockBytes;
    m_part_entries = m_partition_num;
    for (uint32_t j = 0; j < m_partition_num; ++j) {
        const uint32_t i = m_part_sel[j];
        m_part_table[j][0] = m_part_id[i];
        m_part_table[j][1] = m_part_attribute[i];
        m_part_table[j][2] = m_part_start[i] / div;
        m_part_table[j][3] = m_part_length[i] / div;
    }
}

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS) : GbbmPia(kPia, BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() { dbgprintf("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

int BBMgr_GBBM2_PIA_RFS121::Initialize() {
    // Partition 1 (which starts at block 0 in these layouts) when read, then
    // every later partition with a non-zero start and length.
    const uint32_t read = ReadPartitionList();
    for (uint32_t i = 0; i < read; ++i)
        if (i == 0 || (m_part_start[i] != 0 && m_part_length[i] != 0)) ListPartition(i);
    dbgprintf("m_partition_num = %u\n", PartitionNum());

    m_UnlockedAreaStartBlk = Required(m_UnlockedAreaStartBlk_str, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    RefuseSmallRba(m_usRBABlkAmount);
    m_blk_bad_max = m_usRBABlkAmount - 6;
    BadBlockMgr::Initialize();
    SetUpBuffers();
    m_usRBAStartNo = Required(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    m_usUBAStartNo = Required(m_spec_func_UBA_start, __LINE__);
    PostAreaLines();
    CheckAreas();
    SelectV22();
    return 0;
}

BB_REGISTER_SCHEME("Samsung GBBM2.2 For PIA File", 77, BBMgr_GBBM2_PIA_RFS121);
