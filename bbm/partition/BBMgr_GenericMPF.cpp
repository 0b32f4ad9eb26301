// "Generic Multiple Partition".
#include "bbm/partition/BBMgr_GenericMPF.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

const QMPPartitionScheme::FixedMarks BBMgr_GenericMPF::kMarks = {9, {0, 5, 0xFF}, 6, {0, 5, 0xFF}, 6};

int BBMgr_GenericMPF::Initialize() {
    BBMgr_Qualcomm::Initialize();
    SetParameterNames();
    qmp::ReadPartitionTable(*this, "QMP Partition %u", 1, qmp::kMaxPartitions, m_part_start, m_part_end, m_part_length,
                            m_part_size);
    qmp::CheckPartitionLengths(*this, View());
    qmp::DataOnlyFlags(*this, View());
    AllocMaps();
    AdoptFixedMarks(kMarks);
    return 0;
}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

BB_REGISTER_SCHEME("Generic Multiple Partition", 116, BBMgr_GenericMPF);
