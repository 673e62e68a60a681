/*
 * Turns the catalogue's selected rows into the run's source and target endpoints, opens them, and
 * starts the copy engine on them. AppState is the one shared object: the engine gets it as event
 * log and as copy state, together with its Stop. Each wrapper builds its own CopyLogTexts, so what
 * the engine reports becomes log lines. The endpoints must be opened before a job is started.
 */
#include "shell/app_copy.h"

#include "catalogue/entry_display.h"
#include "copy/copy_texts.h"
#include "image/record_index.h"
#include "job/target_table.h"
#include "shell/copy_endpoints.h"

namespace platix {

void LogRunHeader(AppState& app) { CopyLogTexts(app).Notify(copy_event::RunStarted{}); }

CopyOpenResult OpenCopySource(AppState& app) {
    const DriveCatalogue& c = app.Catalogue;
    CopySession& session = app;
    // A source must be chosen by now: the selection is used as an index as it stands. The whole
    // endpoint is replaced, so nothing of an earlier pair stays in it.
    session.Source = SourceEndpointOf(c.SourceTable[c.SourceSelection], FormatDriveTitle(c.SourceTable, c.SourceSelection));
    // A disk target of another size gets a table fitted to it: what the source holds
    // is read now (a compressed image before it is held alone, anything else
    // through the source's own handle).
    SourceEndpoint& source = session.Source;
    const TDeviceTable& target = c.TargetTable[c.TargetSelection];
    // A disk of 1000 sectors of 512 bytes holds 512000 bytes; a source of exactly that size leaves
    // this false, and neither table read below happens.
    const bool otherSize = c.TargetSelection > 0 && !target.IsFile &&
                           target.IdentifyData.LBA * target.IdentifyData.SectorSize != source.Bytes;
    const std::uint32_t sectorSize = source.SectorSize() > 0 ? static_cast<std::uint32_t>(source.SectorSize()) : 512;
    if (otherSize && source.Kind == EndpointKind::ImageFile)
        source.Table = ReadSourceTable(source.Kind, source.Path, sectorSize, source.Bytes).Kind;
    const CopyOpenResult opened = OpenCopySource(session);
    DiskTable table;
    TableFailure why;
    // Needs the handle that the opening above put in source.Device. A failed read leaves Table as
    // it was and does not change the result returned.
    if (otherSize && opened.Opened && (source.Kind == EndpointKind::Disk || source.Kind == EndpointKind::RawFile) &&
        ReadDiskTable(source.Device, sectorSize, source.Bytes, table, why))
        source.Table = table.Kind;
    return opened;
}

CopyOpenResult OpenCopyTarget(AppState& app) {
    const DriveCatalogue& c = app.Catalogue;
    const TDeviceTable& entry = c.TargetTable[c.TargetSelection];
    CopySession& session = app;
    session.Target = TargetEndpointOf(
        entry, entry.IsFile ? TargetFileName(entry.FilePath) : FormatDriveTitle(c.TargetTable, c.TargetSelection));
    // Going on from a map adds to the raw file that map describes.
    session.Target.InPlace = session.ResumeAreas.has_value() && session.Target.Kind == EndpointKind::RawFile;
    CopyLogTexts texts(app);
    return OpenCopyTarget(texts, session);
}

CopyOpenResult OpenCopyHandles(AppState& app) {
    CopyOpenResult result = OpenCopySource(app);
    // Nothing here closes the source when the target then fails to open;
    // DesktopCopyJob::ChooseAgain calls CloseCopyHandles for that.
    if (!result.Opened) return result;
    return OpenCopyTarget(app);
}

void LogImageDamage(AppState& app) {
    const SourceEndpoint& source = app.Source;
    if (source.Kind != EndpointKind::ImageFile || source.Device == kInvalidHandle) return;
    // Each job positions its source itself, so the walk may leave it anywhere.
    const RecordIndex index = LoadRecordIndex(source.Device, source.Bytes);
    CopyLogTexts texts(app);
    if (index.Origin == IndexOrigin::Rebuilt) texts.Notify(copy_event::RecordIndexDamaged{});
    // Independent of the index event, so both can be logged. With 512-byte sectors, Bytes 1048576
    // and WalkEnd 524288, the event names sector 1024 and 524288 bytes left.
    if (index.WalkEnd < source.Bytes) {
        const std::int64_t sector = source.SectorSize() > 0 ? source.SectorSize() : 512;
        texts.Notify(copy_event::RecordDamaged{index.WalkEnd, index.WalkEnd / sector, source.Bytes - index.WalkEnd,
                                               RecordFault::DoesNotDecode, false});
    }
}

JobResult StartCopy(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return StartCopy(app, texts, app, app.Stop, front);
}

JobResult StartCopy(AppState& app, CopyFrontEnd& front, RescueMap& map) {
    CopyLogTexts texts(app);
    // The mapping observer stands in front of the log texts; both live only as long as this call.
    MappingEvents events(texts, map);
    return StartCopy(app, events, app, app.Stop, front);
}

CopyOutcome RunCopy(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return RunCopy(texts, app, app.Stop, front);
}

CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return CopyBlocks(texts, front, app, app.Stop);
}

bool RequestClose(AppState& app) { return RequestClose(app, app.Stop); }

}  // namespace platix
