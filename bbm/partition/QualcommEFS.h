// The EFS schemes: a boot/code partition at the start of the image placed
// from physical block 0, and an embedded file system (EFS) partition that
// the target expects at a fixed device block (the device FS start), which
// may lie above the EFS partition's start in the image. Both skip bad
// blocks; bad blocks before the device FS start may use up only the padding
// between the code partition and the device FS start.
//
// QualcommEFSLayout holds what the three schemes share: the parameters, the
// per-socket maps, Initialize, the map lookup and the power-up checks. Each
// scheme class states its own checks and the treatment of the gap between
// the two partitions of the image.
#pragma once
#include <cstdint>
#include <string>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostBuffer.h"

class QualcommEFSLayout : public BBMgr_Qualcomm {
public:
    explicit QualcommEFSLayout(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

    int Initialize() override;
    int BadBlocksReadNotify() override;
    // phys[s] = socket s's map entry (none before the first power-up).
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    ~QualcommEFSLayout() override = default;  // the maps go back to the host

    uint32_t m_image_fs_start = 1023;
    uint32_t m_device_fs_start = 1023;
    uint32_t m_padding = 0;
    uint32_t m_boot_code_size = 900;
    const char* m_device_fs_start_name = "EFS: Device Start block";
    const char* m_image_fs_start_name = "EFS: Image Start block";
    const char* m_boot_code_size_name = "EFS: Boot/Code Partition Size";
    SocketBuffers m_block_map;

protected:
    // How the gap between the code data and the EFS data in the image is
    // mapped: no block (the EFS style), or the code partition's skip
    // continued while it stays below the device FS start (the skip style).
    enum class Gap { NoBlock, ContinueSkip };
    virtual Gap GapStyle() const { return Gap::NoBlock; }
    // The socket's checks after the shared ones, in order: the text of the
    // first that fails, or "" when the socket passes.
    virtual std::string SchemeChecks(int s) const {
        (void)s;
        return std::string();
    }
    // The EFS style also refuses a bad device FS start block.
    virtual bool DeviceStartMustBeGood() const { return true; }
    // Listed bad blocks of socket s in [from, to].
    uint32_t BadInRange(int s, uint32_t from, uint32_t to) const;
    void MapBlocks();
};

class BBMgr_QualcommEFS : public QualcommEFSLayout {
public:
    explicit BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS) : QualcommEFSLayout(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QualcommEFS>(p); }
    ~BBMgr_QualcommEFS() override;
};
