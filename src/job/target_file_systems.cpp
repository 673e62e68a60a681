#include "job/target_file_systems.h"

#include <algorithm>
#include <string>
#include <vector>

#include "job/job_session.h"
#include "job/target_steps.h"
#include "job/target_fs_texts.h"
#include "fs/file_systems.h"
#include "table/disk_table.h"
#include "job/steps_not_done.h"
#include "job/target_partition_nodes.h"

namespace platix {
namespace {

namespace texts = target_fs_texts;

std::string PartitionName(const DiskPartition& p) { return texts::PartitionTitle(p.Number, p.FileSystem); }

// A file system's tools run for partition `name`: a tool that cannot run or fails
// says so in the log.
RunTool ToolsFor(CopyObserver& events, const std::string& name) {
    return [&events, name](const std::vector<std::string>& arguments, std::string& output, int worstAccepted) {
        return RunTargetTool(events, name, arguments, output, worstAccepted);
    };
}

// Asks the system to read the disk's partition table again.
void RereadPartitions(Handle disk) {
    std::uint32_t returned = 0;
    ControlDevice(disk, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
}

void NewFileSystemIds(CopyObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    for (const DiskPartition& p : layout.Partitions) {
        if (p.FileSystem.empty()) continue;
        const std::string name = PartitionName(p);
        const FileSystem* fs = FileSystemNamed(p.FileSystem);
        std::string nodeWhy;
        const IdPlace place{target.Device, p.Start, target.SectorSize,
                            [&] { return TargetPartitionNode(events, target, p.Number, nodeWhy); }};
        const IdResult result = fs != nullptr ? fs->NewId(ToolsFor(events, name), place) : IdResult{};
        switch (result.Outcome) {
        case IdOutcome::NotSupported: SayTargetStep(events, texts::IdNotSupported(name), true); break;
        case IdOutcome::Kept: break;
        case IdOutcome::NewSerial: SayTargetStep(events, texts::NewSerial(name)); break;
        case IdOutcome::NewUuid: SayTargetStep(events, texts::NewUuid(name)); break;
        case IdOutcome::NoNode: SayTargetStep(events, texts::IdNoNode(name, nodeWhy), true); break;
        case IdOutcome::ToolFailed: break;  // the tool's failure is in the log
        case IdOutcome::WriteFailed: SayTargetStep(events, texts::SerialUnwritable(name, result.Error), true); break;
        }
    }
}

// Extends the last partition to the disk's end and grows its file system; the
// table goes back as it was when the file system cannot follow.
void GrowLastPartition(CopyObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    DiskTable table;
    std::string why;
    if (!ReadDiskTable(target.Device, target.SectorSize, target.Bytes, table, why) || table.Partitions.empty()) {
        SayTargetStep(events, texts::GrowNoTable(), true);
        return;
    }
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    const auto found = std::find_if(layout.Partitions.begin(), layout.Partitions.end(),
                                    [&](const DiskPartition& p) { return p.Number == last->Number; });
    DiskPartition part;
    part.Number = last->Number;
    if (found != layout.Partitions.end()) part = *found;
    const std::string name = PartitionName(part);
    const FileSystem* fs = FileSystemNamed(part.FileSystem);
    if (fs == nullptr || !fs->CanGrow()) {
        SayTargetStep(events, texts::GrowNotSupported(name), true);
        return;
    }
    const std::string node = TargetPartitionNode(events, target, part.Number, why);
    if (node.empty()) {
        SayTargetStep(events, texts::GrowNoNode(name, why), true);
        return;
    }
    // The file system is checked before anything changes.
    const RunTool run = ToolsFor(events, name);
    SayTargetStep(events, texts::Checking(name));
    if (!fs->Check(run, node, nullptr, {})) {
        SayTargetStep(events, texts::PartitionKept(name));
        return;
    }
    TableRewrite done;
    if (!RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{true, false}, done, why) ||
        !FlushDevice(target.Device)) {
        SayTargetStep(events, texts::CannotGrowPartition(name, why, LastError()), true);
        return;
    }
    if (done.GrownNumber == 0) {
        SayTargetStep(events, texts::AlreadyAtEnd(name));
        return;
    }
    RereadPartitions(target.Device);
    SayTargetStep(events, texts::PartitionGrown(name, done.GrownFrom, done.GrownTo));
    const std::string grownNode = TargetPartitionNode(events, target, part.Number, why);
    if (grownNode.empty()) SayTargetStep(events, texts::GrownNoNode(name, why), true);
    const bool grown = !grownNode.empty() && fs->Grow(run, grownNode);
    if (grown) {
        SayTargetStep(events, texts::FileSystemGrown(name));
        if (fs->ClearResizeMark(run, grownNode)) SayTargetStep(events, texts::ResizeMarkCleared(name));
        return;
    }
    // The table as it was: the partition keeps the size its file system has.
    why.clear();
    if (RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{}, done, why) && FlushDevice(target.Device)) {
        RereadPartitions(target.Device);
        TargetPartitionNode(events, target, part.Number, why);
        SayTargetStep(events, texts::GrowFailedTableKept(name), true);
    } else {
        SayTargetStep(events, texts::GrowFailedTableLost(name, why), true);
    }
}

}  // namespace

void FitTargetFileSystems(CopyObserver& observer, JobSession& session) {
    TargetEndpoint& target = session.Target;
    session.StepsNotDone.clear();
    if (target.Kind != EndpointKind::Disk || (!session.GrowLast && !session.NewIds)) return;
    StepsNotDoneNoted events(observer, session.StepsNotDone);
    RereadPartitions(target.Device);
    DiskLayout layout;
    if (!ReadDiskLayout(target.Device, target.SectorSize, layout)) layout = DiskLayout{};
    if (session.NewIds) NewFileSystemIds(events, target, layout);
    if (session.GrowLast) {
        if (target.Bytes > session.Source.Bytes)
            GrowLastPartition(events, target, layout);
        else
            SayTargetStep(events, texts::TargetNotLarger());
    }
}

}  // namespace platix
