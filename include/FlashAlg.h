// Wrapper for tools that want an extension.
#pragma once
#include "include/FlashAlg"
