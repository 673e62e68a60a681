// How the Linux backend describes a disk: its bus from where it hangs in sysfs, and
// descriptors that identification reads back as the disk's own texts.
#include <gtest/gtest.h>

#include <string>

#include "device/identify.h"
#include "device/linux/linux_storage_query.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::ControlAnswer;
using testing::TestApp;

// The place in sysfs counts for more than the device name: sda gives 11 or 3 below an ata port but
// 14 below virtio, and sdb below usb gives 7. Below ata the link speed text decides, as
// "<unknown>" gives 3 while a speed or an empty text gives 11. For the mmcblk disks the card type
// separates 12 from 13.
TEST(ClassifyBus, FromWhereTheDiskHangs) {
    const struct {
        BusFacts facts;
        std::uint8_t bus;
    } cases[] = {
        {{"sda", "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "", "6.0 Gbps"}, 11},
        {{"sda", "/sys/devices/pci0000:00/0000:00:1f.1/ata3/host2/target2:0:0/2:0:0:0/block/sda", "", "<unknown>"}, 3},
        {{"sda", "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "", ""}, 11},
        {{"sdb", "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdb", "", ""}, 7},
        {{"nvme0n1", "/sys/devices/pci0000:00/0000:00:06.0/0000:01:00.0/nvme/nvme0/nvme0n1", "", ""}, 17},
        {{"mmcblk0", "/sys/devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "SD", ""}, 12},
        {{"mmcblk1", "/sys/devices/platform/emmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1", "MMC", ""}, 13},
        {{"vda", "/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "", ""}, 14},
        {{"sda", "/sys/devices/pci0000:00/0000:00:03.0/virtio0/host0/target0:0:0/0:0:0:0/block/sda", "", ""}, 14},
        {{"dm-0", "/sys/devices/virtual/block/dm-0", "", ""}, 14},
        {{"xvda", "/sys/devices/vbd-51712/block/xvda", "", ""}, 14},
        {{"loop3", "/sys/devices/virtual/block/loop3", "", ""}, 15},
        {{"sdc", "/sys/devices/pci0000:00/0000:00:10.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0/block/sdc", "", ""},
         10},
        {{"sdd", "/sys/devices/pci0000:00/0000:00:10.0/host1/target1:0:0/1:0:0:0/block/sdd", "", ""}, 1},
        {{"pmem0", "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0012:00/ndbus0/region0/namespace0.0/block/pmem0", "", ""}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyBus(c.facts), c.bus) << c.facts.DevicePath;
}

TEST(SerialFromVpdPage80, ReadsTheLengthAndTrims) {
    // The header is four bytes: the page code is the second, and the last two hold the length,
    // high byte first. 0x0014 is 20, which covers six blanks and the 14 characters of the serial,
    // so "garbage" lies outside. The explicit count of 4 is needed because the literal begins with
    // a zero byte.
    const std::string page = std::string("\x00\x80\x00\x14", 4) + "      S3Z9NB0K123456" + "garbage";
    EXPECT_EQ(SerialFromVpdPage80(page), "S3Z9NB0K123456");
    // A page with another code gives nothing, even though its length matches its two bytes of
    // text.
    EXPECT_EQ(SerialFromVpdPage80(std::string("\x00\x83\x00\x02zz", 6)), "");
    EXPECT_EQ(SerialFromVpdPage80(""), "");
}

// What the backend puts into the descriptors is what the user sees after
// identification, the serial included, whatever its length.
TEST(BuildDeviceDescriptor, IdentificationReadsBackTheDisksOwnTexts) {
    // The model joins the first two texts with a blank, which stays in front when the first is
    // empty. If both are empty, a general name takes its place. An empty firmware text reads back
    // as "0000" and an empty serial as "000000".
    const struct {
        DeviceIdentity identity;
        std::string model, fw, sn;
    } cases[] = {
        {{"ATA", "Samsung SSD 870 EVO 1TB", "SVT02B6Q", "S626NF0R123456X", false}, "ATA Samsung SSD 870 EVO 1TB",
         "SVT02B6Q", "S626NF0R123456X"},
        {{"", "WD Blue SN570 1TB", "234110WD", "22031E801234", false}, " WD Blue SN570 1TB", "234110WD", "22031E801234"},
        {{"", "disk.img", "", "", false}, " disk.img", "0000", "000000"},
        {{"", "磁盘 备份.img", "", "", false}, " 磁盘 备份.img", "0000", "000000"},
        {{"Generic", "Flash Disk", "8.07", "ABC", true}, "Generic Flash Disk", "8.07", "ABC"},
        {{"", "", "", "7", false}, "存储设备", "0000", "7"},
    };
    for (const auto& c : cases) {
        TestApp t;
        testing::MemoryObject& disk = t.backend.AddDisk(0, 1 << 20);
        // Both answers belong to the same control code; the last argument, 1 for the adapter and 0
        // for the device, keeps them apart.
        disk.Answer(kIoctlStorageQueryProperty, ControlAnswer{true, BuildAdapterDescriptor(kBusNvme, 131072)}, 1);
        disk.Answer(kIoctlStorageQueryProperty, ControlAnswer{true, BuildDeviceDescriptor(c.identity, kBusNvme)}, 0);
        const Handle h = OpenDevice("\\\\.\\PhysicalDrive0", kGenericRead, kShareRead | kShareWrite, kOpenExisting, 0);
        TIdentifyDeviceData data;
        std::uint32_t errorCode = 0;
        ASSERT_EQ(IdentifyDevice(h, data, errorCode), 0);
        EXPECT_EQ(data.Model, c.model);
        EXPECT_EQ(data.FW, c.fw);
        // Serials of odd length, such as "ABC" or "7", must come back without the blank that pads
        // them in the descriptor.
        EXPECT_EQ(data.SN, c.sn);
        EXPECT_EQ(data.RemovableMedia, c.identity.Removable);
        EXPECT_EQ(data.BusType, kBusNvme);
        // The adapter's 131072 bytes would be 256 sectors of 512, but the expected figure is the
        // lower 250.
        EXPECT_EQ(data.MaximumSectorsTransfer, 250);
        CloseDevice(h);
    }
}

TEST(BuildDeviceDescriptor, LongTextsFitTheBufferWithoutBreakingCharacters) {
    DeviceIdentity identity;
    identity.Product = std::string(199, 'x') + "磁盘";  // the cut falls inside the last character
    identity.Serial = std::string(300, 'S');
    const std::vector<std::uint8_t> d = BuildDeviceDescriptor(identity, kBusFileBackedVirtual);
    EXPECT_LE(d.size(), 512u);
    // The offset of the product text is stored low byte first from byte 16. Two of its bytes are
    // enough, as the whole descriptor has at most 512.
    const std::uint32_t productOffset = d[16] | d[17] << 8;
    // This constructor reads up to a zero byte, so the shortened text must still be terminated.
    const std::string product(reinterpret_cast<const char*>(d.data() + productOffset));
    // 磁 takes three bytes after the 199 letters, so a cut after 200 or 201 bytes would split it.
    // The whole character is dropped instead.
    EXPECT_EQ(product, std::string(199, 'x'));
    EXPECT_EQ(d[28], kBusFileBackedVirtual);
}

TEST(SwapSerialForDescriptor, PadsOddSerialsWithABlank) {
    EXPECT_EQ(SwapSerialForDescriptor("ABCD"), "BADC");
    // "ABC" first becomes "ABC " and then has each pair swapped, giving "BA" and " C". The blank
    // therefore ends up before the last letter and not at the end.
    EXPECT_EQ(SwapSerialForDescriptor("ABC"), "BA C");
    EXPECT_EQ(SwapSerialForDescriptor(""), "");
}

}  // namespace
}  // namespace platix
