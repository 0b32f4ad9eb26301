// The NAND engine object: construction into the aligned-buffer stack, the job
// set-up (every job parameter the engine reads, the FPGA layer, the scheme),
// power-up, power-down and the small host operations.
#include "core/stdnand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "platform/ose.h"

namespace {
// Passed as the file argument of the Raise calls in this translation unit, together with a fixed
// number that tells the raise sites apart, so an error names its origin even when two sites share
// a text.
const char* const kFile = "core/stdnand.cpp";
// The error line when the devices do not come back from a reset.
const char* const kResetFailText = "Unknown error calling ResetDie";
}  // namespace

namespace stdnand_adapter {
// IsLegacy searches this list from front to back, so the order of entries has no effect. The array
// size comes from kLegacyCount, which must match the 24 entries here: a larger count would pad the
// list with zeros and make adapter 0 count as legacy.
const uint32_t kLegacyList[kLegacyCount] = {
    0x2C01u, 0x2C02u, 0x2C03u, 0x2C04u, 0x2C05u, 0x2C06u, 0x2C07u, 0x2C08u, 0x2C0Au, 0x2C0Bu, 0x2C0Cu, 0x2C10u,
    0x2C11u, 0x2C12u, 0x2C14u, 0x2C15u, 0x2C18u, 0x2C1Au, 0x2C1Bu, 0x2C20u, 0x2C21u, 0x2C24u, 0x2C30u, 0x2C31u,
};
// The name printed in the error text of CtorSEPinCheck. It is only text: the comparison there uses
// kSEPinChecked.
const char* const kSEPinCheckedName = "TSOP48-NAND-x8 (0x2C1A)";
// The answer has two uses: the short constructor refuses every adapter that is not listed, and
// InitHardwareApi passes it to the FPGA layer as its legacy switch.
bool IsLegacy(uint32_t adapter) {
    for (uint32_t a : kLegacyList)
        if (a == adapter) return true;
    return false;
}
}  // namespace stdnand_adapter

bool StdNand::bDisable_ZX = false;
// Has 33 entries: the seven given here and 26 zeros. ReadMarkParameters rewrites the table when a
// 16-bit device with fewer than 1024 main words gets its own mark position or mask. It is static,
// so one table serves every engine object.
uint16_t StdNand::default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};
uint32_t StdNand::m_LastFreeCheckBlk = 0;
// This string is both the lookup name in kJobParams and the text put into the refusal message, so
// the host must spell the parameter exactly like this, as it must the level name below.
const char* const StdNand::strSFVerfiyAfterProg = "Verify After Programming";
const char* const StdNand::strSFVerfiyLevel = "Verify Level";

namespace {
// There is one slot for all constructions: each CreateObj clears it first, so a reader must fetch
// it through LastCtorError before the next construction starts.
StdNand::CtorError g_lastCtorError = {0, {0}};
}  // namespace

// ---------------------------------------------------------------- access helpers

bool StdNand::UseSoftwareEngine() const {
    // Three independent reasons lead to the software path: bit 2 of the organisation flags, no
    // FPGA layer yet (before InitHardwareApi), or an FPGA without the page state machine. The null
    // test must stand before the last one, which dereferences the pointer.
    return (OrgFlags() & 0x4) != 0 || m_nand_api_p == nullptr || !m_nand_api_p->SpeedUpInstalled();
}
// Prefers the flash interface and falls back to the general one. Both can still be null during
// construction, which is why EvtLog, Raise and the destructor test the result before using it.
FlashProgAPI* StdNand::Api() const { return m_FlashAPI_p ? m_FlashAPI_p : m_ProgAPI_p; }
uint32_t StdNand::CompValueAddr() const { return m_CompValueAddr; }
uint32_t StdNand::CompMaskAddr() const { return m_CompMaskAddr; }

// Formats into a fixed buffer, then posts the text piece by piece. Text beyond 511 characters is
// cut off by vsnprintf, and without a host interface the pieces are dropped silently.
void StdNand::EvtLog(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The event log takes lines of at most 85 characters.
    const char* p = buf;
    // Each pass takes characters up to a newline or 85 of them. A text of 200 characters without
    // newlines is posted as 85, 85 and 30 characters.
    while (*p) {
        // One byte more than the longest piece, for the terminating zero written after the copy.
        char line[86];
        size_t n = 0;
        while (p[n] && p[n] != '\n' && n < 85) ++n;
        memcpy(line, p, n);
        line[n] = 0;
        p += n;
        // Swallows the newline that ended the piece, so a trailing newline adds no empty line, and
        // neither does a newline right after exactly 85 characters. Two newlines in a row do post
        // an empty line.
        if (*p == '\n') ++p;
        if (Api()) Api()->EvtLogPost(line);
    }
}

// Tries the host's error route first, then the link layer's, and throws if both come back. Control
// therefore never returns to the caller, and callers rely on it: they go on to use a pointer right
// after the null test that raises.
void StdNand::Raise(int code, int line, const char* file, const char* text) {
    if (Api()) Api()->ErrorRaise(code, line, file, text);
    LM_Phapi::ExceptionThrow(code, line, file, text);
    // A null file or text becomes an empty string here, because FlashProgError's strings cannot be
    // built from a null pointer; several callers pass a null text.
    throw FlashProgError(code, line, file ? file : "", text ? text : "");
}

// ---------------------------------------------------------------- construction

void StdNand::CtorCommon(DEVPARMS* parms, StdNandParams* ap) {
    // Must run before CtorInit, which derives the mark offset and the page sizes from the values
    // loaded here. The numbers are byte offsets into the parameter block, each read as a 32-bit
    // value.
    m_dp = parms->bytes;
    const uint8_t* a = ap->bytes;
    m_DevBlocks = devtable::Get32(a, 0x00);
    m_ImageBlocks = devtable::Get32(a, 0x04);
    m_PagesPerBlk = devtable::Get32(a, 0x08);
    m_BlkBadMax = devtable::Get32(a, 0x0C);
    m_PageMainWords = devtable::Get32(a, 0x10);
    m_PageSpareWords = devtable::Get32(a, 0x14);
    m_AleStyle = devtable::Get32(a, 0x18);
    m_read_timeout = static_cast<int>(devtable::Get32(a, 0x1C));
    m_reset_timeout = static_cast<int>(devtable::Get32(a, 0x20));
    // The width comes from the device parameters and not from the block read above, so m_dp has to
    // be set first.
    m_DataWidth = BusWidth();
}

// Takes the part of the long parameter block that follows the short one: pins, scheme name, sector
// base and wait states, plus the die window passed as separate arguments. ConstructScheme later
// hands that window to the scheme.
void StdNand::CtorPins(StdNandParamsPins* ap, uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd,
                       uint32_t dieDataEnd, uint32_t wholeAvailSize) {
    const uint8_t* a = ap->bytes;
    m_pinWE = static_cast<int>(devtable::Get32(a, 0x24));
    m_pinRE = static_cast<int>(devtable::Get32(a, 0x28));
    m_pinALE = static_cast<int>(devtable::Get32(a, 0x2C));
    m_pinCLE = static_cast<int>(devtable::Get32(a, 0x30));
    m_pinCE = static_cast<int>(devtable::Get32(a, 0x34));
    m_pinSE = static_cast<int>(devtable::Get32(a, 0x38));
    m_BBSchemeParamName = ap->scheme_param_name;
    m_SectorBase = devtable::Get32(a, 0x40);
    // A single byte at an odd offset, unlike the 32-bit fields around it. InitAPIParams passes it
    // on, and the FPGA layer uses its low 3 bits.
    m_SMWaitStates = a[0x45];
    m_DieAvailStart = dieAvailStart;
    m_DieDataStart = dieDataStart;
    m_DieAvailEnd = dieAvailEnd;
    m_DieDataEnd = dieDataEnd;
    m_WholeAvailSize = wholeAvailSize;
}

// Derives everything that depends on the loaded parameters. The caller must already have run
// CtorCommon and set m_bUse8BitBadBlockMarking, since the choice of mark offset below reads both.
void StdNand::CtorInit() {
    dbgprintf("StdNand CtorInit\n");
    m_AlgoType |= ALGO_TYPE_ALIGNED_BUF;
    const uint32_t mark = BBMarkPos();
    // Bit 15 says that the device table gives its own mark position in the low 15 bits, and this
    // wins over the defaults below. For example 0x8003 gives offset 3, while 0x0003 is ignored and
    // the bus width decides.
    if (mark & 0x8000u) {
        m_BadBlkmarkOffset = mark & 0x7FFFu;
        m_DefaultCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        // Default offset in the spare area on an 8-bit bus. On a 16-bit bus it is 2 with 8-bit
        // marking and 0 otherwise. A job parameter or the scheme can still replace it during
        // Initialize.
        m_BadBlkmarkOffset = 5;
        m_DefaultCompMask = 0xFF00;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BadBlkmarkOffset = 2;
        m_DefaultCompMask = 0;
    } else {
        m_BadBlkmarkOffset = 0;
        m_DefaultCompMask = 0;
    }
    m_bResetBeforeProg = (ResetFlags() & 0x1) != 0;
    m_bResetBeforeRead = (ResetFlags() & 0x4) != 0;
    m_bLegacyAdapter = stdnand_adapter::IsLegacy(AdapterNumber());
    // The trailing parentheses zero the array, so before the first power-up every socket has no
    // blocks to mark and a null list.
    m_MarkBadCounts = new int[MAX_SOCKET_NUM]();
    m_MarkBadLists = new uint32_t*[MAX_SOCKET_NUM]();
    m_PageWords = m_PageMainWords + m_PageSpareWords;
    // A page counts bus words, so 1056 words on a 16-bit bus and 2112 words on an 8-bit bus both
    // give 2112 bytes. The host buffer for the mark page is sized from this.
    m_PageBytes = m_PageWords * m_DataWidth / 8;
}

// Runs last in the long constructor, when the pins are loaded, and keeps an error that is already
// recorded. It records instead of raising because CreateObj inspects m_ctorError after
// construction and takes the object down.
void StdNand::CtorSEPinCheck() {
    if (AdapterNumber() == stdnand_adapter::kSEPinChecked && m_pinSE != PIN_SE && m_ctorError.code == 0) {
        m_ctorError.code = ALGERR_INCOMPATIBLE;
        snprintf(m_ctorError.text, sizeof m_ctorError.text, "m_pinSE must be A9 on adapter %s",
                 stdnand_adapter::kSEPinCheckedName);
    }
}

// The short parameter block carries no pins, so this form works only on the listed adapters, where
// the control pins are the fixed codes set below. On any other adapter it leaves an error for
// CreateObj to find.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* ap, bool use8BitMarking)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_STDNAND, PROG_API_TYPE_FLASH) {
    CtorCommon(parms, ap);
    m_bUse8BitBadBlockMarking = use8BitMarking;
    m_pinCE = PIN_CE;
    CtorInit();
    if (m_bLegacyAdapter) {
        m_pinWE = PIN_WE;
        m_pinRE = PIN_RE;
        m_pinALE = PIN_ALE;
        m_pinCLE = PIN_CLE;
        m_pinSE = PIN_SE;
    } else {
        m_ctorError.code = ALGERR_INCOMPATIBLE;
        snprintf(m_ctorError.text, sizeof m_ctorError.text, "Obsolete ctor used; please use Parameterset with Pins");
    }
}

// Passes null for the OTP and die tables and ends up in the longest constructor, so the set-up
// order exists in one place only.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, uint32_t dieAvailStart,
                 uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd, uint32_t wholeAvailSize,
                 bool use8BitMarking)
    : StdNand(parms, pins, sects, ap, nullptr, nullptr, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd,
              wholeAvailSize, use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, NAND_OTP_Info* otp,
                 uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd, uint32_t dieDataEnd,
                 uint32_t wholeAvailSize, bool use8BitMarking)
    : StdNand(parms, pins, sects, ap, otp, nullptr, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd,
              wholeAvailSize, use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* ap, NAND_OTP_Info* otp,
                 NandDieInfo* dies, uint32_t dieAvailStart, uint32_t dieDataStart, uint32_t dieAvailEnd,
                 uint32_t dieDataEnd, uint32_t wholeAvailSize, bool use8BitMarking)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_STDNAND, PROG_API_TYPE_FLASH) {
    // The long block begins with the same fields as the short one, so its leading bytes are copied
    // into a short block and CtorCommon can serve both forms. A change to the short layout must be
    // made in both.
    StdNandParams shortForm;
    memcpy(shortForm.bytes, ap->bytes, sizeof shortForm.bytes);
    CtorCommon(parms, &shortForm);
    CtorPins(ap, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd, wholeAvailSize);
    m_pOTPInfo = otp;
    // The table is kept by pointer and not copied, so it must outlive the engine. Null is allowed
    // for a device with a single die; SetUpDies then builds an entry of its own.
    m_pDieInfo = dies;
    m_bUse8BitBadBlockMarking = use8BitMarking;
    CtorInit();
    CtorSEPinCheck();
}

// After CreateObj has answered nullptr, code 0 here means that the aligned-buffer stack had no
// room, and any other code means that the constructor's own checks failed.
const StdNand::CtorError& StdNand::LastCtorError() { return g_lastCtorError; }

// A construction that failed its checks is taken down again: the engine is
// built before the host hands over its interface, so the failure is printed
// on the debug console and the factory answers none.
#define STDNAND_CREATE(...)                                                        \
    g_lastCtorError = {0, {0}};                                                    \
    void* place = LM_Phapi::AlignedBufGet(sizeof(StdNand));                        \
    if (place == nullptr) return nullptr;                                          \
    StdNand* obj = new (place) StdNand(__VA_ARGS__);                               \
    if (obj->m_ctorError.code != 0) {                                              \
        g_lastCtorError = obj->m_ctorError;                                        \
        dbgprintf("Error %d: %s\n", obj->m_ctorError.code, obj->m_ctorError.text); \
        obj->~StdNand();                                                           \
        LM_Phapi::AlignedBufFree(place);                                           \
        return nullptr;                                                            \
    }                                                                              \
    return obj;

// The four overloads differ only in the constructor they pick. Each clears the last error, takes
// room from the aligned-buffer stack, constructs in place, and on a recorded error destroys the
// object before giving the room back.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* ap, bool use8BitMarking){
    STDNAND_CREATE(parms, pins, sects, ap,
                   use8BitMarking)} StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                                                StdNandParamsPins* ap, uint32_t dieAvailStart,
                                                                uint32_t dieDataStart, uint32_t dieAvailEnd,
                                                                uint32_t dieDataEnd, uint32_t wholeAvailSize,
                                                                bool use8BitMarking){
    STDNAND_CREATE(parms, pins, sects, ap, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd, wholeAvailSize,
                   use8BitMarking)} StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                                                StdNandParamsPins* ap, NAND_OTP_Info* otp,
                                                                uint32_t dieAvailStart, uint32_t dieDataStart,
                                                                uint32_t dieAvailEnd, uint32_t dieDataEnd,
                                                                uint32_t wholeAvailSize, bool use8BitMarking){
    STDNAND_CREATE(parms, pins, sects, ap, otp, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd, wholeAvailSize,
                   use8BitMarking)} StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                                                StdNandParamsPins* ap, NAND_OTP_Info* otp,
                                                                NandDieInfo* dies, uint32_t dieAvailStart,
                                                                uint32_t dieDataStart, uint32_t dieAvailEnd,
                                                                uint32_t dieDataEnd, uint32_t wholeAvailSize,
                                                                bool use8BitMarking) {
    STDNAND_CREATE(parms, pins, sects, ap, otp, dies, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd,
                   wholeAvailSize, use8BitMarking)
}
#undef STDNAND_CREATE

// Teardown runs on signal 4 in the link process, outside any host call: an
// error raised by a release is caught and logged, never let out.
StdNand::~StdNand() {
    dbgprintf("StdNand dtor\n");
    FlashProgAPI* api = Api();
    // Wraps each release on its own, so a failure in one step still lets the following ones run. A
    // destructor is noexcept by default, so an exception leaving it would end the process.
    auto guarded = [](const char* what, auto fn) {
        try {
            fn();
        } catch (const FlashProgError& e) {
            dbgprintf("StdNand dtor: error %d at %s line %d while releasing %s: %s\n", e.Code(), e.File().c_str(),
                      e.Line(), what, e.Text().c_str());
        } catch (...) {
            dbgprintf("StdNand dtor: unexpected error while releasing %s\n", what);
        }
    };
    if (m_nand_api_p) guarded("the FPGA layer", [this] { m_nand_api_p->DeleteObj(); });
    m_nand_api_p = nullptr;
    if (m_bb_mgr_p) guarded("the scheme", [this] { m_bb_mgr_p->DeleteObj(); });
    m_bb_mgr_p = nullptr;
    uint8_t* hostBufs[] = {m_PrimaryBadBlockInfo_p,
                           m_SecondaryBadBlockInfo_p,
                           m_MarkBadPage,
                           m_pPageFreeStatus,
                           reinterpret_cast<uint8_t*>(m_pBlockLastFreeSpaceBgnPage),
                           m_pPreProgFlags};
    // These buffers came from the host's MemAlloc and must go back through its MemFree, never
    // through delete. The arrays released after this loop came from new.
    for (uint8_t* b : hostBufs)
        if (b && api) guarded("a host buffer", [api, b] { api->MemFree(b); });
    // Frees only the array of pointers. The lists they point to are supplied by the scheme and are
    // handed back to it in PowerDown.
    delete[] m_MarkBadLists;
    delete[] m_MarkBadCounts;
    delete[] m_ScannedBadBlockInfo_p;
    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_MarkBadPage = m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_pPreProgFlags = nullptr;
    m_MarkBadLists = nullptr;
    m_MarkBadCounts = nullptr;
    m_ScannedBadBlockInfo_p = nullptr;
}

// ---------------------------------------------------------------- small host operations

uint32_t StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFFu; }

// Clears the caller's out pointer for every query, including the unknown ones that answer false.
bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    if (query == ALG_SUPPORT_QUERY_PAGING) return true;
    if (query == ALG_SUPPORT_QUERY_ZORBEX) {
        // The streaming answer depends on the FPGA generation, which is known only after
        // InitHardwareApi. Asking earlier raises an error instead of giving a false no.
        if (m_nand_api_p == nullptr) Raise(ALGERR_INCOMPATIBLE, 0, kFile, nullptr);
        // A job-level refusal from SetUpStreaming wins over what the FPGA can do.
        if (bDisable_ZX) return false;
        return m_nand_api_p->IsZXSupported();
    }
    return false;
}

// Sends no protection command: it selects die 0 and reports success. The two security-protection
// operations below do the same.
int StdNand::Protect() {
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return DEV_RESULT_PASSED;
}
int StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return DEV_RESULT_PASSED;
}
int StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return DEV_RESULT_PASSED;
}

// ---------------------------------------------------------------- Initialize

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    // Starts from zero so that no field reaches the FPGA layer unset.
    memset(p, 0, sizeof *p);
    p->PageSize = m_PageWords;
    // The address style fixes how many address cycles a page address takes: 3 for style 0, 4 for
    // styles 1, 2 and 4, and 5 for styles 3, 5, 6 and 7. Any other style is refused, so a new
    // style must be added here before a device can use it.
    switch (m_AleStyle) {
    case 0: p->NumAddrBytes = 3; break;
    case 1:
    case 2:
    case 4: p->NumAddrBytes = 4; break;
    case 3:
    case 5:
    case 6:
    case 7: p->NumAddrBytes = 5; break;
    default: Raise(ALGERR_INCOMPATIBLE, 3947, kFile, "m_AleStyle invalid");
    }
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_SMWaitStates;
    // Either of bits 0 and 4 of the command flags makes the page machine send a second read
    // command byte.
    p->TwoByteReadCmd = (CmdFlags() & 0x11) != 0;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// clang-format off
const StdNand::JobParamRow StdNand::kJobParams[] = {
    {ParamStage::kAfterScheme, "Check BB Marker In DataFile", JobParamRow::kNonZero,
     &StdNand::m_bCheckBBMarkInDataFile, nullptr, 1, false, UINT32_MAX, 0, nullptr, nullptr},
    {ParamStage::kAfterScheme, "Error bits allowed in one page", JobParamRow::kNumber, nullptr,
     &StdNand::m_ErrBitsJob, 0, true, 16, 1647, "Error bits allowed in one page exceeds maximum of 16", nullptr},
    {ParamStage::kAfterScheme, "Force OTP Blank Check", JobParamRow::kNonZero, &StdNand::m_bForceOTPBlankCheck,
     nullptr, 0, false, UINT32_MAX, 0, nullptr, "Force OTP Blank Check Enabled \n"},
    {ParamStage::kAfterScheme, "Bad block handling type", JobParamRow::kNumber, nullptr,
     &StdNand::m_BBHandlingType, 1, false, UINT32_MAX, 0, nullptr, nullptr},
    {ParamStage::kAfterScheme, "Fill00 to Initial BB", JobParamRow::kNonZero, &StdNand::m_bFill00InitialBB,
     nullptr, 0, false, UINT32_MAX, 0, nullptr, nullptr},
    {ParamStage::kVerify, strSFVerfiyAfterProg, JobParamRow::kIsOne, &StdNand::m_bVerifyAfterProg, nullptr, 0,
     true, 1, 1718, "Unexpected setting for %s", nullptr},
    {ParamStage::kFreePages, "Skip Free Pages", JobParamRow::kNonZero, &StdNand::m_bSkipFreePages, nullptr, 0,
     false, UINT32_MAX, 0, nullptr,
     "Within a block, Free Pages which is filled with all 0xFF will skip programming\n"},
    {ParamStage::kFreePages, "Skip Last Free Space", JobParamRow::kNonZero, &StdNand::m_bSkipLastFreeSpace,
     nullptr, 0, false, UINT32_MAX, 0, nullptr,
     "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n"},
    {ParamStage::kChecks, "forcely close safety ID check", JobParamRow::kNonZero, &StdNand::m_bNoSafetyIDCheck,
     nullptr, 0, false, UINT32_MAX, 0, nullptr, nullptr},
    {ParamStage::kChecks, "Hardware ECC", JobParamRow::kIsOne, &StdNand::m_bHardwareECC, nullptr, 0, false,
     UINT32_MAX, 0, nullptr, nullptr},
};
// clang-format on

// Every row of the stage in table order: absent, the row's value for an
// absent parameter (so a job never inherits an earlier job's setting);
// given, logged if the row says so, taken, and refused above its maximum.
void StdNand::ReadJobParams(ParamStage stage) {
    // Called several times by Initialize with different stages, because some parameters must be
    // known before later set-up steps while others are read only after them.
    FlashProgAPI* api = Api();
    for (const JobParamRow& r : kJobParams) {
        if (r.stage != stage) continue;
        uint32_t v = 0;
        // The return value, and not the number, tells whether the host gave the parameter, so a
        // given 0 differs from an absent one: for a row whose absent value is 1, only a given 0
        // switches it off.
        const bool given = api->SFValueGet(r.name, &v) != 0;
        if (!given) v = r.absent;
        if (given && r.log) EvtLog("%s=%d", r.name, (int)v);
        if (r.number) this->*r.number = v;
        // Rows without a limit hold UINT32_MAX, which no 32-bit value exceeds, so their null
        // message is never used as a format. A row with a real maximum must bring a message.
        if (given && v > r.max) {
            char text[96];
            snprintf(text, sizeof text, r.refused, r.name);
            Raise(ALGERR_GENERAL, r.line, kFile, text);
        }
        if (!r.flag) continue;
        // The two rules differ for values above 1: a given 2 switches a kNonZero flag on, but
        // leaves a kIsOne flag off unless the row's maximum has already refused it.
        const bool on = r.rule == JobParamRow::kIsOne ? v == 1 : v != 0;
        this->*r.flag = on;
        if (on && given && r.note) dbgprintf("%s", r.note);
    }
}

// The order of steps matters. The FPGA layer must exist before the pins are set, the mark
// parameters must be read before the scheme is built from them, and the scheme must exist before
// detection, pre-programming and streaming ask it. The free-page flags are read before the buffers
// they call for are allocated.
void StdNand::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    AllocBadBlockInfo();
    TolvAlgorithm::Initialize();
    InitHardwareApi();
    ReadMarkParameters();
    InitTimingAndPins();
    ConstructScheme();
    (void)Api()->InfoStrGet(19);

    ReadJobParams(ParamStage::kAfterScheme);
    // The job's allowance is kept in m_ErrBitsJob, and the page value starts from it.
    m_ErrBitsPage = m_ErrBitsJob;
    if (m_BBHandlingType == 0) dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    if (m_bFill00InitialBB) {
        // Filling marked pages means programming them, so the option is refused in every other
        // kind of job.
        if (Api()->JobTypeGet() != JOB_TYPE_PROGRAM)
            Raise(ALGERR_GENERAL, 1676, kFile, "\"Fill00 to Initial BB\" can only be used in Program Job");
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_DutReadback[s] = Api()->RegAddrGet(HWREG_DUT_READBACK0 + s);
    m_ReadyBitMask = 0x40;
    if (CmdFlags() & (1u << 23)) {
        // Bit 23 of the command flags says that the device names its own ready bit, and bits 20 to
        // 22 hold its number. Flags of 0xD00000 give bit number 5, so the mask is 0x20 instead of
        // the default 0x40.
        m_ReadyBitMask = static_cast<uint16_t>(1u << ((CmdFlags() >> 20) & 7));
        dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    }
    ReadJobParams(ParamStage::kVerify);
    ReadVerifyLevel();
    ReadJobParams(ParamStage::kFreePages);
    AllocPageBuffers();
    SetUpDetection();
    SetUpDies();
    SetUpPreProgrammed();
    ReadJobParams(ParamStage::kChecks);
    if (m_bNoSafetyIDCheck)
        EvtLog(
            "safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
            "been forcely closed, NOT recommend!\n");
    SetUpStreaming();
    ReadExtraIDs();
}

// The engine's bad-block arrays, cleared: the host's buffers come
// uninitialised.
void StdNand::AllocBadBlockInfo() {
    // One byte per block, with one bit per socket: a byte of 0x05 marks the block bad in sockets 0
    // and 2. Buffers from an earlier Initialize are kept and only cleared again.
    FlashProgAPI* api = Api();
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        m_PrimaryBadBlockInfo_p = static_cast<uint8_t*>(api->MemAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == nullptr)
            Raise(ALGERR_GENERAL, 1444, kFile, "No enough memory m_PrimaryBadBlockInfo_p");
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = static_cast<uint8_t*>(api->MemAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == nullptr)
            Raise(ALGERR_GENERAL, 1453, kFile, "No enough memory m_SecondaryBadBlockInfo_p");
    }
    memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
}

void StdNand::InitHardwareApi() {
    if (m_nand_api_p == nullptr) {
        // The object is created once and kept for later jobs, while its Initialize runs every
        // time, so the FPGA is recognised and tested afresh for each job.
        m_nand_api_p = NANDHardwareAPI::CreateObj();
        if (m_nand_api_p == nullptr) Raise(ALGERR_ALIGNED_BUF, 1462, kFile, "NandAPI object");
    }
    if (m_nand_api_p->Initialize(Api(), m_bLegacyAdapter) != 0)
        Raise(ALGERR_INCOMPATIBLE, 1465, kFile, "NandAPI initialize failed");
    // Job parameters keep the defaults of a fresh object when absent, also
    // when an earlier job set them: the flags that are off when absent are
    // off from here on. The image-mark check (on when absent) comes on only
    // once the scheme is set up, since the power-down re-scan follows it.
    for (const JobParamRow& r : kJobParams)
        if (r.flag && r.absent == 0) this->*r.flag = false;
    // ReadExtraIDs writes the count only for a value from 1 to 10, so without this reset an absent
    // or refused value would leave the previous job's count standing.
    m_ExtraIDCount = 0;
}

// "BB: max allowed" (taken below the device's block count), "BB: mark
// position" (inside the spare area) and "BB: mark mask", with the 16-bit
// small-page mark table they rewrite.
void StdNand::ReadMarkParameters() {
    FlashProgAPI* api = Api();
    uint32_t v = 0;
    // A value equal to or above the block count is ignored without an error, and the limit already
    // held stays in force.
    if (api->SFValueGet("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;
    // Only this shape of device uses the static mark table, so the other devices leave it
    // untouched.
    const bool smallPage16 = m_DataWidth == 16 && m_PageMainWords < 1024;
    if (api->SFValueGet("BB: mark position", &v) && v < m_PageSpareWords) {
        m_BadBlkmarkOffset = v;
        if (smallPage16) {
            // Rebuilds the table around the new position. Position 5 gives 2 in entry 5, 15 in
            // entry 32 and 0 everywhere else.
            for (int i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = 15;
            if (v < 32) default_BBmark_16bitsmallpage[v] = 2;
        }
    }
    m_BBMarkCompMask = m_DefaultCompMask;
    // 0xFFFF is treated as if no mask had been given. On an 8-bit bus, or with 8-bit marking,
    // another value does not replace the default mask either.
    if (api->SFValueGet("BB: mark mask", &v) && v != 0xFFFF) {
        if (m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) m_BBMarkCompMask = static_cast<uint16_t>(v);
        if (smallPage16) {
            // The mask picks a pair of codes for the table, an even one and an odd one. With
            // 0xFF00 the pair is 4 and 3, so an entry of 2 becomes 4 and an entry of 1 becomes 3.
            // Entries of 0 and 15 stay, and any other mask than the three listed leaves the table
            // alone.
            int orCode = 0, andCode = 0;
            if (v == 0) orCode = 2, andCode = 1;
            else if (v == 0xFF00) orCode = 4, andCode = 3;
            else if (v == 0x00FF) orCode = 6, andCode = 5;
            if (orCode)
                for (uint16_t& e : default_BBmark_16bitsmallpage) {
                    if (e == 2 || e == 4 || e == 6) e = static_cast<uint16_t>(orCode);
                    else if (e == 1 || e == 3 || e == 5) e = static_cast<uint16_t>(andCode);
                }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", (int)m_BlkBadMax,
              (int)m_BadBlkmarkOffset, m_BBMarkCompMask);
}

// The page engine's parameters (where the FPGA has it) and the pins.
void StdNand::SetUpFpgaAndPins() {
    // Used by Initialize and again before every power-up. The defaults go in first so that the
    // page parameters written after them remain in force. The pins are set on every FPGA, with or
    // without the page machine.
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS p;
        InitAPIParams(&p);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&p);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE);
}

void StdNand::InitTimingAndPins() {
    // Bits 8 to 11 of the reset flags hold an exponent: 0 means no delay, 1 gives 50 microseconds,
    // 3 gives 50 * 7 = 350, and 15 gives 1,638,350. The value must be set before SetUpFpgaAndPins,
    // which passes it to the page machine.
    const uint32_t n = (ResetFlags() >> 8) & 0xF;
    m_uSdelayBusyPoll = n ? 50u * ((1u << n) - 1u) : 0;
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", (int)m_uSdelayBusyPoll);
    SetUpFpgaAndPins();
}

// The job's scheme, constructed once, with its mark offset; its
// Initialize and first NewImageDataNotify.
void StdNand::ConstructScheme() {
    BadBlockMgr::GetAllBBSchemes();
    if (m_bb_mgr_p == nullptr) {
        BadBlockMgr::BB_SCHEME_PARAMS sp;
        // Clears the whole block first, so a field that is added to the structure but not filled
        // here reaches the scheme as 0.
        memset(&sp, 0, sizeof sp);
        sp.dev_blocks = m_DevBlocks;
        sp.image_blocks = m_ImageBlocks;
        sp.pages_per_blk = m_PagesPerBlk;
        sp.blk_bad_max = m_BlkBadMax;
        sp.page_size = m_PageMainWords;
        sp.spare_sz_words = m_PageSpareWords;
        sp.flashapi_p = Api();
        sp.dev_word_bits = m_DataWidth;
        sp.die_avail_start = static_cast<uint32_t>(m_DieAvailStart);
        sp.die_data_start = static_cast<uint32_t>(m_DieDataStart);
        sp.die_avail_end = static_cast<uint32_t>(m_DieAvailEnd);
        sp.die_data_end = static_cast<uint32_t>(m_DieDataEnd);
        sp.whole_avail_size = static_cast<uint32_t>(m_WholeAvailSize);
        m_bb_mgr_p = BadBlockMgr::Construct(&sp, const_cast<char*>(m_BBSchemeParamName));
        if (m_bb_mgr_p) {
            // An offset of 0 means that the scheme has no wish of its own, and the offset from the
            // device or the job stays. Only the low byte counts: 0x0105 sets offset 5.
            const uint32_t off = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (off != 0) {
                // The mark is read and written inside the spare area only.
                if ((off & 0xFF) >= m_PageSpareWords) {
                    char text[128];
                    snprintf(text, sizeof text, "BB: scheme mark offset %u is outside the spare area of %u words",
                             (unsigned)(off & 0xFF), (unsigned)m_PageSpareWords);
                    Raise(ALGERR_GENERAL, 1612, kFile, text);
                }
                m_BadBlkmarkOffset = off & 0xFF;
            }
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bInitDone = true;
        }
    }
    // Reached with the flag unset when no scheme could be constructed. Later steps use m_bb_mgr_p
    // without testing it, so Initialize must not go past this point without one.
    if (!m_bInitDone) Raise(ALGERR_GENERAL, 1624, kFile, "Initialization failed");
}

// "Verify Level": 100, 50, 25 or 10 percent of the pages, kept as the step
// between verified pages.
void StdNand::ReadVerifyLevel() {
    uint32_t v = 0;
    m_VerifyLevel = 1;
    if (!Api()->SFValueGet(strSFVerfiyLevel, &v)) return;
    EvtLog("%s=%d", strSFVerfiyLevel, (int)v);
    // Keeps a step and not the percentage: 25 percent becomes 4, so one page in four is verified,
    // and 10 percent becomes 10. Other percentages are refused and not rounded, and an absent
    // parameter means a step of 1.
    if (v == 10) m_VerifyLevel = 10;
    else if (v == 25) m_VerifyLevel = 4;
    else if (v == 50) m_VerifyLevel = 2;
    else if (v == 100) m_VerifyLevel = 1;
    else {
        char text[96];
        snprintf(text, sizeof text, "Unexpected setting for %s", strSFVerfiyLevel);
        Raise(ALGERR_GENERAL, 1735, kFile, text);
    }
}

// The mark page and, with either free-page skip, the free-page bookkeeping
// of this job's image.
void StdNand::AllocPageBuffers() {
    FlashProgAPI* api = Api();
    if (m_MarkBadPage == nullptr) {
        m_MarkBadPage = static_cast<uint8_t*>(api->MemAlloc(m_PageBytes));
        if (m_MarkBadPage == nullptr) Raise(ALGERR_GENERAL, 1740, kFile, "No enough memory m_MarkBadPage");
    }
    // 0xFF is the erased state of NAND, and programming only clears bits, so bytes left at this
    // value change nothing on the device.
    memset(m_MarkBadPage, 0xFF, m_PageBytes);
    // The free-page bookkeeping starts again at block 0 for each job, in step with the tables
    // cleared below.
    m_LastFreeCheckBlk = 0;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    // One bit per image page, rounded up to whole bytes: 10 blocks of 64 pages need 80 bytes, and
    // 641 pages would need 81.
    const uint32_t bitmapBytes = (m_ImageBlocks * m_PagesPerBlk + 7) / 8;
    if (m_pPageFreeStatus == nullptr) {
        m_pPageFreeStatus = static_cast<uint8_t*>(api->MemAlloc(bitmapBytes));
        if (m_pPageFreeStatus == nullptr) Raise(ALGERR_GENERAL, 1775, kFile, "No enough space for m_pPageFreeStatus");
    }
    if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
        m_pBlockLastFreeSpaceBgnPage = static_cast<uint16_t*>(api->MemAlloc(m_ImageBlocks * 2));
        if (m_pBlockLastFreeSpaceBgnPage == nullptr)
            Raise(ALGERR_GENERAL, 1779, kFile, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    memset(m_pPageFreeStatus, 0, bitmapBytes);
    // Sets every 16-bit entry to 0xFFFF, whereas the bitmap above starts at zero.
    memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImageBlocks * 2);
}

// "bad block detection": non-zero reads the marks in the scheme's style.
void StdNand::SetUpDetection() {
    uint32_t v = 0;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    // Absent and 0 are treated alike: the style and detection values stay at the zeros just
    // written, and the scheme is not asked for its style.
    if (!(Api()->SFValueGet("bad block detection", &v) && v != 0)) return;
    m_BBDetection = v;
    m_BBMarkStyle = static_cast<int>(m_bb_mgr_p->BB_QueryStyle());
    EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    EvtLog("Please NOT put on programmed chips and blank chips together!\n");
    if (m_BBMarkStyle == BBMARK_DEFAULT) EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
    else if (m_BBMarkStyle == BBMARK_PAGECHECK) EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
    else if (m_BBMarkStyle == BBMARK_TABLE) EvtLog("BBM Use BBMARK_TABLE BB mark style\n");
    else Raise(ALGERR_GENERAL, 1810, kFile, "Error: Unknown BB MARK STYLE");
}

void StdNand::SetUpDies() {
    // A pointer to m_OwnDie means that an earlier Initialize built the entry. It is then built
    // again, so it follows the current values, while a table from the constructor is left alone.
    if (m_pDieInfo == nullptr || m_pDieInfo == &m_OwnDie) {
        // The built-in entry describes one die only, so a device with more dies must bring its own
        // table.
        if (NumDies() > 1) Raise(ALGERR_GENERAL, 1857, kFile, "Error: No die info while die numbers > 1");
        m_OwnDie = {};
        m_OwnDie.dev_code = DeviceId();
        m_OwnDie.ce_pin = static_cast<uint32_t>(m_pinCE);
        m_OwnDie.first_blk = 0;
        // The last block is inclusive: a device of 1024 blocks runs from 0 to 1023.
        m_OwnDie.last_blk = m_DevBlocks - 1;
        m_pDieInfo = &m_OwnDie;
    }
    dbgprintf("bad block detection is #%d\n", (int)m_BBDetection);
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", (int)NumDies());
    if (OrgFlags() & (1u << 12)) dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    // The same flag bit makes UseSoftwareEngine answer true, so this line in the log explains why
    // the page machine is not used.
    if (OrgFlags() & (1u << 2)) dbgprintf("Force Morvex to use std mode\n");
    // The page buffers of the FPGA take 32-bit words, so a page of 2110 bytes leaves 2 bytes over
    // in its last word.
    if (m_PageBytes % 4) dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", (int)m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf(
            "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
            "supportted!\n");
}

// The flags of the blocks the scheme has pre-programmed, and the event
// log's note on failure addresses.
void StdNand::SetUpPreProgrammed() {
    FlashProgAPI* api = Api();
    const int preProg = static_cast<int>(m_bb_mgr_p->GetNumBlocksPreProg());
    if (preProg > 0) {
        // The count indexes the flags buffer: never more blocks than the device has.
        if (static_cast<uint32_t>(preProg) > m_DevBlocks) {
            char text[96];
            snprintf(text, sizeof text, "Pre-programmed blocks %d exceed the device's %u blocks", preProg,
                     (unsigned)m_DevBlocks);
            Raise(ALGERR_GENERAL, 1867, kFile, text);
        }
        // Unlike the other host buffers, this one is given back and taken again, because its size
        // follows the scheme's count and not a fixed device size.
        if (m_pPreProgFlags) api->MemFree(m_pPreProgFlags);
        m_pPreProgFlags = static_cast<uint8_t*>(api->MemAlloc(static_cast<uint32_t>(preProg) + 5));
        if (m_pPreProgFlags == nullptr) Raise(ALGERR_GENERAL, 1869, kFile, "No enough memory m_pPreProgFlags");
        memset(m_pPreProgFlags, 0, static_cast<uint32_t>(preProg) + 5);
        m_PreProgFlagsCount = static_cast<uint32_t>(preProg);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", preProg);
    }
    // Tells the operator how to read addresses in error reports: block 5, page 3 appears as
    // 0x5003.
    EvtLog("While an addressed error report, The address is formatted as:\n");
    EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
}

// Streaming from mass storage, unless a free-page skip, on-chip ECC, more
// than one die or "Disable Zorbex" rules it out.
void StdNand::SetUpStreaming() {
    FlashProgAPI* api = Api();
    // Each condition from here on can only set the flag and logs its own reason, so one job may
    // log several. IsSupported then answers no to the streaming query.
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_ZX = true;
        EvtLog("Disable ZX as Skip Free Pages enabled.\n");
    }
    const uint32_t nprog = m_bb_mgr_p->NumBlocksProgGet();
    for (uint32_t b = 0; b < nprog; ++b) {
        // Block numbers of the job are shifted by the sector base to find their enable bit. Blocks
        // that are not to be programmed are passed over, and one enabled block with on-chip ECC is
        // enough, so the loop stops there.
        if (api->SectorEnableGet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(b + m_SectorBase)) &&
            QueryExpOnChipECCState(static_cast<int>(b))) {
            bDisable_ZX = true;
            EvtLog("Disable ZX as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (NumDies() > 1) {
        bDisable_ZX = true;
        EvtLog("Disable ZX as Multi-Dies not supported yet\n");
    }
    uint32_t v = 0;
    if (api->SFValueGet("Disable Zorbex", &v) && v != 0) {
        bDisable_ZX = true;
        EvtLog("Disable ZX as special feature disabled it\n");
    }
    if (!bDisable_ZX) {
        EvtLog("WARNNING: Zorbex can't fully support checking BB mark within data file\n");
        EvtLog("Zorbex can be disabled via speical feature [Disable Zorbex]\n");
    }
}

// "extra ID: check extra IDs" (1 to 10, else none) and the n IDs it names.
void StdNand::ReadExtraIDs() {
    FlashProgAPI* api = Api();
    uint32_t v = 0;
    // An out-of-range value is not clamped. The count stays at the 0 set by InitHardwareApi, and
    // no IDs are read.
    if (api->SFValueGet("extra ID: check extra IDs", &v) && v >= 1 && v <= 10) m_ExtraIDCount = v;
    if (m_ExtraIDCount == 0) return;
    char line[256];
    int len = snprintf(line, sizeof line, "check #%d extra IDs: ", (int)m_ExtraIDCount);
    for (uint32_t i = 1; i <= m_ExtraIDCount; ++i) {
        char name[64];
        // Names are numbered from 1 while the array starts at 0, so the first name fills
        // m_ExtraIDs[0].
        snprintf(name, sizeof name, "extra ID: %dth ID value", (int)i);
        uint32_t idv = 0xFFFF;
        // An ID that is missing is kept as 0xFFFF and still counts, so the list always has as many
        // entries as were announced.
        if (!api->SFValueGet(name, &idv)) idv = 0xFFFF;
        m_ExtraIDs[i - 1] = static_cast<uint16_t>(idv);
        // snprintf returns the length it wanted to write, which can pass the end of the buffer.
        // Without this test the remaining size would wrap to a huge unsigned value.
        if (len < (int)sizeof line)
            len += snprintf(line + len, sizeof line - static_cast<size_t>(len), "_0x%X", m_ExtraIDs[i - 1]);
    }
    EvtLog("%s", line);
}

// ---------------------------------------------------------------- power

void StdNand::PowerUp() {
    dbgprintf("StdNand::PowerUp\n");
    // Runs before any supply is switched on, so the control lines already have their levels when
    // the devices get power.
    SetUpPrePowerUp();
    FlashProgAPI* api = Api();
    // Bit 31 of the organisation flags picks which of the two supplies comes up first. Supply 2
    // follows both in either case.
    if (OrgFlags() & 0x80000000u) {
        api->Supply3Set(Supply3(), 0);
        api->Supply1Set(Supply1(), 0);
    } else {
        api->Supply1Set(Supply1(), 0);
        api->Supply3Set(Supply3(), 0);
    }
    api->Supply2Set(Supply2(), 1);
    SetUpPostPowerUp();
    // Back to all ones at each power-up, so no stream position carries over from the devices
    // powered before.
    m_ZXStreamPos = ~0ull;
}

void StdNand::SetUpPrePowerUp() {
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    FlashProgAPI* api = Api();
    m_DisabledDutMask = 0;
    // All first-run flags start set. PowerDown reads bit 2 of them: while it is still set, the
    // scheme's bad-block marks have not been written in this run.
    m_FirstRunFlags = 0xFF;
    m_bSetPagesUnverified = false;
    for (uint32_t& b : m_ErrBitsLeft) b = ~0u;
    // Initialize can fail before it has these buffers, so each is tested for null before it is
    // cleared.
    if (m_PrimaryBadBlockInfo_p) memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p) memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    SetUpFpgaAndPins();
    if (api->PinPresentGet(m_pinSE)) api->PinLevelSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
    // WP# low keeps a NAND device from accepting program and erase commands, which matters while
    // its supply is still rising. SetUpPostPowerUp raises it again.
    api->PinLevelSet(PIN_WP, PIN_LEVEL_LOW, 0, 0);
    if (AdapterNumber() != stdnand_adapter::kPin179Undriven) api->PinLevelSet(PIN_179, PIN_LEVEL_LOW, 0, 0);
    CeSet(PIN_LEVEL_HIGH);
}

void StdNand::SetUpPostPowerUp() {
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    FlashProgAPI* api = Api();
    // The volatile counter keeps the compiler from removing the empty loop. How long it waits
    // depends on the processor's speed.
    for (volatile int i = 0; i < 10000; ++i) {
    }
    SwitchToDie(0, nullptr);
    api->PinLevelSet(PIN_WP, PIN_LEVEL_HIGH, 0, 0);
    if (AdapterNumber() != stdnand_adapter::kPin179Undriven) api->PinLevelSet(PIN_179, PIN_LEVEL_LOW, 0, 0);
    CeSet(PIN_LEVEL_HIGH);
    // The drivers are switched on only now, when WP#, the chip enables and pin 179 have been given
    // their levels, so the devices do not see stale values. The short delay lets the lines settle
    // before the reset.
    api->PinDriverEnableSet(1);
    ose::delay(10);
    if (ResetDevice() != 0) Raise(ALGERR_GENERAL, 4052, kFile, kResetFailText);
    // Comes after the reset, since the ID is read from devices in a known state, and before the
    // scan, so that the marks are not trusted from a device that does not answer properly.
    if (!m_bNoSafetyIDCheck) IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        Raise(ALGERR_GENERAL, 4061, kFile, "Unknown error calling BadBlockMemUpdate");

    // The scheme fills these in the call that follows. Clearing them first means that a socket it
    // does not touch ends up with no blocks to mark.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_MarkBadCounts[s] = 0;
        m_MarkBadLists[s] = nullptr;
    }
    m_MarkBadPages = 0;
    m_BlocksToMarkType = static_cast<int>(
        m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCounts, m_MarkBadLists, m_MarkBadPage, &m_MarkBadPages));
    // What the scheme answered indexes the device and the mark page.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A negative count or a missing list becomes 0, so later loops over the counts need no
        // tests of their own. A count above the number of blocks is cut to it: 2000 on a device of
        // 1024 becomes 1024.
        if (m_MarkBadCounts[s] < 0 || m_MarkBadLists[s] == nullptr) m_MarkBadCounts[s] = 0;
        if (static_cast<uint32_t>(m_MarkBadCounts[s]) > m_DevBlocks) m_MarkBadCounts[s] = static_cast<int>(m_DevBlocks);
    }
    if (m_MarkBadPages < 0) m_MarkBadPages = 0;
    if (static_cast<uint32_t>(m_MarkBadPages) > m_PagesPerBlk) m_MarkBadPages = static_cast<int>(m_PagesPerBlk);
    if (m_BlocksToMarkType != BLOCKS_TO_MARK_NONE) {
        // PowerDown frees this array and sets it to null, so a leftover pointer means that the
        // devices were powered up twice without a power-down in between.
        if (m_ScannedBadBlockInfo_p) Raise(ALGERR_GENERAL, 4077, kFile, "Memory Leak Detected");
        m_ScannedBadBlockInfo_p = new uint8_t[m_DevBlocks];
        // The copy must be taken before the scheme's blocks are added in the next step, because it
        // keeps what the scan itself found on the devices.
        memcpy(m_ScannedBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }
    // The calls to the scheme follow a fixed order: new devices, each bad block, the table for it
    // to adjust, the end of the list, and then its verdict on the number and positions. A non-zero
    // verdict ends the power-up.
    m_bb_mgr_p->NewDevicesNotify();
    for (uint32_t b = 0; b < m_DevBlocks; ++b) {
        // Only blocks that are bad in at least one socket are reported, in rising order, with the
        // socket mask as the first argument.
        if (m_PrimaryBadBlockInfo_p[b] != 0 && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0)
            Raise(ALGERR_GENERAL, 4092, kFile, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Raise(ALGERR_GENERAL, 4107, kFile, "unexpected number or position of bad blocks see eventlog");
    // A second reset after the scan and the scheme's calls, so the job's first operation starts
    // from a reset device.
    if (ResetDevice() != 0) Raise(ALGERR_GENERAL, 4111, kFile, kResetFailText);
    PreProgVeriBlocksFlagRestore();
}

void StdNand::PowerDown() {
    dbgprintf("StdNand::PowerDown()\n");
    FlashProgAPI* api = Api();
    SwitchToDie(0, nullptr);
    (void)ResetDevice();
    uint32_t diff = 0;
    // The scan is repeated only when the mark check is on and no system event is pending, so an
    // event skips the scan and goes straight to switching off.
    if (m_bCheckBBMarkInDataFile && api->SysEventGet() == 0) {
        if (BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
            // The scheme's blocks count as bad in the re-scan unless their
            // marks were actually written: a job that never programmed them
            // (erase, blank check, verify only) left them as they were.
            const bool marksWritten = (m_FirstRunFlags & 0x04) == 0;
            // Adding the scheme's blocks keeps them from showing up as differences, since power-up
            // put them into the first table. With BLOCKS_TO_MARK_WRITE, marks that were written
            // and not followed by a read are left for the scan itself to find.
            if (m_BlocksToMarkType == BLOCKS_TO_MARK_LIST_ONLY ||
                (m_BlocksToMarkType == BLOCKS_TO_MARK_WRITE && (m_bReadDone || !marksWritten)))
                AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
            m_bReadDone = false;
            const uint32_t active = ActiveDUTMaskGet() & 0xF;
            for (uint32_t b = 0; b < m_DevBlocks; ++b) {
                // The exclusive-or leaves the sockets whose state changed, and the mask drops
                // inactive ones. With 0x1 before, 0x3 now and all four sockets active the result
                // is 0x2, so socket 1 differs.
                const uint32_t d = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
                if (d) {
                    EvtLog("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", (int)b,
                           m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
                    diff |= d;
                }
            }
        }
    }
    // All differences are collected first and reported once, with one bit per socket, so every
    // inconsistent block reaches the event log before the sockets are failed.
    if (diff) MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(diff), 0, 0);
    // An Initialize that ended with an error (a refused scheme) leaves
    // buffers it had not taken yet.
    if (m_PrimaryBadBlockInfo_p) memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p) memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    // Deleting a null pointer does nothing, so this also holds for runs in which the scheme had no
    // blocks to mark. The null written next is what SetUpPostPowerUp checks for.
    delete[] m_ScannedBadBlockInfo_p;
    m_ScannedBadBlockInfo_p = nullptr;
    if (m_MarkBadPage) memset(m_MarkBadPage, 0xFF, m_PageBytes);
    // Must follow the re-scan above, which may still need the blocks listed here.
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCounts, m_MarkBadLists);
    // Deselects and write-protects the devices before anything is switched off, so falling
    // supplies cannot turn into a stray program or erase.
    CeSet(PIN_LEVEL_HIGH);
    api->PinLevelSet(PIN_WP, PIN_LEVEL_LOW, 0, 0);
    for (volatile int i = 0; i < 1000; ++i) {
    }
    // The pin drivers go off before the supplies, because driven lines could otherwise feed
    // current into devices without power.
    api->PinDriverEnableSet(0);
    api->Supply1Set(0, 0);
    api->Supply2Set(0, 0);
    api->Supply3Set(0, 1);
    // Streaming state in the FPGA outlives the devices' power, so it is reset separately, and only
    // where the page machine is present.
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->ZX_Reset();
}
