// "NComputing L300 0.4": the v2.1 layout with partition 0 mapped one to one
// (its bad blocks have no block), block 7 required good on every socket that
// has partitions after partition 0, a skip walk that passes every listed bad
// block, and "BB Mark position" counted in bus words on x16 devices.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/BBMgr_QualcommMPF_21.h"
#include "platform/ose.h"

class BBMgr_NC_L300_04 : public QMPOffsetPartitionScheme {
public:
    explicit BBMgr_NC_L300_04(BB_SCHEME_CTOR_PARAMS) : QMPOffsetPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_NC_L300_04>(p); }
    ~BBMgr_NC_L300_04() override { dbgprintf("BBMgr_NC_L300_04: dtor\n"); }

protected:
    Variant Options() const override { return Variant{true, true}; }
    qmp::MapOptions MapBlocksOptions() const override {
        qmp::MapOptions o;
        o.offsetBlocks = m_data_offset_blks;
        o.skipWholeList = true;
        o.firstEntryOneToOne = true;
        o.entryCheck = &Block7Check;
        return o;
    }
    // Run for every entry in use after partition 0.
    static int Block7Check(BadBlockMgr& s, int socket) {
        if (!s.IsListedBad(socket, 7)) return 0;
        return SocketFailPost(
            s.m_flashapi_p, socket,
            FormatText("Block#7 is bad on DUT%d \n", static_cast<int>(BadBlockMgr::SocketNumChange(socket + 1u))));
    }
};

BB_REGISTER_SCHEME("NComputing L300 0.4", 182, BBMgr_NC_L300_04);
