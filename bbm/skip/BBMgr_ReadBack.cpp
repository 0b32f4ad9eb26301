// "BBM_ReadBack": a window of chip blocks read into the image, bad blocks
// left out unless asked for.
#include "bbm/skip/BBMgr_ReadBack.h"

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

BBMgr_ReadBack::~BBMgr_ReadBack() { dbgprintf("BBMgr_ReadBack: dtor\n"); }

void BBMgr_ReadBack::Post(const char* text) {
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    MgrLogMsg(copy.data(), static_cast<int>(copy.size()));
}

int BBMgr_ReadBack::Initialize() {
    Post("BBMgr_ReadBack::Initialize()\n");
    Post("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    Post("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    Post("If you machine get dead while read or verify, Please ask Varnholt Algo Engineer\n");
    Post("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    Post("\nAnd, it's prefered to close the 'partial download' feature\n");
    Post("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n");

    BadBlockMgr::Initialize();

    const uint32_t defaultWindow = m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
    m_read_bad_blocks = 0;
    m_move_read_blocks = 0;
    m_read_start_blk = 0;
    m_read_num_blks = defaultWindow;
    m_bbmark_none = 1;

    uint32_t v = 0;
    if (m_flashapi_p->SFValueGet("BBM RB: Read Bad Blocks", &v) != 0 && v != 0) m_read_bad_blocks = 1;
    v = 0;
    if (m_flashapi_p->SFValueGet("BBM RB: Move Read Blocks", &v) != 0 && v != 0) m_move_read_blocks = 1;
    v = 0;
    if (m_flashapi_p->SFValueGet("BBM RB: Read Chip Blocks From", &v) != 0)
        m_read_start_blk = v < (m_move_read_blocks ? m_dev_blocks : defaultWindow) ? v : 0;

    // The window's size. An absent value is cut like 0, so the window never
    // passes the device's (or the walked blocks') end.
    v = 0;
    m_flashapi_p->SFValueGet("BBM RB: Total Read Blocks", &v);
    const uint64_t end = uint64_t{v} + m_read_start_blk;
    if (m_move_read_blocks) {
        m_read_num_blks = (v != 0 && v <= m_image_blocks && end <= m_dev_blocks) ? v : m_dev_blocks - m_read_start_blk;
        if (m_read_num_blks > m_image_blocks) m_read_num_blks = m_image_blocks;
    } else {
        m_read_num_blks = (v != 0 && end <= defaultWindow) ? v : defaultWindow - m_read_start_blk;
    }

    uint32_t style = 0;
    m_flashapi_p->SFValueGet("BBM RB: BB Mark Style", &style);
    m_bbmark_none = style == 0 ? 1 : 0;
    if (style != 0) {
        // The style is the mark's SPECIAL_BBMARK_E check code.
        if (style > SPECIAL_BBMARK_HIGH_OR)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "'BBM RB: BB Mark Style' has bad value");
        uint32_t location = 0;
        if (m_flashapi_p->SFValueGet("BBM RB: BB Mark Location", &location) == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 251, kFile, "'BBM RB: BB Mark Location' missed");
        if (location >= m_spare_sz_words)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 246, kFile, "'BBM RB: BB Mark Location' has bad value");
        // Spare words before the mark skipped, the mark's word checked, the
        // end code after it.
        std::vector<uint16_t> table(uint64_t{m_spare_sz_words} + 10, SPECIAL_BBMARK_END);
        for (uint32_t k = 0; k < location; ++k) table[k] = SPECIAL_BBMARK_SKIP;
        table[location] = static_cast<uint16_t>(style);
        m_special_bbmark.Adopt(m_flashapi_p, table.data(), static_cast<uint32_t>(table.size()), __LINE__, kFile,
                               "BBM RB: no memory for the bad block mark table");
        Post(FormatText("BB mark located at #%uth of spare area, style is 0x%X\n", static_cast<unsigned>(location),
                        static_cast<unsigned>(style))
                 .c_str());
    }

    Post("\nAccording the default settings and/or the special feature settings, \n");
    Post("This BBM will work as below information: \n");
    if (m_read_bad_blocks) {
        Post("As enabled to read the bad block, Please pay attention to the below settings:\n");
        Post("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        Post("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    const int first = static_cast<int>(m_read_start_blk);
    const int last = static_cast<int>(m_read_start_blk + m_read_num_blks - 1);
    Post(FormatText("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                    "meaningless\n",
                    first, last)
             .c_str());
    if (m_move_read_blocks)
        Post(FormatText("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                        first, last, static_cast<int>(m_read_num_blks - 1))
                 .c_str());
    else
        Post(FormatText("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                        first, last)
                 .c_str());
    Post("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
    return 0;
}

uint32_t BBMgr_ReadBack::NumBlocksProgGet() {
    if (m_move_read_blocks) return m_read_num_blks;
    return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
}

uint32_t BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_ReadBack::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    const uint64_t chip = ChipBlock(logical);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = chip > 0xFFFFFFFFu ? kNoBlock : static_cast<uint32_t>(chip);
        // A block bad on this socket has no physical block there.
        if (!m_read_bad_blocks && IsListedBad(s, static_cast<uint32_t>(chip))) {
            phys[s] = kNoBlock;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%u\n", s, static_cast<unsigned>(logical));
        }
    }
    return 0;
}

void BBMgr_ReadBack::PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi) {
    // The base's linear place of the page in the host's window.
    const uint64_t offset = (uint64_t{blk} * m_pages_per_blk + page) * m_page_sz_bytes;
    const uint32_t rel = static_cast<uint32_t>(offset) - ipi.data_offset;
    const bool haveWindow = ipi.beg_data_p != nullptr && ipi.end_data_p != nullptr && ipi.end_data_p >= ipi.beg_data_p;
    const uint64_t windowLen = haveWindow ? static_cast<uint64_t>(ipi.end_data_p - ipi.beg_data_p) + 1 : 0;
    if (page >= m_pages_per_blk || uint64_t{rel} + m_page_sz_bytes > windowLen)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 381, kFile, nullptr);
    data_p = ipi.beg_data_p + rel;

    // Outside the chip window: not read.
    if (m_move_read_blocks) {
        if (blk >= m_read_num_blks) {
            data_p = nullptr;
            if (page == 0) dbgprintf("PageDataGetRead Block #%u over range B\n", static_cast<unsigned>(blk));
        }
    } else if (blk < m_read_start_blk || uint64_t{blk} >= uint64_t{m_read_start_blk} + m_read_num_blks) {
        data_p = nullptr;
        if (page == 0) dbgprintf("PageDataGetRead Block #%u over range A\n", static_cast<unsigned>(blk));
    }
    // A block bad on any socket is not read at all.
    if (!m_read_bad_blocks && data_p != nullptr) {
        const uint64_t chip = ChipBlock(blk);
        for (int s = 0; s < MAX_SOCKET_NUM && chip <= 0xFFFFFFFFu; ++s) {
            if (!IsListedBad(s, static_cast<uint32_t>(chip))) continue;
            data_p = nullptr;
            if (page == 0)
                dbgprintf("PageDataGetRead Bad block at dut #%d, block #%u\n", s, static_cast<unsigned>(blk));
            break;
        }
    }
}

void BBMgr_ReadBack::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    uint8_t* p = nullptr;
    PageDataGetRead(blk, page, p, ipi);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = p;
}

BB_REGISTER_SCHEME("BBM_ReadBack", 140, BBMgr_ReadBack);
