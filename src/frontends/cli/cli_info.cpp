/*
 * Prints what an image file says about itself and turns its condition into an exit code. The probe
 * fills the entry behind the general lines; a raw image then needs just its disk layout, while a
 * compressed one is opened again for its digest, used-blocks note, used map and record
 * measurement. Damage is judged last, so a cut image still gets its full description on `out`
 * before the error goes to `err`.
 */
#include <ostream>
#include <string>

#include "catalogue/entry_display.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_refusal.h"
#include "frontends/cli/cli_texts.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "image/image_layout.h"
#include "image/image_used_map.h"
#include "image/image_texts.h"
#include "device/device_io.h"
#include "shell/event_log.h"

namespace platix::cli {

namespace {

// The partition table of the image's disk, and what of the disk could not be read to find it.
void ShowLayout(const std::string& path, const TDeviceTable& entry, std::ostream& out, std::ostream& err) {
    const ImageLayout layout = ReadImageLayout(path, entry);
    for (const std::string& line : ImageLayoutLines(layout)) out << line << '\n';
    // Problems go to `err` but are not returned, so they leave the exit code of RunInfo unchanged.
    for (const std::string& line : ImageLayoutProblems(layout)) err << line << '\n';
}

}  // namespace

int RunInfo(const Options& options, std::ostream& out, std::ostream& err) {
    // at() throws std::out_of_range when there is no operand, where [] would be undefined.
    const std::string& path = options.operands.at(0);
    TDeviceTable entry;
    int refused = 0;
    // On refusal `refused` holds the exit code to pass on, and `entry` is not used.
    if (!ProbeImageOperand(path, entry, err, refused)) return refused;
    const TIdentifyDeviceData& id = entry.IdentifyData;
    out << Text(CliText::InfoType, {Text(entry.IsCompressed ? CliText::InfoCompressed : CliText::InfoRaw)})
        << Text(CliText::InfoModel, {id.Model}) << Text(CliText::InfoFirmware, {id.FW})
        << Text(CliText::InfoSerial, {id.SN}) << Text(CliText::InfoLba, {FormatThousands(id.LBA)})
        << Text(CliText::InfoSectorSize, {std::to_string(id.SectorSize)})
        << Text(CliText::InfoSize, {std::to_string(entry.FileSize), FormatSize(entry.FileSize)})
        << Text(CliText::InfoBus, {BusTypeName(id.BusType)})
        << Text(CliText::InfoVersion, {entry.FileVersion});
    if (!entry.IsCompressed) {
        ShowLayout(path, entry, out, err);
        return kExitDone;
    }
    ImageDigest digest;
    bool stored = false;
    ImageExtent extent;
    bool measured = false;
    UsedBlocksNote note;
    bool usedBlocks = false;
    UsedMapRead map = UsedMapRead::None;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h != kInvalidHandle) {
        stored = ReadImageDigest(h, digest);
        usedBlocks = ReadUsedBlocksNote(h, note);
        ByteRanges used;
        // The map is read only when the note was; any result but Valid adds the damage remark to
        // the free-space line below.
        if (usedBlocks) map = ReadImageUsedMap(h, entry.FileSize, used);
        measured = MeasureImageRecords(h, extent);
        CloseDevice(h);
    }
    if (!usedBlocks)
        out << Text(CliText::InfoFreeSpaceIncluded);
    else
        out << Text(CliText::InfoFreeSpaceLeftOut,
                    {FormatThousands(note.BytesImaged), FormatSize(note.BytesImaged),
                     map == UsedMapRead::Valid ? "" : Text(CliText::InfoUsedMapDamaged)});
    if (stored)
        out << Text(CliText::InfoDigest, {DigestHex(digest), FormatThousands(digest.Records)});
    else
        out << Text(CliText::InfoNoDigest);
    ShowLayout(path, entry, out, err);
    // A copy that broke off, or a download or transfer that did not finish.
    if (measured && extent.Cut) {
        err << Text(CliText::InfoCutShort, {FormatThousands(extent.Needed), FormatThousands(extent.Found)});
        return kExitTerminated;
    }
    // Catches missing records where Cut is not set: with 1000 in the digest and 990 measured, the
    // image is reported as short. Without a stored digest there is no count to compare.
    if (measured && stored && extent.Records < digest.Records) {
        err << Text(CliText::InfoCutRecords, {FormatThousands(digest.Records), FormatThousands(extent.Records),
                                              FormatThousands(extent.Found)});
        return kExitTerminated;
    }
    if (!measured) {
        // Records is a count, so one is added to name the next record: after 41, it is number 42.
        err << Text(CliText::InfoRecordDamaged, {FormatThousands(extent.Records + 1)});
        return kExitTerminated;
    }
    return kExitDone;
}

}  // namespace platix::cli
