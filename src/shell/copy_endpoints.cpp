/*
 * Maps a drive-table entry to a source or target endpoint by copying fields and testing names;
 * nothing is opened here. A disk's size is its LBA times its sector size, a file source takes
 * FileSize, and a file target gets no size.
 */
#include "shell/copy_endpoints.h"

#include "image/image_format.h"

namespace platix {

bool IsNullTargetName(std::string_view path) {
    // Both separators count on every platform: "out/NULL.IMG" is cut to "NULL.IMG", lower-cased
    // and matches, while "mynull.img" does not.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name == "null.img" || name == "null.imgc";
}

bool IsStandardStreamName(std::string_view path) { return path == "-"; }

SourceEndpoint SourceEndpointOf(const TDeviceTable& entry, std::string name) {
    SourceEndpoint source;
    source.Name = std::move(name);
    source.Identity = entry.IdentifyData;
    if (!entry.IsFile) {
        source.Kind = EndpointKind::Disk;
        source.Path = entry.DevicePath;
        source.DiskNumber = entry.DeviceNumber;
        source.Bytes = entry.IdentifyData.LBA * entry.IdentifyData.SectorSize;
        return source;
    }
    // A compressed image's FileSize is already the size its header announces.
    source.Kind = entry.IsCompressed ? EndpointKind::ImageFile : EndpointKind::RawFile;
    source.Path = entry.FilePath;
    source.Bytes = entry.FileSize;
    return source;
}

TargetEndpoint TargetEndpointOf(const TDeviceTable& entry, std::string name) {
    TargetEndpoint target;
    target.Name = std::move(name);
    if (!entry.IsFile) {
        target.Kind = EndpointKind::Disk;
        target.Path = entry.DevicePath;
        target.DiskNumber = entry.DeviceNumber;
        target.Bytes = entry.IdentifyData.LBA * entry.IdentifyData.SectorSize;
        target.SectorSize = static_cast<std::uint32_t>(entry.IdentifyData.SectorSize);
        return target;
    }
    target.Path = entry.FilePath;
    // Tested before the name rules, since "-" has no ending to tell compressed from raw.
    if (IsStandardStreamName(entry.FilePath)) {
        // Standard output: compressed unless the entry asks for raw data.
        target.Kind = EndpointKind::Stream;
        target.Records = entry.IsCompressed;
        return target;
    }
    // Set before the null test, so "null.imgc" becomes a Discard target that still has Records on.
    target.Records = IsCompressedImageName(entry.FilePath);
    if (IsNullTargetName(entry.FilePath))
        target.Kind = EndpointKind::Discard;
    else
        target.Kind = target.Records ? EndpointKind::ImageFile : EndpointKind::RawFile;
    return target;
}

}  // namespace platix
