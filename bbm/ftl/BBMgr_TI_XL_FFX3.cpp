// "TI X-Loader and FFX3.0": two boot images at fixed block ranges, each
// skip-mapped over bad blocks inside its own range with padding blocks behind
// it, then from the file-system start block a FlashFX 3.0 region: identity
// with per-socket replacements from the top R blocks (R as the engine gives
// it), the map built top-down with entries relative to the FS start, and BMP
// pages without ECC.
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/ftl/FlashFxCore.h"
#include "platform/ose.h"

class BBMgr_TI_XL_FFX3 : public FlashFxCore {
public:
    explicit BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_PARAMS) : FlashFxCore(BB_SCHEME_CTOR_ARGS, __FILE__) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_TI_XL_FFX3>(p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_img1_start = 0;
        m_img2_start = 53;
        m_fs_start = 165;
        m_img1_size = 52;
        m_img2_size = 56;
        m_flashapi_p->SFValueGet("TI Parition: 1st Image Start Block", &m_img1_start);
        m_flashapi_p->SFValueGet("TI Partition: 2nd Image Start Block", &m_img2_start);
        m_flashapi_p->SFValueGet("TI Partition: FS Image Start Block", &m_fs_start);
        m_flashapi_p->SFValueGet("TI Partition: 1st Image Code Size (blocks)", &m_img1_size);
        m_flashapi_p->SFValueGet("TI Partition: 2nd Image Code Size (blocks)", &m_img2_size);
        m_flashapi_p->EvtLogPost(FormatText("1st ptn, start at blk #%d, total #%d blks\n",
                                            static_cast<int>(m_img1_start), static_cast<int>(m_img1_size))
                                     .c_str());
        m_flashapi_p->EvtLogPost(FormatText("2nd ptn, start at blk #%d, total #%d blks\n",
                                            static_cast<int>(m_img2_start), static_cast<int>(m_img2_size))
                                     .c_str());
        m_flashapi_p->EvtLogPost(FormatText("FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start)).c_str());
        // Each image ends by the next start, and the FS region starts below
        // the RBA.
        if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start) ||
            static_cast<uint64_t>(m_img1_start) + m_img1_size > m_img2_start ||
            static_cast<uint64_t>(m_img2_start) + m_img2_size > m_fs_start ||
            static_cast<uint64_t>(m_fs_start) + m_blk_bad_max > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Image 1 followed by 2 then File System");
        m_img1_pad = m_img2_start - m_img1_start - m_img1_size;
        m_img2_pad = m_fs_start - m_img2_start - m_img2_size;
        m_map.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, __FILE__, "Malloc is not successful.",
                    HostBuffer::Fill::FF);
        for (uint32_t b = m_img1_start + m_img1_size; b < m_img2_start; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        for (uint32_t b = m_img2_start + m_img2_size; b < m_fs_start; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        for (uint32_t& c : m_bad_blk_count) c = 0;
        BmpSetUp(__LINE__);
        return 0;
    }

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        if (logical < m_fs_start && logical != m_user_blocks && logical != m_user_blocks + 1) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_map.As<uint32_t>(s)[logical];
            return 0;
        }
        return FlashFxCore::BlockNumTranslate(logical, phys);
    }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        int result = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Bad blocks counted per range: below image 1, from image 1's
            // start up to image 2's start, from image 2's start up to the FS.
            uint32_t below = 0, bad1 = 0, bad2 = 0;
            for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i) {
                const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
                if (b < m_img1_start) ++below;
                else if (b < m_img2_start) ++bad1;
                else if (b < m_fs_start) ++bad2;
            }
            const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
            std::string text;
            if (below > 0 || bad1 > m_img1_pad)
                text = FormatText(
                    "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(m_img1_pad), shown);
            else if (bad2 > m_img2_pad)
                text = FormatText(
                    "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(m_img2_pad), shown);
            if (!text.empty() && SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
        }
        if (result != 0) return 1;
        MapBlocks();
        return BMPBufferGenerate() ? 1 : 0;
    }

    // Per socket, the logical blocks below the FS start: each image walks
    // from its start over the bad blocks; padding blocks have no physical
    // block.
    void MapBlocks() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t* map = m_map.As<uint32_t>(s);
            uint32_t l = 0;
            auto walk = [&](uint32_t from, uint32_t count) {
                uint32_t pos = from;
                for (uint32_t n = 0; n < count; ++n, ++l) {
                    const uint32_t p = pos < m_dev_blocks ? GoodBlockUp(s, pos, 0, m_dev_blocks) : kNoBlock;
                    map[l] = p;
                    pos = p == kNoBlock ? kNoBlock : p + 1;
                }
            };
            walk(0, m_img1_start);
            walk(m_img1_start, m_img1_size);
            for (; l < m_img2_start; ++l) map[l] = kNoBlock;
            walk(m_img2_start, m_img2_size);
            for (; l < m_fs_start; ++l) map[l] = kNoBlock;
        }
    }

    bool BMPBufferGenerate() override {
        std::vector<uint32_t> map(MapEntries());
        const uint32_t S = m_dev_blocks - m_fs_start;
        flashfx::BmpHeader h;
        uint32_t area = S - S * 3 / 128;
        InsertParityBit(area, 1, 31);
        uint16_t words = static_cast<uint16_t>(m_page_size * m_pages_per_blk);
        InsertParityBit(words, 1, 15);
        uint16_t rba = static_cast<uint16_t>(S * 3 / 128);
        InsertParityBit(rba, 1, 15);
        h.area = area;
        h.blockSize = words;
        h.pageSize = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
        h.rbaSize = rba;
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            bool shortOfBlocks = false;
            m_bmp_blk[s] = TopDownMap(s, map.data(), m_fs_start, true, shortOfBlocks);
            stop |= CountChecks(s, m_bad_blk_count[s], shortOfBlocks);
            BmpPagesFill(s, h, map.data());
        }
        return stop != 0;
    }

    ~BBMgr_TI_XL_FFX3() override { dbgprintf("BBMgr_TI_XL_FFX3: dtor\n"); }

    SocketBuffers m_map;  // per socket: the physical block of each logical block below the FS start
    uint32_t m_img1_pad = 0, m_img2_pad = 0;
    uint32_t m_img1_start = 0, m_img2_start = 0, m_fs_start = 0, m_img1_size = 0, m_img2_size = 0;
};

BB_REGISTER_SCHEME("TI X-Loader and FFX3.0", 141, BBMgr_TI_XL_FFX3);
