#include "platform/hw.h"

namespace hw {
namespace detail {
Bus* g_bus = nullptr;
}
void SetBus(Bus* bus) { detail::g_bus = bus; }
Bus* GetBus() { return detail::g_bus; }
}  // namespace hw
