// "Skip with Check image ECC": the skip layout, with logical block 0 always
// on physical block 0, even where that block is bad, and erase through the
// scheme's translation. A bad block 0 is counted by the walk of the other
// blocks like any bad block, and never fails a socket.
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_with_Check_image_ECC>(p); }

    using BBMgr_Skip::BlockNumTranslate;

    // The base's power-up checks without the block-0 rule.
    int BadBlocksReadNotify() override { return BadBlocksLimitAndAreaCheck(false); }
    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override { dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
    int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) override {
        if (logical == 0) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
            return 0;
        }
        SkipWalkAllSockets(logical, phys, startBlk, __LINE__, __FILE__);
        return 0;
    }
};

BB_REGISTER_SCHEME("Skip with Check image ECC", 254, BBMgr_Skip_with_Check_image_ECC);
