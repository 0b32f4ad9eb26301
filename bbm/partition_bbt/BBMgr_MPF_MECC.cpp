// "MPF MECC": the i.MX35 table scheme with the MECC Hamming code in the
// table page's parity slots. "BBT Enabled" 1 (the image carries the table
// pages) is its working set-up; with 0 the parity self-check stops the
// program with 552, since the four-byte code cannot give the nine bytes the
// table page stores. A table read back is taken by its pattern.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition_bbt/ImxBbtScheme.h"
#include "ecc/mecc_v1.h"

class BBMgr_MPF_MECC : public ImxBbtScheme {
public:
    explicit BBMgr_MPF_MECC(BB_SCHEME_CTOR_PARAMS) : ImxBbtScheme(BB_SCHEME_CTOR_ARGS, kTexts) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MPF_MECC>(p); }

    static const Texts kTexts;

protected:
    void TableParity(const uint8_t* page, uint8_t* parity, uint32_t offset) const override {
        ComputeECC_V1(page, parity, offset);
    }
    bool TableCodeMatches(const uint8_t*, uint32_t) const override { return true; }
    // "BBT Enabled" is tested before the page-0 line.
    bool LineWhenImageTable() const override { return false; }
};

const ImxBbtScheme::Texts BBMgr_MPF_MECC::kTexts = {
    "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    "PreProgram (BB-table) Block # %d ",
};

BB_REGISTER_SCHEME("MPF MECC", 234, BBMgr_MPF_MECC);
