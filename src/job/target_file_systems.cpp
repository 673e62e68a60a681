/*
 * Fits the file systems on a disk target to its partition table once the copy is over: it reads
 * the layout, gives file systems new identities if asked, then grows the last partition if asked.
 * Both jobs find a FileSystem by name and look up device nodes afresh through TargetPartitionNode.
 * Outcomes go out as FsStep events through StepsNotDoneNoted, which also keeps the ones not done
 * in session.StepsNotDone; nothing is returned. Growing changes the table before the file system,
 * so it must be able to put the table back.
 */
#include "job/target_file_systems.h"

#include <algorithm>
#include <string>
#include <vector>

#include "job/job_session.h"
#include "job/target_steps.h"
#include "fs/file_systems.h"
#include "table/disk_table.h"
#include "job/steps_not_done.h"
#include "job/target_partition_nodes.h"

namespace platix {
namespace {

using K = job_event::FsStepKind;

// A step on partition `p`, with the facts its kind uses.
job_event::FsStep On(const DiskPartition& p, K kind) { return {kind, p.Number, p.FileSystem}; }

// Asks the system to read the disk's partition table again.
void RereadPartitions(Handle disk) {
    std::uint32_t returned = 0;
    // The call's result is dropped, so a refusal is not reported here. Steps that need a node ask
    // TargetPartitionNode afterwards, which says why when there is none.
    ControlDevice(disk, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
}

// Partitions are handled one by one: a failure on one is reported and the loop goes on to the
// next. A partition with no file system name is passed over without an event.
void NewFileSystemIds(JobObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    for (const DiskPartition& p : layout.Partitions) {
        if (p.FileSystem.empty()) continue;
        const FileSystem* fs = FileSystemNamed(p.FileSystem);
        job_event::NodeMissing nodeWhy;
        // The node is given as a callback because looking it up also matches the system's
        // partitions to the table; NewId can ask for it when it needs it. nodeWhy is filled by
        // that call and read below only for NoNode.
        const IdPlace place{target.Device, p.Start, target.SectorSize,
                            [&] { return TargetPartitionNode(events, target, p.Number, nodeWhy); }};
        // A name with no FileSystem behind it gives a default IdResult, so the switch handles it
        // like any other outcome.
        const IdResult result = fs != nullptr ? fs->NewId(TargetTools(events, p.Number, p.FileSystem), place) : IdResult{};
        switch (result.Outcome) {
        case IdOutcome::NotSupported: ReportStep(events, On(p, K::IdNotSupported)); break;
        case IdOutcome::Kept: break;
        case IdOutcome::NewSerial: ReportStep(events, On(p, K::NewSerial)); break;
        case IdOutcome::NewUuid: ReportStep(events, On(p, K::NewUuid)); break;
        case IdOutcome::NoNode: {
            job_event::FsStep step = On(p, K::IdNoNode);
            step.Node = nodeWhy;
            ReportStep(events, step);
            break;
        }
        case IdOutcome::ToolFailed: break;  // the tool's failure is in the log
        case IdOutcome::WriteFailed: {
            job_event::FsStep step = On(p, K::SerialUnwritable);
            step.Code = result.Error;
            ReportStep(events, step);
            break;
        }
        }
    }
}

// Extends the last partition to the disk's end and grows its file system; the
// table goes back as it was when the file system cannot follow.
void GrowLastPartition(JobObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    DiskTable table;
    TableFailure why;
    // A table that reads well but lists no partitions also ends here, since max_element below
    // would return end(), which must not be dereferenced.
    if (!ReadDiskTable(target.Device, target.SectorSize, target.Bytes, table, why) || table.Partitions.empty()) {
        ReportStep(events, {K::GrowNoTable});
        return;
    }
    // The last partition is the one that ends furthest on the disk, not the last entry: with
    // entries ending at sectors 9000, 5000 and 7000, the first is chosen.
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    const auto found = std::find_if(layout.Partitions.begin(), layout.Partitions.end(),
                                    [&](const DiskPartition& p) { return p.Number == last->Number; });
    // The layout supplies the file system's name. If it does not list this number, the number is
    // kept and the name stays empty.
    DiskPartition part;
    part.Number = last->Number;
    if (found != layout.Partitions.end()) part = *found;
    const FileSystem* fs = FileSystemNamed(part.FileSystem);
    if (fs == nullptr || !fs->CanGrow()) {
        ReportStep(events, On(part, K::GrowNotSupported));
        return;
    }
    job_event::NodeMissing nodeWhy;
    const std::string node = TargetPartitionNode(events, target, part.Number, nodeWhy);
    if (node.empty()) {
        job_event::FsStep step = On(part, K::GrowNoNode);
        step.Node = nodeWhy;
        ReportStep(events, step);
        return;
    }
    // The file system is checked before anything changes.
    const RunTool run = TargetTools(events, part.Number, part.FileSystem);
    ReportStep(events, On(part, K::Checking));
    // A failed check returns while the table is still untouched, which is what makes PartitionKept
    // true.
    if (!fs->Check(run, node, nullptr, {})) {
        ReportStep(events, On(part, K::PartitionKept));
        return;
    }
    TableRewrite done;
    if (!RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{true, false}, done, why) ||
        !FlushDevice(target.Device)) {
        job_event::FsStep step = On(part, K::CannotGrowPartition);
        step.Table = why;
        // The code is sent along with the table reason because a failed flush gives no
        // TableFailure of its own.
        step.Code = LastError();
        ReportStep(events, step);
        return;
    }
    // Zero means the rewrite extended no partition, so the file system has no new room and its
    // tool is not run.
    if (done.GrownNumber == 0) {
        ReportStep(events, On(part, K::AlreadyAtEnd));
        return;
    }
    // The system has to learn the new size before the node is looked up again; otherwise the tool
    // could still see the old length and find nothing to grow into.
    RereadPartitions(target.Device);
    job_event::FsStep grownStep = On(part, K::PartitionGrown);
    grownStep.A = done.GrownFrom;
    grownStep.B = done.GrownTo;
    ReportStep(events, grownStep);
    const std::string grownNode = TargetPartitionNode(events, target, part.Number, nodeWhy);
    if (grownNode.empty()) {
        job_event::FsStep step = On(part, K::GrownNoNode);
        step.Node = nodeWhy;
        ReportStep(events, step);
    }
    // An empty node stops before Grow is called. A missing node and a failed tool both leave this
    // false and lead to the table being written back.
    const bool grown = !grownNode.empty() && fs->Grow(run, grownNode);
    if (grown) {
        ReportStep(events, On(part, K::FileSystemGrown));
        if (fs->ClearResizeMark(run, grownNode)) ReportStep(events, On(part, K::ResizeMarkCleared));
        return;
    }
    // The table as it was: the partition keeps the size its file system has.
    why = {};
    if (RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{}, done, why) && FlushDevice(target.Device)) {
        RereadPartitions(target.Device);
        // Called for its effect: it matches the system's partitions to the restored table. The
        // node itself is not needed any more.
        TargetPartitionNode(events, target, part.Number, nodeWhy);
        ReportStep(events, On(part, K::GrowFailedTableKept));
    } else {
        job_event::FsStep step = On(part, K::GrowFailedTableLost);
        step.Table = why;
        ReportStep(events, step);
    }
}

}  // namespace

void FitTargetFileSystems(JobObserver& observer, JobSession& session) {
    TargetEndpoint& target = session.Target;
    // Cleared before the early return, so a session never keeps the steps of an earlier run.
    session.StepsNotDone.clear();
    if (target.Kind != EndpointKind::Disk || (!session.GrowLast && !session.NewIds)) return;
    // Steps below must go to this wrapper and not to observer, or those not done would be missing
    // from StepsNotDone.
    StepsNotDoneNoted events(observer, session.StepsNotDone);
    RereadPartitions(target.Device);
    DiskLayout layout;
    // An unreadable layout does not end the work: the identity loop then has nothing to visit, and
    // growing reads the table itself, though without a file system name for the partition.
    if (!ReadDiskLayout(target.Device, target.SectorSize, layout)) layout = DiskLayout{};
    if (session.NewIds) NewFileSystemIds(events, target, layout);
    if (session.GrowLast) {
        if (target.Bytes > session.Source.Bytes)
            GrowLastPartition(events, target, layout);
        else
            ReportStep(events, {K::TargetNotLarger});
    }
}

}  // namespace platix
