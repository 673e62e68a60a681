/*
 * Checks how a disk's descriptors, geometry and length become a TIdentifyDeviceData. Most tests
 * put a disk with chosen control answers into the in-memory backend of a fresh TestApp, read it
 * through Identify and compare the fields. The text helpers DescriptorText, SwapSerialPairs and
 * DecodeHexadecimalSerial are also tested directly, because together they shape the serial number:
 * cut out of the descriptor, swapped pair by pair, then decoded if it is 40 characters of
 * hexadecimal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/device_events.h"
#include "device/identify.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix {
namespace {

using namespace std::string_literals;
using testing::AddIdentifiedDisk;
using testing::AdapterDescriptor;
using testing::ControlAnswer;
using testing::DeviceDescriptor;
using testing::DeviceTexts;
using testing::MemoryObject;
using testing::SwappedSerial;
using testing::TestApp;

// Names disk 0, the number under which the tests add their disk.
const std::string kDisk = "\\\\.\\PhysicalDrive0";

// What one IdentifyDevice call returned, filled in and reported as its error.
struct Identified {
    std::int64_t result;
    TIdentifyDeviceData data;
    std::uint32_t errorCode;
};

// Opens disk 0, identifies it and closes it again, so the disk must have been added to the backend
// of t first. The handle count afterwards shows that IdentifyDevice leaves no handle of its own
// open.
Identified Identify(TestApp& t) {
    const Handle h = OpenDevice(kDisk, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    EXPECT_NE(h, kInvalidHandle);
    Identified out{0, {}, 0};
    // A marker: if it is still there afterwards, the call failed without writing the model.
    out.data.Model = "untouched";
    out.result = IdentifyDevice(h, out.data, out.errorCode);
    CloseDevice(h);
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    return out;
}

TEST(IdentifyDevice, TextsFromTheDeviceDescriptor) {
    // Vendor and product are trimmed separately and then joined with a blank, so an empty vendor
    // gives " X". Only when both are empty does the default name apply. Byte C9 is not valid UTF-8
    // here, so it is read as character U+00C9 and becomes C3 89. In the last case the vendor
    // occupies bytes 40 to 44 up to Size, which leaves "VENDO", and the empty product adds just
    // the blank.
    const struct {
        const char* name;
        DeviceTexts texts;
        std::string model, fw, sn;
    } cases[] = {
        {"trimmed vendor and product", {"ATA     ", " X ", " 1.0\t", SwappedSerial("  S3Z9NB0K  ")}, "ATA X", "1.0",
         "S3Z9NB0K"},
        {"empty vendor keeps the blank", {"", "X", "R", SwappedSerial("1")}, " X", "R", "1"},
        {"no vendor offset", {std::nullopt, "X", "R", SwappedSerial("1")}, " X", "R", "1"},
        {"everything blank", {"  ", "\x01", " ", "   "}, "存储设备", "0000", "000000"},
        {"no texts at all", {}, "存储设备", "0000", "000000"},
        {"serial pairs come swapped", {"V", "P", "R", "BADC"}, "V P", "R", "ABCD"},
        // The odd last byte pairs with a zero byte, which stays inside the text.
        {"odd serial", {"V", "P", "R", "ABC"}, "V P", "R", "BA\0C"s},
        {"bytes above 127 are characters of the same code", {"\xC9ric", "Disk\xAE", "R", "AB"}, "\xC3\x89ric Disk\xC2\xAE",
         "R", "BA"},
        {"UTF-8 texts stay as they are", {"", "磁盘.img", "R", "AB"}, " 磁盘.img", "R", "BA"},
        // The byte at index Size is the last one read; texts beyond it are empty.
        {"size cuts the texts", {"VENDOR", "PRODUCT", "REV", "AB", false, 44}, "VENDO ", "0000", "000000"},
    };
    for (const auto& c : cases) {
        TestApp t;
        AddIdentifiedDisk(t.backend, 0, 1 << 20, 512, 7, c.texts);
        const Identified id = Identify(t);
        ASSERT_EQ(id.result, 0) << c.name;
        EXPECT_EQ(id.data.Model, c.model) << c.name;
        EXPECT_EQ(id.data.FW, c.fw) << c.name;
        EXPECT_EQ(id.data.SN, c.sn) << c.name;
    }
}

TEST(DecodeHexadecimalSerial, DecodesFortyHexDigitsOnly) {
    const std::string zeros32(32, '0');
    // Two digits make one code, and the characters are then swapped in pairs: 42 41 44 43 reads
    // "BADC" and gives "ABCD"; the zero codes vanish. For 14 24 34 44 the first reading has
    // unprintable codes, so the digits turn to 41 42 43 44, "ABCD", which swaps to "BADC". A
    // serial with characters that are not digits, or of another length than 40, comes back
    // unchanged.
    const struct {
        std::string serial, decoded;
    } cases[] = {
        {"42414443" + zeros32, "ABCD"},
        // "_" and blanks count as the digit 2, letters in any case.
        {"4_414 41" + zeros32, "ABAB"},
        {"4a4b" + zeros32 + "0000", "KJ"},
        // The first reading gives characters other than letters and digits: the
        // digits of every code are swapped too.
        {"14243444" + zeros32, "BADC"},
        {"WD-WCC4N0123456789012345678901234567890A", "WD-WCC4N0123456789012345678901234567890A"},
        {"4241444" + zeros32, "4241444" + zeros32},      // 39 characters
        {"424144430" + zeros32, "424144430" + zeros32},  // 41 characters
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHexadecimalSerial(c.serial), c.decoded) << c.serial;
}

// SwappedSerial stores the text the way a drive does, so the swap in IdentifyDevice restores it
// before the length is judged. 8 + 32 characters are decoded; 39 and 41 are kept as they are.
TEST(IdentifyDevice, HexadecimalSerialOnlyForFortyCharacters) {
    const std::string zeros32(32, '0');
    const struct {
        std::string serial, sn;
    } cases[] = {
        {"42414443" + zeros32, "ABCD"},
        {"4241444" + zeros32, "4241444" + zeros32},
        {"424144430" + zeros32, "424144430" + zeros32},
    };
    for (const auto& c : cases) {
        TestApp t;
        AddIdentifiedDisk(t.backend, 0, 1 << 20, 512, 11, {"A", "B", "C", SwappedSerial(c.serial)});
        EXPECT_EQ(Identify(t).data.SN, c.sn) << c.serial;
    }
}

TEST(DescriptorText, StopsAtZeroSizeOrBufferEnd) {
    std::uint8_t buffer[512] = {};
    // Letters repeat every 26 bytes, so an expected text follows from its offset: 100 % 26 is 22,
    // "w".
    for (int i = 0; i < 512; ++i) buffer[i] = 'a' + i % 26;
    buffer[30] = 0;
    // Offset 0 means that the device gives no such text, even though the buffer has a letter
    // there.
    EXPECT_EQ(DescriptorText(buffer, 512, 100, 0), "");
    EXPECT_EQ(DescriptorText(buffer, 512, 100, 101), "");
    EXPECT_EQ(DescriptorText(buffer, 512, 100, 100), "w");  // the byte at index Size is read
    // Reads offsets 27 to 29 and stops at the zero placed at 30.
    EXPECT_EQ(DescriptorText(buffer, 512, 100, 27), "bcd");
    // Size 600 exceeds the buffer, so the buffer's end is the limit: bytes 508 to 511.
    EXPECT_EQ(DescriptorText(buffer, 512, 600, 508), "opqr");
    EXPECT_EQ(DescriptorText(buffer, 512, 600, 512), "");
}

TEST(SwapSerialPairs, SwapsEveryPair) {
    EXPECT_EQ(SwapSerialPairs("ABCD"), "BADC");
    // The zero that fills the last pair lands before the "C"; the s suffix keeps the literal from
    // ending there.
    EXPECT_EQ(SwapSerialPairs("ABC"), "BA\0C"s);
    // Swapping gives "A ", and the trailing blank is trimmed only after that.
    EXPECT_EQ(SwapSerialPairs(" A"), "A");
    EXPECT_EQ(SwapSerialPairs(""), "");
}

// The first three fields are what the disk reports, the last three what IdentifyDevice should make
// of it.
struct Geometry {
    std::int64_t sectorSize;
    std::int64_t length;
    std::uint32_t maximumTransfer;
    std::int64_t lba, sectorSizeOut, sectors;
};

TEST(IdentifyDevice, SizesAndTransferLimit) {
    // LBA is the length divided by the sector size: 4000787030016 / 4096 = 976754646. The transfer
    // limit is the adapter's byte limit divided by the sector size, capped at 250: 131072 / 4096 =
    // 32, but 131072 / 512 = 256 becomes 250. A sector size of 256 is treated like 0: no sectors,
    // and 65536 / 512 = 128.
    const Geometry cases[] = {
        {512, 1000204886016, 131072, 1953525168, 512, 250},
        {512, 1000204886016, 65536, 1953525168, 512, 128},
        // 2 MiB transfers would be 4,096 sectors: the limit is 250.
        {512, 1000204886016, 2097152, 1953525168, 512, 250},
        {4096, 4000787030016, 131072, 976754646, 4096, 32},
        {4096, 4000787030016, 4194304, 976754646, 4096, 250},
        // No sector size: no sectors at all, and 512 bytes assumed.
        {0, 1000204886016, 131072, 0, 512, 250},
        {256, 1 << 20, 65536, 0, 512, 128},
    };
    for (const auto& c : cases) {
        TestApp t;
        MemoryObject& disk = AddIdentifiedDisk(t.backend, 0, c.length, c.sectorSize);
        // One control code serves both descriptors, and the last argument tells them apart: 1 is
        // the adapter's, 0 the device's.
        disk.Answer(kIoctlStorageQueryProperty, ControlAnswer{true, AdapterDescriptor(10, c.maximumTransfer)}, 1);
        const Identified id = Identify(t);
        ASSERT_EQ(id.result, 0);
        EXPECT_EQ(id.data.LBA, c.lba) << c.sectorSize << " " << c.length;
        EXPECT_EQ(id.data.SectorSize, c.sectorSizeOut);
        EXPECT_EQ(id.data.MaximumSectorsTransfer, c.sectors) << c.maximumTransfer;
        EXPECT_EQ(id.data.BusType, 10);
    }
}

// An error code makes the whole identification fail with -1 and leaves the data as the caller
// passed it. Without a code the zeros count: a zero length or a zero sector size both give LBA 0
// with 512-byte sectors.
TEST(IdentifyDevice, GeometryOrLengthFailures) {
    const struct {
        std::uint32_t code;
        std::uint32_t error;
        std::int64_t result;
        std::int64_t lba;
    } cases[] = {
        {kIoctlDiskGetDriveGeometry, kErrorIoDevice, -1, 0},
        {kIoctlDiskGetLengthInfo, kErrorInvalidFunction, -1, 0},
        // A failure without an error code reads as an answer of zeros.
        {kIoctlDiskGetDriveGeometry, kErrorSuccess, 0, 0},
        {kIoctlDiskGetLengthInfo, kErrorSuccess, 0, 0},
    };
    for (const auto& c : cases) {
        TestApp t;
        AddIdentifiedDisk(t.backend, 0, 1 << 20).Answer(c.code, ControlAnswer{false, {}, c.error});
        const Identified id = Identify(t);
        EXPECT_EQ(id.result, c.result) << c.code << " " << c.error;
        if (c.result == 0) {
            EXPECT_EQ(id.data.LBA, c.lba);
            EXPECT_EQ(id.data.SectorSize, 512);
        } else {
            EXPECT_EQ(id.data.Model, "untouched");
        }
    }
}

// Unlike geometry and length, the adapter descriptor may fail even with an error code. The bus
// type is then 201 and the limit 65536 bytes, which is 128 sectors of 512 or 16 of 4096, and
// nothing is added to t.lines.
TEST(IdentifyDevice, AdapterFailureGivesDefaults) {
    for (std::int64_t sectorSize : {512, 4096}) {
        TestApp t;
        AddIdentifiedDisk(t.backend, 0, 1 << 24, sectorSize)
            .Answer(kIoctlStorageQueryProperty, ControlAnswer{false, {}, kErrorInvalidFunction}, 1);
        const Identified id = Identify(t);
        ASSERT_EQ(id.result, 0);
        EXPECT_EQ(id.data.BusType, 201);
        EXPECT_EQ(id.data.MaximumSectorsTransfer, 65536 / sectorSize);
        EXPECT_TRUE(t.lines.empty());
    }
}

TEST(IdentifyDevice, DeviceDescriptorFailure) {
    {
        TestApp t;
        // Failure without an error code is read as a descriptor without texts, so the defaults
        // fill in and the medium counts as fixed.
        AddIdentifiedDisk(t.backend, 0, 1 << 20)
            .Answer(kIoctlStorageQueryProperty, ControlAnswer{false, {}, kErrorSuccess}, 0);
        const Identified id = Identify(t);
        ASSERT_EQ(id.result, 0);
        EXPECT_EQ(id.data.Model, "存储设备");
        EXPECT_EQ(id.data.FW, "0000");
        EXPECT_EQ(id.data.SN, "000000");
        EXPECT_FALSE(id.data.RemovableMedia);
    }
    {
        TestApp t;
        // The system text for the code, which the fatal message appends to its own prefix.
        t.backend.messages[kErrorAccessDenied] = "拒绝访问。";
        AddIdentifiedDisk(t.backend, 0, 1 << 20)
            .Answer(kIoctlStorageQueryProperty, ControlAnswer{false, {}, kErrorAccessDenied}, 0);
        // Fatal: the caller ends the program with the system's message for the code.
        const Identified id = Identify(t);
        EXPECT_EQ(id.result, kIdentifyDescriptorUnreadable);
        EXPECT_EQ(id.errorCode, kErrorAccessDenied);
        EXPECT_EQ(id.data.Model, "untouched");
        const FatalMessage fatal = DescriptorFailureMessage(id.errorCode);
        EXPECT_EQ(fatal.Text, "访问设备时出错: 拒绝访问。");
        EXPECT_EQ(fatal.Caption, "错误");
    }
}

TEST(IdentifyDevice, RemovableAndIdeSlave) {
    // Both buffers are shared by the cases; each case overwrites the one byte it needs and the
    // rest stays zero.
    std::vector<std::uint8_t> smart(28, 0);
    std::vector<std::uint8_t> inquiry(64, 0);
    // In the SMART map the odd-numbered bits mark a slave: 0x02 and 0x80 have one set, while 0x55
    // has only even ones and gives 0. The inquiry counts only where SMART fails, and if both fail
    // the answer is 0.
    const struct {
        std::uint8_t bus;
        int smartMap;    // -1: SMART version fails
        int inquiryBit;  // -1: inquiry fails
        std::uint8_t slave;
    } cases[] = {
        {11, 0x02, -1, 1}, {11, 0x80, -1, 1}, {3, 0x55, 1, 0},  // SMART answers: the inquiry is not asked
        {3, -1, 1, 1},     {11, -1, 0, 0},    {11, -1, -1, 0},
        {7, 0xFF, 1, 0},  // other buses are never asked
    };
    for (const auto& c : cases) {
        TestApp t;
        MemoryObject& disk =
            AddIdentifiedDisk(t.backend, 0, 1 << 20, 512, c.bus, {"V", "P", "R", std::string("12"), true});
        if (c.smartMap >= 0) {
            smart[3] = static_cast<std::uint8_t>(c.smartMap);
            disk.Answer(kSmartGetVersion, ControlAnswer{true, smart});
        }
        if (c.inquiryBit >= 0) {
            // The high bits are set as noise: 0xF1 must give 1 and 0xF0 must give 0, so only the
            // lowest bit may decide.
            inquiry[13] = static_cast<std::uint8_t>(0xF0 | c.inquiryBit);
            disk.Answer(kIoctlScsiGetInquiryData, ControlAnswer{true, inquiry});
        }
        const Identified id = Identify(t);
        ASSERT_EQ(id.result, 0);
        EXPECT_EQ(id.data.IsIDESlave, c.slave) << int(c.bus) << " " << c.smartMap << " " << c.inquiryBit;
        EXPECT_TRUE(id.data.RemovableMedia);
    }
}

}  // namespace
}  // namespace platix
