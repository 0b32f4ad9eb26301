// The algorithm interface classes: constructors, the host-interface link, the
// supply sequence, the default bodies and the destruction by type.
#include "include/FlashAlg64"

#include "core/LM_Phapi.h"
#include "platform/ose.h"

namespace {
// The default bodies below pass these names with fixed line numbers, so a raised error points to
// the class layer that lacks the operation, not to a place in this source. The numbers are
// literals and do not move when code here is edited.
const char* const kFlashAlgFile = "include/FlashAlg";
const char* const kFlashAlg64File = "include/FlashAlg64";
}  // namespace

// ---------------------------------------------------------------- TolvAlgorithm

TolvAlgorithm::TolvAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : TolvAlgorithm(parms, pins, ALGO_TYPE_DEFAULT, PROG_API_TYPE_DEFAULT) {}

// The host link starts out null and stays so until ProgApiPtrSet; until then Initialize, PowerUp
// and PowerDown return without doing anything. parms and pins are kept as bare pointers, so both
// tables must outlive the object.
TolvAlgorithm::TolvAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : m_ProgAPI_p(nullptr),
      m_DevParms_p(parms),
      m_DevPins_p(pins),
      m_AlgoType(static_cast<uint32_t>(type)),
      m_APIType(static_cast<uint32_t>(api_type)),
      m_Addr{{0, 0}, {0, 0}, {0, 0}},
      m_CompValueAddr(0),
      m_CompMaskAddr(0) {
    dbgprintf("TolvAlgorithm Constructed\n");
}

TolvAlgorithm::~TolvAlgorithm() = default;

// Has to run before Initialize, which copies addresses out of the linked API. Only an object of
// the flash API type also registers the host with LM_Phapi, where the first registration sets up
// the board helper. A null api clears the link here, while LMRegisterAPI ignores it and keeps its
// earlier host.
void TolvAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_ProgAPI_p = api;
    if (APITypeGet() == PROG_API_TYPE_FLASH) LM_Phapi::LMRegisterAPI(api);
}

// Takes a snapshot of the host's addresses. Linking another host later does not refresh them;
// Initialize must then run again.
void TolvAlgorithm::Initialize() {
    if (m_ProgAPI_p == nullptr) return;
    const uint32_t dev = m_ProgAPI_p->DevBaseAddrGet();
    const uint32_t gang = m_ProgAPI_p->GangBaseAddrGet();
    // Each pair starts with the same device base and gang port.
    for (AddrPair& pair : m_Addr) {
        pair.dev_base = dev;
        pair.gang_port = gang;
    }
    m_CompValueAddr = m_ProgAPI_p->CompValueAddrGet();
    m_CompMaskAddr = m_ProgAPI_p->CompMaskAddrGet();
    dbgprintf("TolvAlgorithm Initialized\n");
}

DEVPARMS* TolvAlgorithm::GetDevParms() { return m_DevParms_p; }
DEVPINS* TolvAlgorithm::GetDevPins() { return m_DevPins_p; }
uint32_t TolvAlgorithm::AlgoTypeGet() { return m_AlgoType; }
AlgorithmTypes::PROG_API_TYPE_E TolvAlgorithm::APITypeGet() { return static_cast<PROG_API_TYPE_E>(m_APIType); }

// The levels are 16-bit values from the parameter table, applied in the order 1, 2, 3. Both the
// host link and the table are needed; with either one missing no supply is touched and the caller
// gets no sign of it.
void TolvAlgorithm::PowerUp() {
    if (m_ProgAPI_p == nullptr || m_DevParms_p == nullptr) return;
    m_ProgAPI_p->Supply1Set(m_DevParms_p->U16(DEVPARMS::kSupply1), 1);
    m_ProgAPI_p->Supply2Set(m_DevParms_p->U16(DEVPARMS::kSupply2), 1);
    m_ProgAPI_p->Supply3Set(m_DevParms_p->U16(DEVPARMS::kSupply3), 1);
}

// Needs the host link but not the parameter table, so an object built with null parms can still
// set its supplies to 0. The order is 1, 2, 3 again, not the reverse of PowerUp.
void TolvAlgorithm::PowerDown() {
    if (m_ProgAPI_p == nullptr) return;
    m_ProgAPI_p->Supply1Set(0, 1);
    m_ProgAPI_p->Supply2Set(0, 1);
    m_ProgAPI_p->Supply3Set(0, 1);
}

void TolvAlgorithm::AlgorithmDestruct(TolvAlgorithm* p) {
    if (p == nullptr) return;
    const uint32_t type = p->AlgoTypeGet();
    // The whole object: for the paging algorithms it begins with the
    // AlgImagePaging part. The destructor of the host's view is FlashAlg's
    // (the operation after its 26); an object without a FlashAlg part has
    // none to call and is left alone.
    AlgImagePaging* whole = PagingViewOf(p);
    // Both views are worked out before a destructor runs, because dynamic_cast needs the object to
    // be still complete.
    FlashAlg* flash = dynamic_cast<FlashAlg*>(p);
    // Types 3 and 4 go through the FlashAlg view, where deleting a null pointer does nothing.
    // Types 1, 2 and 7 have no case, so they reach default and the object stays allocated.
    switch (type) {
    case ALGO_TYPE_3:
    case ALGO_TYPE_4: delete flash; break;
    case ALGO_TYPE_STDNAND:
    case ALGO_TYPE_8:
    case ALGO_TYPE_9:
        if (p->m_AlgoType & ALGO_TYPE_ALIGNED_BUF) {
            dbgprintf("TolvAlg Destruct: manual delete from LM_Phapi buffer\n");
            if (whole != nullptr) whole->~AlgImagePaging();
            else if (flash != nullptr) flash->~FlashAlg();
            else p->~TolvAlgorithm();
            LM_Phapi::AlignedBufFree(p);
        } else if (whole != nullptr) {
            delete whole;
        } else {
            delete flash;
        }
        break;
    case ALGO_TYPE_6:
        if (whole != nullptr) delete whole;
        else delete flash;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- FlashAlg

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors, ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH) {}

// m_FlashAPI_p is a second copy of the host link, used by NotSupported. It is null until
// ProgApiPtrSet, and the sector table is stored as given, null included.
FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : TolvAlgorithm(parms, pins, type, api_type), m_FlashAPI_p(nullptr), m_DevSectors_p(sectors) {}

FlashAlg::~FlashAlg() = default;

// The base call comes first and may run LM_Phapi's set-up and its callbacks; during that time
// m_FlashAPI_p still holds its previous value.
void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    TolvAlgorithm::ProgApiPtrSet(api);
    m_FlashAPI_p = api;
}

// Reports through this object's own link if it has one, then through ExceptionThrow, which uses
// the host registered in LM_Phapi and prints the place. With no host at all the printed line is
// the only trace. Nothing here throws by itself, which is why the callers below still need a
// return value.
void FlashAlg::NotSupported(int line, const char* file) {
    if (m_FlashAPI_p != nullptr) m_FlashAPI_p->ErrorRaise(ALGERR_NOT_SUPPORTED, line, file, nullptr);
    LM_Phapi::ExceptionThrow(ALGERR_NOT_SUPPORTED, line, file, nullptr);
}

DEVSECTORS* FlashAlg::GetDevSectors() { return m_DevSectors_p; }

// Without a parameter table the count is 0, so a loop over the sectors runs zero times instead of
// reading through a null pointer.
uint32_t FlashAlg::GetNumSectors() { return m_DevParms_p != nullptr ? m_DevParms_p->U32(DEVPARMS::kNumSectors) : 0; }

// Replaces the supply sequence of TolvAlgorithm with an error. A derived class that wants the
// sequence has to call TolvAlgorithm::PowerUp by its full name; the same goes for PowerDown.
void FlashAlg::PowerUp() { NotSupported(28, kFlashAlgFile); }
void FlashAlg::PowerDown() { NotSupported(34, kFlashAlgFile); }
int FlashAlg::IDCheck() {
    NotSupported(40, kFlashAlgFile);
    return 0;
}
// The result is seen only if the error report returns. DEV_RESULT_ADDRESS_FAILED (2) then keeps
// the caller from taking the missing operation for DEV_RESULT_PASSED (0).
int FlashAlg::BlankCheck() {
    NotSupported(47, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg::Erase() {
    NotSupported(54, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg::Program() {
    NotSupported(61, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg::Protect() {
    NotSupported(68, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg::Verify() {
    NotSupported(75, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg::Read() {
    NotSupported(82, kFlashAlgFile);
    return DEV_RESULT_ADDRESS_FAILED;
}
// The block number is ignored. The 0 returned here, as in IDCheck and the functions below, is a
// filler and not a sign of success; the raised error is the signal.
int FlashAlg::EraseBlock(int) {
    NotSupported(90, kFlashAlgFile);
    return 0;
}
int FlashAlg::ProgramBlock(int) {
    NotSupported(98, kFlashAlgFile);
    return 0;
}
int FlashAlg::ProtectBlock(int) {
    NotSupported(106, kFlashAlgFile);
    return 0;
}
// Neither argument is read, so a null pointer or an odd count makes no difference in these
// defaults.
int FlashAlg::Function1(void*, int) {
    NotSupported(115, kFlashAlgFile);
    return 0;
}
int FlashAlg::Function2(void*, int) {
    NotSupported(124, kFlashAlgFile);
    return 0;
}
int FlashAlg::Function3(void*, int) {
    NotSupported(133, kFlashAlgFile);
    return 0;
}
int FlashAlg::Op1(void*, int) {
    NotSupported(142, kFlashAlgFile);
    return 0;
}
int FlashAlg::Op2(void*, int) {
    NotSupported(151, kFlashAlgFile);
    return 0;
}
int FlashAlg::Op3(void*, int) {
    NotSupported(160, kFlashAlgFile);
    return 0;
}

// ---------------------------------------------------------------- AlgImagePaging, Alg64

AlgImagePaging::~AlgImagePaging() = default;

// Clears *out before answering, so the caller never keeps a stale pointer; out itself may be null.
// The answer is true for ALG_SUPPORT_QUERY_PAGING (0) and false for other queries, such as
// ALG_SUPPORT_QUERY_ZORBEX (2).
bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == ALG_SUPPORT_QUERY_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() { return m_DevSectorGroups_p; }
DEVPARMS_64* Alg64::GetDevParms64() { return m_DevParms64_p; }
Alg64::~Alg64() = default;

// ---------------------------------------------------------------- FlashAlg64

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type,
                       DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
    : AlgImagePaging(), FlashAlg(parms, pins, sectors, type, api_type), Alg64(groups, parms64) {}

FlashAlg64::~FlashAlg64() = default;

// From here on the defaults repeat those of FlashAlg under the other file name, so the report
// tells which of the two layers was reached.
void FlashAlg64::PowerUp() { NotSupported(27, kFlashAlg64File); }
void FlashAlg64::PowerDown() { NotSupported(33, kFlashAlg64File); }
int FlashAlg64::IDCheck() {
    NotSupported(39, kFlashAlg64File);
    return 0;
}
int FlashAlg64::BlankCheck() {
    NotSupported(46, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::Erase() {
    NotSupported(53, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
// The parameter list differs from FlashAlg::Program(), so this does not override that one: a call
// without a window is a different function. Verify and Read below follow the same pattern. The
// window is left untouched.
int FlashAlg64::Program(ImagePageInfo&) {
    NotSupported(60, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::Protect() {
    NotSupported(67, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::Verify(ImagePageInfo&) {
    NotSupported(74, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::Read(ImagePageInfo&) {
    NotSupported(81, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::VerifySecProt() {
    NotSupported(90, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::ReadSecProt() {
    NotSupported(96, kFlashAlg64File);
    return DEV_RESULT_ADDRESS_FAILED;
}
int FlashAlg64::EraseBlock(int) {
    NotSupported(108, kFlashAlg64File);
    return 0;
}
int FlashAlg64::ProgramBlock(int) {
    NotSupported(116, kFlashAlg64File);
    return 0;
}
int FlashAlg64::ProtectBlock(int) {
    NotSupported(124, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Function1(void*, int) {
    NotSupported(133, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Function2(void*, int) {
    NotSupported(142, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Function3(void*, int) {
    NotSupported(151, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Op1(void*, int) {
    NotSupported(160, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Op2(void*, int) {
    NotSupported(169, kFlashAlg64File);
    return 0;
}
int FlashAlg64::Op3(void*, int) {
    NotSupported(178, kFlashAlg64File);
    return 0;
}

// Gives a result only if the object really is a FlashAlg64; others give nullptr, which
// AlgorithmDestruct uses to choose its path. The cast may shift the address, as the two views are
// different bases of one object, so a plain reinterpretation of the pointer would not do.
AlgImagePaging* PagingViewOf(TolvAlgorithm* p) {
    FlashAlg64* whole = dynamic_cast<FlashAlg64*>(p);
    return whole;  // nullptr stays nullptr
}

// The way back: for a FlashAlg64, HostViewOf(PagingViewOf(p)) is p again. Null, or a paging object
// of another class, gives nullptr.
TolvAlgorithm* HostViewOf(AlgImagePaging* p) {
    FlashAlg64* whole = dynamic_cast<FlashAlg64*>(p);
    return whole;
}
