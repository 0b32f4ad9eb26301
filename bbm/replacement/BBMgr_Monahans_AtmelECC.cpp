// "Monahans with AtmelECC" (id 201): the Monahans replacement table whose
// page carries, when "Spare area" is set, the two 3-byte codes of each
// 512-byte sector's 256-byte halves at spare 40 + 6j.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/replacement/MonahansCore.h"
#include "ecc/hamming.h"

class BBMgr_Monahans_AtmelECC : public MonahansCore {
public:
    explicit BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_AtmelECC", __FILE__, 16) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans_AtmelECC>(p); }

    uint8_t m_ecc_byte_swap = 0;  // 1: the code bytes keep their order on a 16-bit bus

protected:
    void AfterSpareArea() override {
        uint32_t v = 0;
        m_ecc_byte_swap = m_flashapi_p->SFValueGet("ECC Byte Swap Enable", &v) != 0 && v != 0 ? 1 : 0;
    }
    void SpareCode(uint8_t* page) override {
        const uint32_t M = m_mainarea_sz_bytes;
        const bool exchange = m_dev_word_size == 2 && m_ecc_byte_swap == 0;
        for (uint32_t j = 0; 512 * (j + 1) <= M && 40 + 6 * (j + 1) <= m_spare_sz_bytes; ++j) {
            unsigned char e[6];
            ECC_Monahans_2_3BByte(page + 512 * j, e);
            for (int i = 0; i < 6; ++i) page[M + 40 + 6 * j + i] = e[exchange ? i ^ 1 : i];
        }
    }
};

BB_REGISTER_SCHEME("Monahans with AtmelECC", 201, BBMgr_Monahans_AtmelECC);
