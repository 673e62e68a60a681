/*
 * Queries an open storage device for geometry, length, adapter and device descriptors and
 * condenses the answers into one TIdentifyDeviceData. IdentifyDevice drives the sequence with a
 * single work buffer, so each answer must be read out before the next query overwrites it. Vendor,
 * product and revision are cut out by DescriptorText, trimmed and converted to UTF-8; the serial
 * number also passes through SwapSerialPairs and then DecodeHexadecimalSerial. The caller's record
 * is written only on the path that returns 0.
 */
#include "device/identify.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_access.h"
#include "base/text_trim.h"
#include "device/win32_layouts.h"

namespace platix {

namespace {

constexpr std::uint32_t kWorkBufferSize = 512;
constexpr std::int64_t kBusTypeAdapterUnknown = 201;
constexpr std::uint32_t kDefaultMaximumTransferLength = 65536;
constexpr std::int64_t kMaximumSectorsTransferCap = 250;

// One storage property query (standard query type) into the work buffer.
bool QueryProperty(Handle handle, std::uint32_t propertyId, std::array<std::uint8_t, kWorkBufferSize>& buffer) {
    std::uint8_t query[win32::property_query::kSize] = {};  // standard query, no additional parameters
    bytes::Store32(query + win32::property_query::kPropertyId, propertyId);
    std::uint32_t returned = 0;
    // Clears the previous answer, so fields beyond a short reply read as zero instead of as
    // leftovers.
    buffer.fill(0);
    return ControlDevice(handle, kIoctlStorageQueryProperty, query, sizeof query, buffer.data(), kWorkBufferSize,
                         returned);
}

// Accepts upper case only; DecodeHexadecimalSerial raises the letters first. HexValue relies on
// this test having passed.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

char HexChar(char high, char low) { return static_cast<char>(HexValue(high) * 16 + HexValue(low)); }

// A zero byte counts as plain, so codes of 00 do not by themselves trigger the digit-swapped
// reading.
bool IsPlainSerialChar(char c) {
    return c == '\0' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t min;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // rejected before it is read.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past the Unicode range. The bytes C0 80,
        // for example, decode to 0, which is below the two-byte minimum 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

// Offset 0 means the device supplied no such text. The size comes from the device itself, so the
// loop is also bounded by the real buffer: a claimed size beyond it cannot lead the read outside.
std::string DescriptorText(const std::uint8_t* buffer, std::size_t bufferSize, std::uint32_t size,
                           std::uint32_t offset) {
    std::string text;
    if (offset == 0 || offset > size) return text;
    for (std::size_t i = offset; i < bufferSize && buffer[i] != 0; ++i) {
        text += static_cast<char>(buffer[i]);
        if (i == size) break;
    }
    return text;
}

// Exchanges the two characters of each pair, so "1234" becomes "2143". The input is cut or
// zero-padded to the buffer size first, and the padding takes part in the swap before the final
// trim.
std::string SwapSerialPairs(const std::string& raw) {
    std::array<std::uint8_t, kWorkBufferSize> bytes{};
    std::memcpy(bytes.data(), raw.data(), std::min<std::size_t>(raw.size(), bytes.size()));
    std::string serial;
    serial.reserve(bytes.size());
    for (std::size_t m = 0; m < bytes.size() / 2; ++m) {
        serial += static_cast<char>(bytes[2 * m + 1]);
        serial += static_cast<char>(bytes[2 * m]);
    }
    return TrimControl(serial);
}

// Forty hexadecimal digits stand for twenty characters. Any other length, or a character that is
// no digit after the replacements below, returns the input unchanged. The group "3157" gives 0x57,
// 0x31, that is "W1".
std::string DecodeHexadecimalSerial(const std::string& serial) {
    if (serial.size() != 40) return serial;
    std::string u = serial;
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '_' || c == ' ') c = '2';
    }
    for (char c : u)
        if (!IsHexDigit(c)) return serial;

    // Each group of four digits holds two characters; the second one comes first.
    std::string decoded;
    bool plain = true;
    for (std::size_t g = 0; g < 10; ++g) {
        const char* d = u.data() + 4 * g;
        decoded += HexChar(d[2], d[3]);
        decoded += HexChar(d[0], d[1]);
    }
    // One character that is not plain switches the whole serial to the other reading. The group
    // "1375" first gives 0x75 and 0x13; since 0x13 is not plain, the swapped digits give 0x57 and
    // 0x31, again "W1".
    for (char c : decoded) plain = plain && IsPlainSerialChar(c);
    if (!plain) {
        // Some devices also swap the two digits of every code.
        decoded.clear();
        for (std::size_t g = 0; g < 10; ++g) {
            const char* d = u.data() + 4 * g;
            decoded += HexChar(d[3], d[2]);
            decoded += HexChar(d[1], d[0]);
        }
    }
    return TrimControl(decoded);
}

// Valid UTF-8 passes unchanged; otherwise each byte is taken as a Latin-1 character, so 0xE9
// becomes C3 A9.
std::string DeviceBytesToText(const std::string& bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    std::string text;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            text += ch;
        } else {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// The inquiry data is asked for only if the SMART version query fails. When both fail the answer
// is false, the same as for a device that is not a slave.
bool QueryIdeSlave(Handle handle) {
    std::uint8_t version[win32::smart_version::kBufferSize] = {};
    std::uint32_t returned = 0;
    if (ControlDevice(handle, kSmartGetVersion, nullptr, 0, version, sizeof version, returned))
        return (version[win32::smart_version::kIdeDeviceMap] & win32::smart_version::kSlaveBits) != 0;
    std::array<std::uint8_t, kWorkBufferSize> inquiry{};
    if (ControlDevice(handle, kIoctlScsiGetInquiryData, nullptr, 0, inquiry.data(), kWorkBufferSize, returned))
        return (inquiry[win32::scsi_inquiry::kSlaveByte] & win32::scsi_inquiry::kSlaveBit) != 0;
    return false;
}

// Returns 0 or one of the kIdentify codes. Only an unreadable device descriptor sets errorCode;
// the other outcomes leave it as the caller had it.
std::int64_t IdentifyDevice(Handle handle, TIdentifyDeviceData& record, std::uint32_t& errorCode) {
    TIdentifyDeviceData local;
    std::array<std::uint8_t, kWorkBufferSize> work{};
    std::uint32_t returned = 0;

    // A failed query with no error code counts as an answer of zeros.
    if (!ControlDevice(handle, kIoctlDiskGetDriveGeometry, nullptr, 0, work.data(), kWorkBufferSize, returned) &&
        LastError() != kErrorSuccess)
        return kIdentifyFailed;
    const std::uint32_t bytesPerSector = bytes::Load32(work.data() + win32::geometry::kBytesPerSector);

    work.fill(0);
    if (!ControlDevice(handle, kIoctlDiskGetLengthInfo, nullptr, 0, work.data(), kWorkBufferSize, returned) &&
        LastError() != kErrorSuccess)
        return kIdentifyFailed;
    const auto length = static_cast<std::int64_t>(bytes::Load64(work.data() + win32::length_info::kLength));

    // These defaults stand when the adapter query fails, which does not end the identification.
    std::uint32_t maximumTransferLength = kDefaultMaximumTransferLength;
    std::int64_t busType = kBusTypeAdapterUnknown;
    if (QueryProperty(handle, win32::property_query::kStorageAdapterProperty, work)) {
        maximumTransferLength = bytes::Load32(work.data() + win32::adapter_descriptor::kMaximumTransferLength);
        busType = work[win32::adapter_descriptor::kBusType];
    }

    if (!QueryProperty(handle, win32::property_query::kStorageDeviceProperty, work)) {
        // Read straight after the failed query, before another system call can replace the code.
        const std::uint32_t code = LastError();
        if (code != kErrorSuccess) {
            errorCode = code;
            return kIdentifyDescriptorUnreadable;
        }
        // With size and offsets all zero, every text below comes out empty and the fallback texts
        // apply.
        work.fill(0);
    }
    namespace dd = win32::device_descriptor;
    const std::uint32_t size = bytes::Load32(work.data() + dd::kSizeField);
    const bool removable = work[dd::kRemovableMedia] != 0;
    auto text = [&](std::size_t offsetField) {
        return DescriptorText(work.data(), work.size(), size, bytes::Load32(work.data() + offsetField));
    };
    const std::string vendor = TrimControl(text(dd::kVendorIdOffset));
    const std::string product = TrimControl(text(dd::kProductIdOffset));
    const std::string revision = TrimControl(text(dd::kProductRevisionOffset));
    const std::string serial = DecodeHexadecimalSerial(SwapSerialPairs(text(dd::kSerialNumberOffset)));

    local.BusType = busType;
    if (busType == 3 || busType == 11) local.IsIDESlave = QueryIdeSlave(handle) ? 1 : 0;
    local.RemovableMedia = removable;
    // The floor of 512 also keeps the next division from dividing by zero.
    local.SectorSize = bytesPerSector < 512 ? 512 : bytesPerSector;
    // The default 65536 bytes make 128 sectors of 512 or 16 of 4096; 1048576 bytes would make 2048
    // sectors of 512 and are capped at 250.
    local.MaximumSectorsTransfer =
        std::min<std::int64_t>(maximumTransferLength / local.SectorSize, kMaximumSectorsTransferCap);
    // Divides by the size the device reported, not the raised one; a report below 512, including
    // zero, gives an LBA of 0.
    local.LBA = bytesPerSector >= 512 ? length / bytesPerSector : 0;

    local.Model = DeviceBytesToText(vendor) + " " + DeviceBytesToText(product);
    // Model holds at least the joining blank, so it has to be trimmed before the test for
    // emptiness.
    if (TrimControl(local.Model).empty()) local.Model = "存储设备";
    local.FW = revision.empty() ? "0000" : DeviceBytesToText(revision);
    local.SN = TrimControl(serial).empty() ? "000000" : DeviceBytesToText(serial);

    record = local;
    return 0;
}

}  // namespace platix
