// The device operations the host and the algorithm name to each other: in
// failure reports, in waits and as the host's current operation. The host
// interface answers CurDevOpGet with one of them; AlgorithmTypes carries them
// to every algorithm class.
#pragma once

struct DevOpTypes {
    enum DEV_OP_E {
        DEV_OP_IDCHECK = 0,
        DEV_OP_BLANKCHECK = 1,
        DEV_OP_ERASE = 2,
        DEV_OP_PROGRAM = 3,
        DEV_OP_VERIFY = 5,
        DEV_OP_READ = 6,
        DEV_OP_BADBLOCK = 7,
        DEV_OP_PROG_VERIFY = 10,
        DEV_OP_READ_VERIFY = 13,
        DEV_OP_NONE = 22,
    };
};
