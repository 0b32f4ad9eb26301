// The device factory of the load module: the NAND engine built from the
// K9F2G08U0A's tables, in the aligned-buffer stack.
#include "core/stdnand.h"
#include "devices/SAM_K9F2G08U0A_TSOP48.h"
#include "lm/AlgoCreate.h"

TolvAlgorithm* AlgoCreate() {
    namespace dev = SAM_K9F2G08U0A_TSOP48;
    // Five die limits of 0 and 8-bit bad-block marking off.
    StdNand* engine =
        StdNand::CreateObj(&dev::_parms, dev::Pins(), dev::Sectors(), &dev::alg_params, 0, 0, 0, 0, 0, false);
    if (engine == nullptr) return nullptr;
    return static_cast<TolvAlgorithm*>(engine);
}
