// "NFC MPF": BBMgr_GenericMPF for an i.MX NAND flash controller target: its
// own 64-entry mark table (spare positions 0 and 53 on x8 devices, 0 and 5
// on x16), handed out on every page size, and bad blocks filled with zeros
// by the first Program after power-up.
#include <new>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/BBMgr_GenericMPF.h"

namespace {
const QMPPartitionScheme::FixedMarks kNfcMarks = {64, {0, 53, 0xFF}, 54, {0, 5, 0xFF}, 6};
}

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, qmp::kWidthText);
        m_nfc_bbmark_table = new (std::nothrow) uint16_t[kNfcMarks.length]();
        if (m_nfc_bbmark_table == nullptr)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, qmp::kNoMemoryText);
        const bool x8 = m_dev_word_size == 1;
        for (uint8_t p : x8 ? kNfcMarks.x8 : kNfcMarks.x16)
            if (p != 0xFF) m_nfc_bbmark_table[p] = x8 ? SPECIAL_BBMARK_LOW_AND : SPECIAL_BBMARK_WORD_AND;
        m_nfc_bbmark_table[x8 ? kNfcMarks.x8End : kNfcMarks.x16End] = SPECIAL_BBMARK_END;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_NFC_ECC_Multiple_Parition>(p); }

    int HasSpecialBBmark() override { return 1; }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_nfc_bbmark_table; }
    int FillBadBlocksWithZeros() override { return 1; }
    ~BBMgr_NFC_ECC_Multiple_Parition() override { delete[] m_nfc_bbmark_table; }

    uint16_t* m_nfc_bbmark_table = nullptr;
};

BB_REGISTER_SCHEME("NFC MPF", 129, BBMgr_NFC_ECC_Multiple_Parition);
