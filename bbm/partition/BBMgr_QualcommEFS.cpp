// "Qualcomm MSM6100 EFS style" and the layout every EFS scheme shares.
#include "bbm/partition/QualcommEFS.h"

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

int QualcommEFSLayout::Initialize() {
    BadBlockMgr::Initialize();
    m_flashapi_p->SFValueGet(m_device_fs_start_name, &m_device_fs_start);
    m_flashapi_p->SFValueGet(m_image_fs_start_name, &m_image_fs_start);
    m_flashapi_p->SFValueGet(m_boot_code_size_name, &m_boot_code_size);
    if (m_image_fs_start > m_device_fs_start)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 139, __FILE__, "Device FS start is less than the Image FS start.");
    // A code partition reaching into the EFS data would map those blocks
    // twice and leave the padding count meaningless.
    if (m_boot_code_size > m_image_fs_start)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 143, __FILE__,
                                 "Image FS start is less than the Boot/Code Partition Size.");
    m_padding = m_device_fs_start - m_boot_code_size;
    if (!m_block_map.Held())
        m_block_map.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, __FILE__, "Malloc is not successful.",
                          HostBuffer::Fill::FF);
    // The gap between the two partitions of the image is not programmed
    // (on the device: a job's starts past its end select nothing more).
    const uint32_t gap_end = m_image_fs_start < m_dev_blocks ? m_image_fs_start : m_dev_blocks;
    for (uint32_t l = m_boot_code_size; l < gap_end; ++l) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, l, 0);
    return 0;
}

uint32_t QualcommEFSLayout::BadInRange(int s, uint32_t from, uint32_t to) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_bad_blk_count[s] && i < ListEntries(); ++i) {
        const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
        if (from <= b && b <= to) ++n;
    }
    return n;
}

int QualcommEFSLayout::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    // The EFS data take the blocks from the device FS start on; what lies
    // above their last block absorbs the bad blocks among them.
    const uint32_t count = NumBlocksProgGet();
    const uint32_t efsBlocks = count > m_image_fs_start ? count - m_image_fs_start : 0;
    const uint64_t efsEnd = static_cast<uint64_t>(m_device_fs_start) + efsBlocks;
    const uint32_t room = efsEnd < m_dev_blocks ? static_cast<uint32_t>(m_dev_blocks - efsEnd) : 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        // The shared limit check, for this socket alone.
        uint32_t counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        counts[s] = m_bad_blk_count[s];
        if (counts[s] > m_blk_bad_max) {
            result |= BadBlockLimitCheck(m_blk_bad_max, counts);
            continue;
        }
        std::string text;
        if (DeviceStartMustBeGood() && IsListedBad(s, m_device_fs_start)) {
            text = FormatText("Device FS Start block is bad on DUT %d.", shown);
        } else if (BadInRange(s, 0, m_device_fs_start) > m_padding) {
            text = FormatText(
                "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(m_padding), shown);
        } else {
            counts[s] = efsBlocks > 0 ? BadInRange(s, m_device_fs_start, m_dev_blocks - 1) : 0;
            if (counts[s] > room) {
                // The last EFS blocks would land past the device end.
                result |= BadBlockLimitCheck(room, counts);
                continue;
            }
            text = SchemeChecks(s);
        }
        if (!text.empty() && SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
    }
    if (result == 0) MapBlocks();
    return result;
}

void QualcommEFSLayout::MapBlocks() {
    const uint32_t count = NumBlocksProgGet() < m_dev_blocks ? NumBlocksProgGet() : m_dev_blocks;
    const uint32_t codeEnd = m_boot_code_size < count ? m_boot_code_size : count;
    const uint32_t gapEnd = m_image_fs_start < count ? m_image_fs_start : count;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_block_map.As<uint32_t>(s);
        for (uint32_t l = 0; l < m_dev_blocks; ++l) map[l] = kNoBlock;
        // The next good block at or above p (p past the device: none).
        auto nextGood = [&](uint32_t p) {
            while (p < m_dev_blocks && IsListedBad(s, p)) ++p;
            return p;
        };
        uint32_t p = 0;
        uint32_t l = 0;
        for (; l < codeEnd; ++l, ++p) {
            p = nextGood(p);
            if (p < m_dev_blocks) map[l] = p;
        }
        for (; l < gapEnd; ++l) {
            if (GapStyle() == Gap::NoBlock) continue;
            p = nextGood(p);
            if (p < m_device_fs_start) map[l] = p++;
        }
        p = m_device_fs_start;
        for (l = gapEnd > codeEnd ? gapEnd : codeEnd; l < count; ++l, ++p) {
            p = nextGood(p);
            if (p < m_dev_blocks) map[l] = p;
        }
    }
}

int QualcommEFSLayout::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = (m_block_map.Held() && logical < m_dev_blocks) ? m_block_map.As<uint32_t>(s)[logical] : kNoBlock;
    return 0;
}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

BB_REGISTER_SCHEME("Qualcomm MSM6100 EFS style", 9, BBMgr_QualcommEFS);
