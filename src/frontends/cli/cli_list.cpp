/*
 * Scans the machine's disks and prints them as a table on `out`, while the scan's status text and
 * the hint about missing rights go to `err`, so the table can be piped without them.
 */
#include <ostream>
#include <string>
#include <vector>

#include "shell/app_scan.h"
#include "catalogue/entry_display.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_texts.h"
#include "device/device_io.h"
#include "shell/app_state.h"

namespace platix::cli {

int RunList(const Options&, std::ostream& out, std::ostream& err) {
    AppState app;
    const std::string status = ScanSourceTable(app).StatusText;
    const DriveCatalogue& c = app.Catalogue;
    // The columns of the selection dialogs, after the number `copy` accepts for a disk.
    std::vector<std::vector<std::string>> rows{{Text(CliText::ListColumnNumber), Text(CliText::ListColumnDevice),
                                                Text(CliText::ListColumnBus), Text(CliText::ListColumnModel),
                                                Text(CliText::ListColumnFirmware), Text(CliText::ListColumnSerial),
                                                Text(CliText::ListColumnLba), Text(CliText::ListColumnCapacity)}};
    // Entries are read from index 1, so a SourceTableCount of 1 leaves the heading row alone; that
    // is the case `<= 1` tests for below.
    for (std::int64_t k = 1; k < c.SourceTableCount; ++k) {
        const TDeviceTable& entry = c.SourceTable[k];
        std::vector<std::string> row{std::to_string(entry.DeviceNumber), entry.DevicePath};
        // DriveListRow's columns land after the number and the path, so their order has to agree
        // with the headings from the bus onwards.
        for (std::string& column : DriveListRow(entry)) row.push_back(std::move(column));
        rows.push_back(std::move(row));
    }
    PrintTable(out, rows, IsTerminal(1));
    err << status << '\n';
    if (c.SourceTableCount <= 1 && !HasAdministratorRights())
        err << Text(CliText::NoDiskHint);
    return kExitDone;
}

}  // namespace platix::cli
