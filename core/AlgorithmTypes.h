// Enumerations shared by every algorithm class and the host interface.
#pragma once
#include <cstdint>

#include "platform/DevOp.h"

// DEV_OP_E comes from the host interface (DevOpTypes), where the host
// names its current operation with it.
class AlgorithmTypes : public DevOpTypes {
public:
    enum ALGO_TYPE_E {
        ALGO_TYPE_DEFAULT = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_3 = 3,
        ALGO_TYPE_4 = 4,
        ALGO_TYPE_STDNAND = 5,
        ALGO_TYPE_6 = 6,
        ALGO_TYPE_7 = 7,
        ALGO_TYPE_8 = 8,
        ALGO_TYPE_9 = 9,
    };
    // Bit 31 of the type word: the object lives in the aligned-buffer stack.
    static constexpr uint32_t ALGO_TYPE_ALIGNED_BUF = 0x80000000u;

    enum PROG_API_TYPE_E {
        PROG_API_TYPE_DEFAULT = 1,
        PROG_API_TYPE_FLASH = 2,
    };

    enum ALG_SUPPORT_QUERY_E {
        ALG_SUPPORT_QUERY_PAGING = 0,
        ALG_SUPPORT_QUERY_ZORBEX = 2,
    };

    enum OSC_FREQ_E {
        OSC_FREQ_0 = 0,
    };
};

// Results of the device operations.
enum DEV_RESULT_E {
    DEV_RESULT_PASSED = 0,
    DEV_RESULT_ABORTED = 1,
    DEV_RESULT_ADDRESS_FAILED = 2,
    DEV_RESULT_BLANK_FAILED = 3,
    DEV_RESULT_PROGRAM_FAILED = 6,
    DEV_RESULT_ERASE_FAILED = 10,
    DEV_RESULT_VERIFY_FAILED = 11,
    DEV_RESULT_READ_FAILED = 12,
};

// Error codes handed to FlashProgAPI::ErrorRaise.
enum ALGERR_E {
    ALGERR_ALIGNED_BUF = 31,
    ALGERR_ASSERT = 32,
    ALGERR_NOT_SUPPORTED = 33,
    ALGERR_BOARD_TYPE = 37,
    ALGERR_ARG_RANGE = 39,
    ALGERR_BLOCK_RANGE = 40,
    ALGERR_IMAGE_SIZE = 41,
    ALGERR_WORKSPACE = 545,
    ALGERR_INCOMPATIBLE = 552,
    ALGERR_GENERAL = 553,
    ALGERR_ZX_SEEK = 689,
};

// At most four sockets; socket index i is bit i of every socket mask.
constexpr int MAX_SOCKET_NUM = 4;
