// The NAND programming engine: the algorithm object the host drives for a
// device with a plain NAND command set. It runs every device operation in all
// sockets at once through the FPGA layer (NANDHardwareAPI) and asks the
// bad-block scheme (BadBlockMgr) where each block goes and what each page
// holds.
//
// Files: stdnand.cpp (object, job set-up, power), stdnand_seq.cpp (command
// sequencer, dies and sockets), stdnand_bb.cpp (identification, bad-block
// detection and marking), stdnand_prog.cpp (program engines),
// stdnand_ops.cpp (verify, blank check, read, erase), stdnand_otp.cpp (the
// OTP area), stdnand_zx.cpp (streaming from the programmer's mass storage).
#pragma once
#include <cstdint>

#include "core/AlgorithmTypes.h"
#include "core/ImagePageInfo.h"
#include "include/FlashAlg64"
#include "platform/FlashProgAPI.h"

class BadBlockMgr;
class NANDHardwareAPI;
struct NAND_API_PARMS;
struct NAND_OTP_Info;

// One OTP sector of a device: its number in the host's sector map, the block
// handed to BlockNumTranslate, the page within that block (low 16 bits used)
// and the start column of the access (low 16 bits sent).
struct NAND_OTP_Sector {
    uint32_t sector;
    uint32_t block;
    uint32_t page;
    uint32_t column;
};

// The OTP description of a device definition (read only by the engine).
struct NAND_OTP_Info {
    int32_t sector_count;    // entries of sectors; 0 or less: nothing to do
    uint8_t entry_len;       // bytes of entry_cmds that are sent
    uint8_t entry_cmds[14];  // commands that put a die into OTP mode, sent before every OTP access
    uint8_t flags;           // bit 0: reads send read_confirm_cmd; bit 1: program sends prog_confirm_cmd
    uint8_t read_confirm_cmd;
    uint8_t prog_confirm_cmd;
    const NAND_OTP_Sector* sectors;
};

// Engine parameters of a device, laid out by byte offset, big-endian on every
// build (read byte by byte):
//   0x00 blocks, 0x04 image blocks, 0x08 pages per block, 0x0C max bad blocks,
//   0x10 main words, 0x14 spare words, 0x18 address-cycle style,
//   0x1C read time-out, 0x20 reset time-out (end of the short form),
//   0x24 WE pin, 0x28 RE pin, 0x2C ALE pin, 0x30 CLE pin, 0x34 CE pin,
//   0x38 SE pin, 0x3C scheme parameter name (0 = none; the name itself is in
//   scheme_param_name, since a pointer does not fit 32 bits on every build),
//   0x40 sector base, 0x45 page-engine wait states.
struct StdNandParams {
    uint8_t bytes[0x24];
};
struct StdNandParamsPins {
    uint8_t bytes[0x48];
    const char* scheme_param_name;  // name of the job parameter that selects the scheme, or nullptr
};

// One die of a multi-die device.
struct NandDieInfo {
    uint32_t dev_code;
    uint32_t ce_pin;
    uint32_t first_blk;
    uint32_t last_blk;
    uint8_t reserved[16];
};

// Socket adapters. The legacy adapters set the FPGA up in legacy mode, accept
// the obsolete constructor and toggle chip enable when sockets are selected.
namespace stdnand_adapter {
constexpr int kLegacyCount = 24;
extern const uint32_t kLegacyList[kLegacyCount];
// Leaves pin 179 undriven at power-up.
constexpr uint32_t kPin179Undriven = 0x2F0Bu;
// Requires the spare-area enable pin to be 0xA9.
constexpr uint32_t kSEPinChecked = 0x2C1Au;
extern const char* const kSEPinCheckedName;
bool IsLegacy(uint32_t adapter);
}  // namespace stdnand_adapter

class StdNand : public FlashAlg64 {
public:
    // Result of the last construction check: 0, or the error code (552) and
    // its text. A failing constructor cannot raise (there is no host yet);
    // CreateObj then destroys the object and answers nullptr.
    struct CtorError {
        int code;
        char text[96];
    };

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* ap, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, uint32_t dieAvailStart,
            uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd, uint32_t wholeAvailSize,
            bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, NAND_OTP_Info* otp,
            uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd,
            uint32_t wholeAvailSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, NAND_OTP_Info* otp,
            NandDieInfo* dies, uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd,
            uint32_t wholeAvailSize, bool use8BitMarking);

    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* ap,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap,
                              uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd,
                              uint32_t wholeAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap,
                              NAND_OTP_Info* otp, uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd,
                              uint32_t dieDataEnd, uint32_t wholeAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap,
                              NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieAvailStart, uint32_t dieDataStart,
                              uint32_t dieAvailEnd, uint32_t dieDataEnd, uint32_t wholeAvailSize, bool use8BitMarking);
    // Last construction failure seen by CreateObj (code 0: none).
    static const CtorError& LastCtorError();

    ~StdNand() override;

    // Host operations.
    void Initialize() override;
    uint32_t AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // Paging operations.
    int Program(ImagePageInfo& ipi) override;
    int Verify(ImagePageInfo& ipi) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& ipi) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;

    // The engine's own operations, in slot order.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(uint32_t blk, uint32_t* rows, uint32_t page);
    virtual int EraseBlock(uint32_t blk, uint32_t* rows, uint32_t* phys);
    virtual int ProgramBlock_Std(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows);
    virtual int ProgramBlock_SM(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows);
    virtual int VerifyBlock_Std(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows);
    virtual int VerifyBlock_SM(ImagePageInfo& ipi, uint32_t blk, uint32_t* rows);
    virtual int PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& ipi);
    virtual int VerifyOTP(ImagePageInfo& ipi);
    virtual int ReadOTP(ImagePageInfo& ipi);
    virtual int BlockNumTranslate(uint32_t lbn, uint32_t* phys, uint32_t* dieBlk, uint32_t* dieIdx);
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t addr, uint16_t expected);
    virtual bool CheckDieExist(uint32_t die, const uint32_t* dieIdx);
    virtual int SwitchToDie(uint32_t die, const uint32_t* dieIdx);
    virtual int GetBBMarkPages(int blk);
    virtual int GetRealBBMarkPage(int blk, int j);

    void InitAPIParams(NAND_API_PARMS* p);

    // Sequencer.
    bool SetDutsState(uint32_t mask);
    int BlkAddSet(uint8_t cmd, bool waitAndRepeat, uint32_t blk, const uint32_t* dieBlk, uint32_t page, int timeout,
                  bool rowOnly);
    int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, uint32_t addr, bool report);
    int ResetDevice();
    int ResetDie();
    void DisableAllDutsExcept(int keep, bool* flags);
    void EnableDutsExcept(int keep, const bool* flags);
    int PageProgramDut(int dut, uint32_t blk, const uint32_t* dieBlk, uint32_t page, const uint8_t* data, uint32_t len);
    void PageProgramGang(const uint8_t* data, uint32_t len);
    void GenerateDevAddr(const uint32_t* dieBlk, uint32_t page, uint32_t* words);
    uint32_t CheckDutlife(int mode, uint8_t* const* data);
    static uint32_t DeviceAddrCompute(uint32_t blk, uint32_t page) { return page | (blk << 12); }
    // Address bytes of one cycle per socket; answers the number of cycles.
    int AddressCycles(const uint32_t* dieBlk, uint32_t page, bool rowOnly, uint8_t cycles[5][4]) const;

    // Identification and bad blocks.
    int IDCheckLoop(int count);
    int BadBlockMemUpdate(uint8_t* info);
    uint16_t SpecialBBmarkCompare(const uint16_t* table);
    // The mark table the image check uses for a page of n words (none: the
    // engine's own mark position).
    const uint16_t* ImageMarkTableGet(uint32_t nWords);
    // Whether the page is one of the block's bad-block mark pages.
    bool IsBBMarkPage(uint32_t blk, uint32_t page);
    // Empty loop turns that the bus sequences wait with.
    static void SpinLoop(int n) {
        for (volatile int i = 0; i < n; ++i) {
        }
    }
    void CheckImageBadBlkmark(uint32_t nWords, uint8_t* const* data_pp, int mode, uint32_t blk, uint32_t page,
                              const uint16_t* table);
    bool IsBlockBad(uint32_t socket, uint32_t blk);
    void AddNewBadBlocksToTable(uint8_t* info);
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // Program engines.
    int Program_Std(ImagePageInfo& ipi);
    int Program_SM(ImagePageInfo& ipi);
    int CheckBlockFreePages(ImagePageInfo& ipi, uint32_t blk);
    uint8_t QueryExpOnChipECCState(int blk);

    // Verify, blank check, read, erase.
    int Verify_Std(ImagePageInfo& ipi);
    int Verify_SM(ImagePageInfo& ipi);
    int PageVerifyGang(uint32_t blk, uint32_t page, const uint8_t* data, uint32_t nWords);
    int PageVerifySet(uint32_t blk, uint32_t page, uint8_t* const* data_pp, uint32_t nWords);
    uint16_t ProcessVerifyBitFail(uint32_t blk, uint32_t page, uint16_t mask, int* counts);
    int BlankCheck_Std();
    int BlankCheck_SM();
    int EraseFullDevice();
    int EraseUsingBBM();
    // The walk over logical blocks [first, end) that program, verify, blank
    // check, read and erase share (core/stdnand_walk.h): per block the host's
    // selection (sectorOp, none with kNoSectorSelect; sector blk + sectorBase),
    // the host's stop (answers 1), the translation, the sockets the block is
    // worked on (sockets(blk, phys): 0 skips the block, a mask short of 0xF
    // narrows it), then each die present, where work(blk, rows, phys) does
    // the block's pages; a non-zero answer of work ends the walk with it.
    static constexpr int kNoSectorSelect = -1;
    template <class Sockets, class Work>
    int WalkBlocks(uint32_t first, uint64_t end, int sectorOp, uint64_t sectorBase, Sockets&& sockets, Work&& work);
    // Whether Erase walks the logical blocks through the scheme (the host's
    // erase selection is then by logical block) or the physical blocks of
    // the whole device (selection by physical block).
    bool EraseThroughScheme() const;

    // Engine statics (shared by every engine object of the module).
    static bool bDisable_ZX;
    static uint16_t default_BBmark_16bitsmallpage[33];
    static uint32_t m_LastFreeCheckBlk;
    static const char* const strSFVerfiyAfterProg;
    static const char* const strSFVerfiyLevel;

    // Members, in declaration order.
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    uint32_t m_AleStyle = 0;
    uint32_t m_DevBlocks = 0;
    uint32_t m_ImageBlocks = 0;
    uint32_t m_BlkBadMax = 0;
    uint64_t m_DieAvailStart = 0;
    uint64_t m_DieDataStart = 0;
    uint64_t m_WholeAvailSize = 0;
    uint64_t m_DieAvailEnd = 0;
    uint64_t m_DieDataEnd = 0;
    uint64_t m_SectorBase = 0;
    uint64_t m_ZXStreamPos = ~0ull;
    NAND_OTP_Info* m_pOTPInfo = nullptr;
    uint32_t m_PagesPerBlk = 0;
    uint32_t m_PageMainWords = 0;
    uint32_t m_PageSpareWords = 0;
    uint32_t m_PageWords = 0;
    uint32_t m_PageBytes = 0;
    int m_read_timeout = 30;
    int m_reset_timeout = 500;
    uint32_t m_SMWaitStates = 0;
    uint32_t m_ErrBitsPage = 0;
    uint32_t m_ErrBitsJob = 0;
    uint32_t m_ErrBitsLeft[MAX_SOCKET_NUM] = {~0u, ~0u, ~0u, ~0u};
    int m_pinCE = PIN_CE;
    int m_pinWE = 0;
    int m_pinRE = 0;
    int m_pinALE = 0;
    int m_pinCLE = 0;
    int m_pinSE = 0;
    const char* m_BBSchemeParamName = nullptr;
    uint16_t m_DefaultCompMask = 0;
    uint16_t m_ReadyBitMask = 0x40;
    uint8_t m_DataWidth = 8;
    uint32_t m_BadBlkmarkOffset = 0;
    uint16_t m_BBMarkCompMask = 0;
    uint8_t m_VerifyLevel = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bLegacyAdapter = false;
    bool m_bCheckBBMarkInDataFile = false;
    bool m_bInitDone = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetBeforeProg = false;
    bool m_bResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bSMAltCompare = false;
    bool m_bReadDone = false;
    bool m_bImageMarksChecked = false;
    uint8_t* m_PrimaryBadBlockInfo_p = nullptr;
    uint8_t* m_SecondaryBadBlockInfo_p = nullptr;
    uint32_t m_DutReadback[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    int m_BlocksToMarkType = 2;  // BLOCKS_TO_MARK_NONE
    int* m_MarkBadCounts = nullptr;
    uint32_t** m_MarkBadLists = nullptr;
    uint8_t* m_MarkBadPage = nullptr;
    int m_MarkBadPages = 0;
    uint8_t* m_ScannedBadBlockInfo_p = nullptr;
    uint32_t m_DisabledDutMask = 0;
    NandDieInfo* m_pDieInfo = nullptr;
    uint8_t m_FirstRunFlags = 0xFF;
    uint32_t m_BBHandlingType = 1;
    bool m_bFill00InitialBB = false;
    uint8_t* m_pPageFreeStatus = nullptr;
    uint16_t* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    uint32_t m_uSdelayBusyPoll = 0;
    int m_BBMarkStyle = 0;
    uint32_t m_BBDetection = 0;
    uint8_t* m_pPreProgFlags = nullptr;
    bool m_bHardwareECC = false;
    bool m_bNoSafetyIDCheck = false;
    uint32_t m_ExtraIDCount = 0;
    uint16_t m_ExtraIDs[10] = {};

    // Bookkeeping of this implementation.
    uint32_t m_PreProgFlagsCount = 0;  // entries of m_pPreProgFlags (blocks, without the 5 spare bytes)
    uint32_t m_BlockMask = 0xF;        // sockets that have a physical block for the block being worked
    uint32_t m_BlockPhys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_LastProgBlk = 0;  // logical block and page of the last page program sent
    uint32_t m_LastProgPage = 0;
    bool m_ProgPending = false;          // a register-driven page program awaits its status check
    bool m_SMPending = false;            // a page-engine transfer awaits its result
    bool m_bPreProgFiller = false;       // the all-0xFF filler block is being written (no image data)
    bool m_bSetPagesUnverified = false;  // the page engine programmed per-socket pages it does not verify itself
    NandDieInfo m_OwnDie = {};           // the one-entry die table built by Initialize
    uint8_t* m_dp = nullptr;             // the DEVPARMS table as bytes

    // The fields of the device parameters (DEVPARMS) the engine reads, by
    // what they hold (the table is big-endian, read byte by byte).
    uint32_t AdapterNumber() const { return devtable::Get32(m_dp, DEVPARMS::kAdapter); }
    uint16_t MakerId() const { return devtable::Get16(m_dp, DEVPARMS::kMakerId); }
    // The device ID follows the selected die.
    uint16_t DeviceId() const { return devtable::Get16(m_dp, DEVPARMS::kDeviceId); }
    void DeviceIdSet(uint16_t id) { devtable::Put16(m_dp, DEVPARMS::kDeviceId, id); }
    uint8_t BusWidth() const { return devtable::Get8(m_dp, DEVPARMS::kBusWidth); }
    uint16_t Supply1() const { return devtable::Get16(m_dp, DEVPARMS::kSupply1); }
    uint16_t Supply2() const { return devtable::Get16(m_dp, DEVPARMS::kSupply2); }
    uint16_t Supply3() const { return devtable::Get16(m_dp, DEVPARMS::kSupply3); }
    // Ready time-outs, in status polls.
    uint32_t EraseTimeout() const { return devtable::Get32(m_dp, DEVPARMS::kEraseTimeout); }
    uint32_t ProgramTimeout() const { return devtable::Get32(m_dp, DEVPARMS::kProgramTimeout); }
    uint32_t BBMarkPos() const { return devtable::Get32(m_dp, DEVPARMS::kBBMarkPos); }
    // The command-protocol, the reset and timing, and the organisation flags.
    uint32_t CmdFlags() const { return devtable::Get32(m_dp, DEVPARMS::kCmdFlags); }
    uint32_t ResetFlags() const { return devtable::Get32(m_dp, DEVPARMS::kResetFlags); }
    uint32_t OrgFlags() const { return devtable::Get32(m_dp, DEVPARMS::kOrgFlags); }
    uint32_t NumDies() const { return ((OrgFlags() >> 8) & 0xF) + 1; }
    bool LargePage() const { return (CmdFlags() & 0x11) != 0; }
    bool UseSoftwareEngine() const;

    // Host and FPGA access.
    FlashProgAPI* Api() const;
    uint32_t CompValueAddr() const;
    uint32_t CompMaskAddr() const;
    uint16_t GangRead() const;
    // n bus words of the read socket's data output, through the
    // single-socket port, into dst in buffer order (x16: two bytes a word,
    // the high byte first).
    void SingleReadData(uint8_t* dst, uint32_t n) const;
    void GangWrite(uint16_t v) const;
    void Cle(uint8_t cmd);
    void CeToggle();
    void CeSet(int level);
    void EvtLog(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void Raise(int code, int line, const char* file, const char* text);
    // A block the scheme answered that is no physical block of this device.
    bool NoPhysBlock(uint32_t blk) const { return blk == 0xFFFFFFFFu || blk >= m_DevBlocks; }
    // Takes sockets whose translated block is no physical block out of the
    // operation (answers the mask of the sockets left in, 0 when none).
    uint32_t SocketsWithBlock(const uint32_t* phys) const;
    // Fails the active sockets that have data for a block they have no
    // physical block for (once per block); answers false when the host stops.
    bool ReportNoPhysBlock(uint32_t blk, uint32_t withData, uint32_t& reported);
    int ProgramStream(ImagePageInfo& ipi, AlgorithmTypes::DEV_OP_E op);

    // OTP area (stdnand_otp.cpp). Start (bus words) and size (bus words) of
    // host sector s in the device's sector map; false (both 0) when the map
    // does not hold it.
    bool OTPSectorGeometry(uint32_t s, uint64_t& start, uint32_t& size);
    int OTPWalk(AlgorithmTypes::DEV_OP_E op, ImagePageInfo* ipi);
    int OTPAccess(AlgorithmTypes::DEV_OP_E op, uint32_t index, const NAND_OTP_Sector& e, const uint32_t* rows,
                  uint8_t* data, uint32_t n);

    // Streaming from mass storage (stdnand_zx.cpp).
    int PV_ZX(ImagePageInfo& ipi, AlgorithmTypes::DEV_OP_E op);
    // One streaming run of PV_ZX, step by step (stdnand_zx.cpp).
    struct ZXRun;
    int ZX_Seek(uint64_t pos, int& fill, int& required, int& pages, uint32_t& bramAddr);
    int CreatePseudoImagePageInfo(ImagePageInfo& w, int blk, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& w);
    static int GetNum512bPages(int n);
    // Why a streaming run cannot serve this window (nullptr: it can); the
    // page engine then serves it.
    const char* ZXRefusal(const ImagePageInfo& ipi);

private:
    // Initialize, phase by phase.
    void AllocBadBlockInfo();
    void InitHardwareApi();
    void ReadMarkParameters();
    void InitTimingAndPins();
    void SetUpFpgaAndPins();
    void ConstructScheme();
    void ReadVerifyLevel();
    void AllocPageBuffers();
    void SetUpDetection();
    void SetUpDies();
    void SetUpPreProgrammed();
    void SetUpStreaming();
    void ReadExtraIDs();

    // The plain job parameters Initialize reads: one table, read a stage at
    // a time (the stages keep the order of the reads, their event-log lines
    // and their errors). The others, whose rules are their own, are read by
    // the phase that needs them.
    enum class ParamStage : uint8_t { kAfterScheme, kVerify, kFreePages, kChecks };
    struct JobParamRow {
        ParamStage stage;
        const char* name;
        // A flag is on when the value is non-zero (absent 1: on unless the
        // job gives 0) or when it is 1; a number is taken as it is.
        enum Rule : uint8_t { kNonZero, kIsOne, kNumber } rule;
        bool StdNand::*flag;
        uint32_t StdNand::*number;
        uint32_t absent;  // the value when the job does not give it
        bool log;         // "name=value" into the event log when given
        uint32_t max;     // refused above this, with the error line and text
        int line;         //   (%s in the text: the name)
        const char* refused;
        const char* note;  // a debug line when the flag comes on
    };
    static const JobParamRow kJobParams[];
    void ReadJobParams(ParamStage stage);

    void CtorInit();
    void CtorCommon(DEVPARMS* parms, StdNandParams* ap);
    void CtorPins(StdNandParamsPins* ap, uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd,
                  uint32_t dieDataEnd, uint32_t wholeAvailSize);
    void CtorSEPinCheck();
    int PageRead(uint32_t blk, const uint32_t* rows, uint32_t page, bool blankCheck);
    void SendAddressCycles(uint8_t cycles[5][4], int n);
    int MarkRead(uint32_t blk, const uint32_t* rows, uint32_t page, uint32_t& bits, bool native);
    int SafetyIDCheck(uint32_t blk, int& n, bool pageCheck);
    int ScanDefault(uint8_t* info, bool native, int& n);
    int ScanTable(bool& stop);
    int ScanPageCheck(bool& stop, int& n);
    uint16_t IDMaskRead(uint16_t value);
    // Read ID command 0x90 with its address cycle 0x00 on every selected socket.
    void IDCommandSend();
    void ExtraIDRead();
    void DataCyclesSet(uint8_t* const* data_pp, uint32_t n);
    template <class Work>
    void ForEachBadBlock(Work&& work);
    int FirstRunWork();
    void PreProgImageLoad(uint32_t lb, uint8_t* buffer, uint32_t bytes);
    int PreProgBlockWrite(ImagePageInfo& win, uint32_t lb, bool filler, const uint32_t* physL);

    CtorError m_ctorError = {0, {0}};
};
