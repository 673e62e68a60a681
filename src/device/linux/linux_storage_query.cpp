/*
 * Answers a storage property query on an open block device with a binary adapter or device
 * descriptor. StorageQueryProperty checks the request, finds the whole disk behind the descriptor,
 * and has ReadBusFacts and ClassifyBus settle the bus type first, because reading the identity
 * depends on it. Depending on the property, the Build functions then lay out either the transfer
 * limit or the identity texts as bytes. Reading sysfs is kept apart from classifying and building,
 * which work on their arguments alone.
 */
#include "device/linux/linux_storage_query.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/byte_access.h"
#include "device/linux/linux_control.h"
#include "device/linux/linux_sysfs.h"
#include "device/win32_layouts.h"

namespace platix {

namespace {

namespace query = win32::property_query;
namespace adapter = win32::adapter_descriptor;
namespace descriptor = win32::device_descriptor;

// Stands in when the disk is not found in sysfs or its queue limit cannot be read.
constexpr std::uint32_t kDefaultMaximumTransferLength = 65536;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty pieces are dropped, so "/sys//block/" gives "sys" and "block". The last piece sets
    // start to size + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// A component named `prefix` followed by a digit ("usb2", "ata1", "mmc0:0001").
bool HasNumbered(const std::vector<std::string>& parts, const std::string& prefix) {
    return std::any_of(parts.begin(), parts.end(), [&](const std::string& p) {
        // The size test comes first so that p[prefix.size()] is a real character. The digit keeps
        // "ata_link" from counting as "ata" and a plain "nvme" folder from counting as a
        // controller.
        return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 && IsDigit(p[prefix.size()]);
    });
}

bool HasPrefixed(const std::vector<std::string>& parts, const std::string& prefix) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const std::string& p) { return p.compare(0, prefix.size(), prefix) == 0; });
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The first `limit` bytes, not cutting a UTF-8 character apart, without zero bytes.
std::string Fitted(std::string text, std::size_t limit) {
    // The texts are stored zero-terminated, so an embedded zero would end one early for its
    // reader.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (text.size() <= limit) return text;
    // text[end] is the first byte cut off. If it is a UTF-8 continuation byte, the cut moves back
    // to that character's lead byte: with limit 64 and a two-byte character at 63 and 64, 63 bytes
    // remain.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string Trimmed(std::string text) {
    // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative
    // and be trimmed as blanks.
    auto weak = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && weak(text.back())) text.pop_back();
    std::size_t begin = 0;
    while (begin < text.size() && weak(text[begin])) ++begin;
    return text.substr(begin);
}

// Returns the first attribute that still has text after trimming, so the order of the paths is
// their priority. An unreadable file and a blank one are both passed over.
std::string FirstAttribute(std::initializer_list<std::string> paths) {
    for (const std::string& path : paths) {
        std::string text = Trimmed(ReadAttribute(path));
        if (!text.empty()) return text;
    }
    return {};
}

// The serial of the USB device a disk hangs on.
std::string UsbSerial(const std::string& devicePath) {
    // Climbs from the disk towards "/sys/devices" and stops at the nearest directory with an
    // idVendor, which is the USB device itself and not a hub above it. A device without a serial
    // gives an empty text, and the caller then tries other sources.
    std::string dir = devicePath;
    while (dir.size() > std::string("/sys/devices").size()) {
        if (!ReadAttribute(dir + "/idVendor").empty()) return Trimmed(ReadAttribute(dir + "/serial"));
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}

std::string SataSpeedOf(const std::string& devicePath) {
    // The link carries the port's number: "ata3" in the path leads to
    // "/sys/class/ata_link/link3/sata_spd". Without such a component the speed stays empty.
    for (const std::string& part : Components(devicePath)) {
        if (part.size() > 3 && StartsWith(part, "ata") && IsDigit(part[3]))
            return ReadAttribute("/sys/class/ata_link/link" + part.substr(3) + "/sata_spd");
    }
    return {};
}

void Put32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) { bytes::Store32(buffer.data() + at, value); }

}  // namespace

// The order of the tests decides the result, since one path can match several. USB and ATA disks
// also sit below SCSI "host" and "target" directories, so plain SCSI comes last. Loop devices live
// under "/sys/devices/virtual/" and must be caught before the general virtual test.
std::uint8_t ClassifyBus(const BusFacts& facts) {
    const std::vector<std::string> parts = Components(facts.DevicePath);
    if (StartsWith(facts.DiskName, "loop")) return kBusFileBackedVirtual;
    if (StartsWith(facts.DiskName, "nvme") || HasNumbered(parts, "nvme")) return kBusNvme;
    if (HasNumbered(parts, "usb")) return kBusUsb;
    if (HasNumbered(parts, "mmc") || StartsWith(facts.DiskName, "mmcblk")) {
        if (facts.MmcType == "SD") return kBusSd;
        if (facts.MmcType == "MMC") return kBusMmc;
        return kBusUnknown;
    }
    if (HasNumbered(parts, "virtio") || HasPrefixed(parts, "vbd-") || StartsWith(facts.DevicePath, "/sys/devices/virtual/"))
        return kBusVirtual;
    // Only the literal "<unknown>" means parallel ATA. An empty speed, as from an unreadable
    // attribute, counts as SATA.
    if (HasNumbered(parts, "ata")) return facts.SataSpeed == "<unknown>" ? kBusAta : kBusSata;
    if (HasPrefixed(parts, "end_device-")) return kBusSas;
    if (HasNumbered(parts, "host") && HasPrefixed(parts, "target")) return kBusScsi;
    return kBusUnknown;
}

std::vector<std::uint8_t> BuildAdapterDescriptor(std::uint8_t busType, std::uint32_t maximumTransferLength) {
    std::vector<std::uint8_t> d(adapter::kSize, 0);
    Put32(d, adapter::kVersion, adapter::kSize);
    Put32(d, adapter::kSizeField, adapter::kSize);
    Put32(d, adapter::kMaximumTransferLength, maximumTransferLength);
    // A buffer that starts inside a page touches one page more than its length suggests: 65536
    // bytes are 16 pages of 4096, so 17 are reported.
    Put32(d, adapter::kMaximumPhysicalPages, maximumTransferLength / 4096 + 1);
    Put32(d, adapter::kAlignmentMask, 1);
    d[adapter::kBusType] = busType;
    return d;
}

std::string SwapSerialForDescriptor(std::string serial) {
    // Padding gives the last character a partner: "ABC" becomes "ABC " and then "BA C".
    if (serial.size() % 2) serial += ' ';
    for (std::size_t i = 0; i + 1 < serial.size(); i += 2) std::swap(serial[i], serial[i + 1]);
    return serial;
}

// Starts with a zeroed header and appends each text with a terminating zero, recording its
// position in the header. The header is returned whole even when `room` is smaller, so the caller
// has to limit its copy.
std::vector<std::uint8_t> BuildDeviceDescriptor(const DeviceIdentity& identity, std::uint8_t busType, std::size_t room) {
    std::vector<std::uint8_t> d(descriptor::kHeaderSize, 0);
    d[descriptor::kRemovableMedia] = identity.Removable ? 1 : 0;
    Put32(d, descriptor::kBusType, busType);
    const struct {
        std::size_t field;
        std::string text;
    } texts[] = {
        {descriptor::kVendorIdOffset, Fitted(identity.Vendor, 64)},
        {descriptor::kProductIdOffset, Fitted(identity.Product, 200)},
        {descriptor::kProductRevisionOffset, Fitted(identity.Revision, 32)},
        {descriptor::kSerialNumberOffset, SwapSerialForDescriptor(Fitted(identity.Serial, 128))},
    };
    for (const auto& t : texts) {
        // A text that is empty or does not fit leaves its offset at 0, which marks it as absent.
        // Later, shorter texts may still fit.
        if (t.text.empty() || d.size() + t.text.size() + 1 > room) continue;
        // The offset must be taken before the insert, while d.size() is still where the text will
        // begin.
        Put32(d, t.field, static_cast<std::uint32_t>(d.size()));
        d.insert(d.end(), t.text.begin(), t.text.end());
        d.push_back(0);
    }
    Put32(d, descriptor::kVersion, descriptor::kHeaderSize);
    // Written last, because the size includes the texts that were actually appended.
    Put32(d, descriptor::kSizeField, static_cast<std::uint32_t>(d.size()));
    return d;
}

std::string SerialFromVpdPage80(const std::string& page) {
    // The page has a four-byte header: byte 1 is the page code, bytes 2 and 3 the big-endian
    // length of what follows.
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return {};
    const std::size_t length = static_cast<unsigned char>(page[2]) << 8 | static_cast<unsigned char>(page[3]);
    // Bytes 0x01 0x02 give a length of 258. substr stops at the end of the data, so a length
    // beyond what was read is harmless.
    std::string serial = page.substr(4, length);
    serial = serial.substr(0, serial.find('\0'));
    return Trimmed(serial);
}

BusFacts ReadBusFacts(const std::string& diskName, const std::string& diskDir) {
    BusFacts facts;
    facts.DiskName = diskName;
    facts.DevicePath = diskDir;
    facts.MmcType = ReadAttribute(diskDir + "/device/type");
    facts.SataSpeed = SataSpeedOf(diskDir);
    return facts;
}

DeviceIdentity ReadDeviceIdentity(const std::string& diskDir, std::uint8_t busType) {
    DeviceIdentity id;
    const std::string device = diskDir + "/device";
    id.Vendor = FirstAttribute({device + "/vendor"});
    if (StartsWith(id.Vendor, "0x")) id.Vendor.clear();  // a bus's numeric vendor id, not a name
    id.Product = FirstAttribute({device + "/model", device + "/name"});
    id.Revision = FirstAttribute({device + "/rev", device + "/firmware_rev", device + "/fwrev"});
    if (busType == kBusFileBackedVirtual) {
        const std::string backing = ReadAttribute(diskDir + "/loop/backing_file");
        // Keeps the file name only. Without a slash, rfind gives npos, and adding 1 wraps to 0,
        // which keeps the whole text.
        id.Product = backing.substr(backing.rfind('/') + 1);
    }
    // The USB device's own serial has priority; the disk's attributes and then the VPD page are
    // tried only while the serial is still empty.
    if (busType == kBusUsb) id.Serial = UsbSerial(diskDir);
    if (id.Serial.empty()) id.Serial = FirstAttribute({diskDir + "/serial", device + "/serial"});
    // Read as raw bytes, since ReadAttribute would strip trailing bytes that may belong to the
    // binary page.
    if (id.Serial.empty()) id.Serial = SerialFromVpdPage80(ReadAttributeBytes(device + "/vpd_pg80", 512));
    id.Removable = ReadAttribute(diskDir + "/removable") == "1";
    return id;
}

std::uint32_t ReadMaximumTransferLength(const std::string& diskDir) {
    const std::string kb = ReadAttribute(diskDir + "/queue/max_hw_sectors_kb");
    if (kb.empty()) return kDefaultMaximumTransferLength;
    const unsigned long long bytes = std::strtoull(kb.c_str(), nullptr, 10) * 1024ULL;
    // Clamped to fit 32 bits: 1280 KB gives 1310720, while 4194304 KB would be 2^32 and becomes
    // 0xFFFFFFFF.
    return static_cast<std::uint32_t>(std::min<unsigned long long>(bytes, 0xFFFFFFFFULL));
}

int StorageQueryProperty(ControlCall& call) {
    if (call.in == nullptr || call.inSize < query::kMinimumSize) return EINVAL;
    const auto* in = static_cast<const std::uint8_t*>(call.in);
    const std::uint32_t propertyId = bytes::Load32(in + query::kPropertyId);
    const std::uint32_t queryType = bytes::Load32(in + query::kQueryType);
    if (queryType != query::kPropertyStandardQuery) return EINVAL;  // only the standard query
    if (propertyId != query::kStorageDeviceProperty && propertyId != query::kStorageAdapterProperty) return EOPNOTSUPP;

    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    // A disk sysfs tells nothing about is described with empty texts, never refused:
    // identification treats a refused device description as fatal.
    const BlockOwner owner = OwnerOfBlockDevice(device);
    const std::uint8_t bus = owner.Found ? ClassifyBus(ReadBusFacts(owner.DiskName, owner.DiskDir)) : kBusUnknown;
    const std::vector<std::uint8_t> answer =
        propertyId == query::kStorageAdapterProperty
            ? BuildAdapterDescriptor(bus, owner.Found ? ReadMaximumTransferLength(owner.DiskDir)
                                                      : kDefaultMaximumTransferLength)
            : BuildDeviceDescriptor(owner.Found ? ReadDeviceIdentity(owner.DiskDir, bus) : DeviceIdentity{}, bus,
                                    call.outSize);
    if (call.out == nullptr) return EINVAL;
    // A short output buffer gets the beginning of the descriptor and the call still succeeds;
    // `returned` tells how much was copied.
    const std::size_t n = std::min<std::size_t>(call.outSize, answer.size());
    std::memcpy(call.out, answer.data(), n);
    call.returned = static_cast<std::uint32_t>(n);
    return 0;
}

}  // namespace platix
