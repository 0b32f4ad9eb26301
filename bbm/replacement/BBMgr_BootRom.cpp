// "Boot Rom" (id 225): the Monahans replacement table for a boot ROM that
// takes its reserve from the common "RBA area" parameters, hands out the
// reserve's good blocks downward from its top ("Reserved block direction" 1,
// the default) or upward from its start (any other value), and always
// finds the boot ROM's 30-byte BCH code at spare 32..61 of the table page.
//
// The reserve is blocks S .. S + R - 1 with S = "RBA area: Start block", or
// the last R blocks of the device without it; a start that puts the reserve
// past the device, and an R whose table does not fit the main area, are
// refused. Replacements never leave the reserve in either direction.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/replacement/MonahansCore.h"
#include "platform/ose.h"

class BBMgr_BootRom : public MonahansCore {
public:
    explicit BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_BootRom", __FILE__, 2 * dev_blocks / 100) {
        m_update_ecc = 1;
        m_reserved_start = dev_blocks - m_reserved_blks;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_BootRom>(p); }

    uint32_t m_reserved_start;       // the first block of the reserve
    uint8_t m_reserve_downward = 1;  // 1: replacements counted down from the top

protected:
    // The code covers 2,080 bytes of a 2,112-byte page.
    void BeforeChecks() override {
        if (m_mainarea_sz_bytes != 2048) Fail(__LINE__, "Only Large page devices supportted by this BBM now");
    }
    void ReserveRead() override {
        uint32_t r = 0;
        if (m_flashapi_p->SFValueGet(m_spec_func_RBA_size, &r) == 0)
            Fail(__LINE__, "Missed Special Feature 'RBA area: Number of blocks'");
        if (r > m_dev_blocks) Fail(__LINE__, "the value of 'RBA area: Number of blocks' is over range!");
        if (4ull * r + 4 >= m_mainarea_sz_bytes) Fail(__LINE__, "No Enough space for the BB table\n");
        m_reserved_blks = r;
        dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(r));
        uint32_t v = 0;
        if (m_flashapi_p->SFValueGet("Reserved block direction", &v) != 0) m_reserve_downward = v == 1 ? 1 : 0;
        m_reserved_end = m_dev_blocks;
        if (m_flashapi_p->SFValueGet(m_spec_func_RBA_start, &v) != 0) {
            if (static_cast<uint64_t>(v) + r > m_dev_blocks)
                Fail(__LINE__, "the value of 'RBA area: Start block' is over range!");
            m_reserved_end = v + r;
        }
        m_reserved_start = m_reserved_end - r;
        m_update_ecc = 1;
    }
    uint32_t Replacement(int s, uint32_t j) const override {
        if (m_reserve_downward != 0) return MonahansCore::Replacement(s, j);
        return GoodBlockUp(s, m_reserved_start, j, m_reserved_end);
    }
    void SpareCode(uint8_t* page) override { BootRomCode(page); }
};

BB_REGISTER_SCHEME("Boot Rom", 225, BBMgr_BootRom);
