// "File System style": the last "BB: max allowed" blocks of the device are a
// reserve; every bad block found at power-up is replaced by the next good
// reserve block, and each socket's replacement list goes into page 0 of
// block 0 behind the image's first 8 bytes, where the target's file system
// reads it: {bad block, replacement} as two little-endian 16-bit fields per
// entry, then 0xFF to the end of the spare area.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
// The image bytes page 0 of block 0 keeps ahead of the list.
constexpr uint32_t kMapStart = 8;
}  // namespace

class BBMgrFS : public BadBlockMgr {
public:
    explicit BBMgrFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrFS>(p); }
    ~BBMgrFS() override { dbgprintf("BBMgrFS: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override {
        const uint32_t user = m_dev_blocks - m_usRBABlkAmount;
        return m_image_blocks < user ? m_image_blocks : user;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;

private:
    int BMPBufferGenerate();

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_fs_page_bytes = 0;
    SocketBuffers m_fs_map_p;
    SocketBuffers m_fs_map_page0_p;
};

int BBMgrFS::Initialize() {
    m_flashapi_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    m_fs_page_bytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    // The list shares page 0 of block 0 with 8 image bytes: a reserve larger
    // than the entries that fit there would lose replacements.
    const uint32_t room = m_fs_page_bytes > kMapStart ? (m_fs_page_bytes - kMapStart) / 4 : 0;
    if (m_usRBABlkAmount > room)
        m_flashapi_p->ErrorRaise(
            ALGERR_GENERAL, __LINE__, kFile,
            FormatText("BB: max allowed %u exceeds the %u map entries page 0 holds.", m_usRBABlkAmount, room).c_str());
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_fs_map_p[s] == nullptr)
            m_fs_map_p.At(s).Alloc(m_flashapi_p, m_fs_page_bytes, __LINE__, kFile, "Allocation of FS map Failed.",
                                   HostBuffer::Fill::FF);
        if (m_fs_map_page0_p[s] == nullptr)
            m_fs_map_page0_p.At(s).Alloc(m_flashapi_p, m_fs_page_bytes, __LINE__, kFile,
                                         "Allocation of FS map page 0 Failed.");
    }
    // The map lives in block 0: it is the one block that must be good.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_flashapi_p->EvtLogPost(
        FormatText("m_usRBAStartNo=%u, m_usRBABlkAmount=%u", m_usRBAStartNo, m_usRBABlkAmount).c_str());
    m_flashapi_p->EvtLogPost(FormatText("m_usUBAStartNo=%d", 0).c_str());
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, 0, m_usRBAStartNo, m_usRBABlkAmount, __LINE__, kFile);
    const uint32_t limit = m_fs_page_bytes * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    m_flashapi_p->EvtLogPost(FormatText("Max user data size = %u bytes", limit).c_str());
    return static_cast<int>(UserDataSizeCheck(limit));
}

int BBMgrFS::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return BMPBufferGenerate();
}

int BBMgrFS::BMPBufferGenerate() {
    int result = 0;
    const bool swap16 = m_dev_word_bits == 16;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_bad_blk_list[s];
        const uint32_t n = m_bad_blk_count[s];
        for (uint32_t k = 0; k < n; ++k) {
            if (list[k].bad_blk_num != 0) continue;
            // This text numbers the socket by its index plus one.
            if (SocketFailPost(m_flashapi_p, s, FormatText("Block 0 for map table is bad on DUT%d.", s + 1),
                               FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, 0, 0) != 0)
                result = 1;
            break;
        }
        // The k-th listed block takes the next reserve block not listed bad;
        // the list is ascending, so one pass per entry skips a run of bad
        // reserve blocks.
        uint16_t c = 0;
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t j = 0; j < n; ++j)
                if (list[j].bad_blk_num == m_usRBAStartNo + k + c) ++c;
            list[k].rep_blk_num = m_usRBAStartNo + k + c;
        }
        uint8_t* map = m_fs_map_p[s];
        std::memset(map + kMapStart, 0xFF, m_fs_page_bytes - kMapStart);
        for (uint32_t k = 0; k < n; ++k) {
            const size_t off = kMapStart + 4 * k;
            // A 16-bit bus on a host that does not keep the native byte order
            // takes each field high byte first, so it reaches the device
            // little-endian.
            const bool hiFirst = swap16 && m_flashapi_p->InfoValueGet(INFO_NATIVE_BYTE_ORDER) == 0;
            if (hiFirst) {
                PutBE16(map, off, list[k].bad_blk_num);
                PutBE16(map, off + 2, list[k].rep_blk_num);
            } else {
                PutLE16(map, off, list[k].bad_blk_num);
                PutLE16(map, off + 2, list[k].rep_blk_num);
            }
        }
    }
    return result;
}

int BBMgrFS::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k)
            if (m_bad_blk_list[s][k].bad_blk_num == logical) {
                phys[s] = m_bad_blk_list[s][k].rep_blk_num;
                break;
            }
    }
    return 0;
}

void BBMgrFS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    mode = DATA_MODE_GANG;
    if (blk != 0 || page != 0) return;
    mode = DATA_MODE_SET;
    const uint8_t* image = data_pp[0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* out = m_fs_map_page0_p[s];
        std::memcpy(out, image, m_fs_page_bytes);
        std::memcpy(out + kMapStart, m_fs_map_p[s] + kMapStart, m_fs_page_bytes - kMapStart);
        data_pp[s] = out;
    }
}

BB_REGISTER_SCHEME("File System style", 11, BBMgrFS);
