/*
 * Checks that drive table indexes run from 1 to 16, that a blank file entry starts with a 512-byte
 * sector size and no path, and that a catalogue with nothing selected throws when asked for its
 * source.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "catalogue/drive_table.h"

namespace platix {
namespace {

TEST(DriveTable, IsOneBasedAndRangeChecked) {
    DriveTable table;
    table[1].DeviceNumber = 7;
    table[16].FilePath = "last";
    EXPECT_EQ(table[1].DeviceNumber, 7u);
    EXPECT_EQ(table[16].FilePath, "last");
    // 0 and 17 lie just outside either end; -1 is what a new catalogue holds as its selection.
    for (std::int64_t bad : {-1LL, 0LL, 17LL}) EXPECT_THROW(table[bad], std::out_of_range) << bad;
}

TEST(DriveTable, EmptyFileEntryHasOnlyASectorSize) {
    const TDeviceTable entry = EmptyFileEntry();
    EXPECT_TRUE(entry.IsFile);
    EXPECT_EQ(entry.IdentifyData.SectorSize, 512);
    EXPECT_EQ(entry.IdentifyData.LBA, 0);
    EXPECT_TRUE(entry.FilePath.empty());
}

TEST(DriveCatalogue, NothingChosenIsNeverAnIndex) {
    DriveCatalogue catalogue;
    EXPECT_EQ(catalogue.SourceSelection, -1);
    EXPECT_THROW(catalogue.Source(), std::out_of_range);
}

}  // namespace
}  // namespace platix
