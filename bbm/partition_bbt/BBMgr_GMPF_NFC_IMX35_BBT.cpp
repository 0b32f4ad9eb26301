// "Generic MPF NFC BBT ECC": the i.MX35 controller's partitions with the
// two-bit bad-block table, its pages protected by the controller's
// Reed-Solomon parity (ImxBbtScheme holds the whole scheme).
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition_bbt/ImxBbtScheme.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public ImxBbtScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_PARAMS) : ImxBbtScheme(BB_SCHEME_CTOR_ARGS, kTexts) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GMPF_NFC_IMX35_BBT>(p); }

    static const Texts kTexts;
};

const ImxBbtScheme::Texts BBMgr_GMPF_NFC_IMX35_BBT::kTexts = {
    "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    "PreProgram (BB-table) Block # %d ",
};

BB_REGISTER_SCHEME("Generic MPF NFC BBT ECC", 220, BBMgr_GMPF_NFC_IMX35_BBT);
