// Any byte string as the 4,096-byte header of an ".imgc" file (padded with zeros
// when shorter): the probe that turns it into a drive-table entry, the list row
// that shows the entry's texts and numbers, and the digest area read from it.
// Whatever the header says, the entry must describe a usable size or be refused,
// and nothing may read or write outside its buffers or overflow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/entry_display.h"
#include "image/copy_buffers.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "support/memory_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(platix::kImageHeaderSize)) return 0;
    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    std::vector<std::uint8_t> file(data, data + size);
    file.resize(platix::kImageHeaderSize, 0);
    backend.AddFile("/fuzz.imgc", std::move(file));

    platix::TDeviceTable entry;
    if (platix::ProbeImageFile("/fuzz.imgc", entry)) {
        const platix::TIdentifyDeviceData& id = entry.IdentifyData;
        if (id.LBA <= 0 || id.SectorSize <= 0 || entry.FileSize != id.LBA * id.SectorSize) std::abort();
        if (platix::EntryCapacityBytes(id) < 0) std::abort();
        std::size_t shown = 0;
        for (const std::string& column : platix::DriveListRow(entry)) shown += column.size();
        if (shown == 0) std::abort();
    }

    const platix::Handle h = platix::OpenDevice("/fuzz.imgc", platix::kGenericRead, platix::kShareRead,
                                                platix::kOpenExisting, platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle) std::abort();
    platix::ImageDigest digest;
    if (platix::ReadImageDigest(h, digest) && platix::DigestHex(digest).size() != 32) std::abort();
    platix::CloseDevice(h);
    return 0;
}
