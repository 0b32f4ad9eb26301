// "Skip_SG_BBT": the plain skip over the whole device and two copies of the
// "BBT" table (SG_BBTPages) in pages 0 and 1 of logical blocks N - 1 (BBT0)
// and N - 2 (BBT1), placed top-down on the two highest good blocks of each
// socket (N = m_dev_blocks). Logical blocks N - M .. N - 3 have no block: an
// all-0xFF image page there is not programmed, any other fails the socket.
#pragma once
#include "bbm/skip/BBMgr_Skip_Mapped.h"

class BBMgr_SG_BBT : public BBMgr_Skip_Mapped {
public:
    explicit BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SG_BBT>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_SG_BBT() override;

    // Work space the four sockets' table pages take (16 pages of 2,112 bytes).
    static constexpr uint32_t kWorkspaceBytes = 33792;
    // Page `index` (SG_BBTPages order) of socket s.
    uint8_t* TablePage(int s, uint32_t index) const {
        return m_workspace_p + (4 * static_cast<uint32_t>(s) + index) * m_raw_page_bytes;
    }

    // ---- Members (after the shared ones). ----
    uint8_t* m_workspace_p = nullptr;
};
