#include "copy/copy_plan.h"

#include <algorithm>

namespace platix {

CopyPlan::CopyPlan(const SourceEndpoint& source, TargetEndpoint& target, const CopyOptions& options) {
    const TIdentifyDeviceData& id = source.Identity;
    extent_.SectorSize = id.SectorSize;
    extent_.TotalBytes = source.Bytes;
    // The image's header announces whole sectors, so it must hold them all; a raw
    // file that ends inside its last sector reads as zeros up to there.
    if (target.Records && source.Kind == EndpointKind::RawFile)
        extent_.TotalBytes = std::max(extent_.TotalBytes, id.LBA * id.SectorSize);

    // A disk with a map of what its file systems use is read by that map; a
    // compressed image that carries one hands it on.
    bool usedMapDamaged = false;
    if (source.Kind == EndpointKind::Disk && source.Usage && !options.AllSectors && !options.Resume) {
        used_ = source.Usage->Used.Clip(0, extent_.TotalBytes);
        usedMap_ = &used_;
    } else if (source.Kind == EndpointKind::ImageFile) {
        const UsedMapRead read = ReadImageUsedMap(source.Device, extent_.TotalBytes, used_);
        if (read == UsedMapRead::Valid) usedMap_ = &used_;
        usedMapDamaged = read == UsedMapRead::Damaged;
    }
    if (usedMap_) extent_.CountedBytes = std::max<std::int64_t>(used_.TotalBytes(), 1);

    if (source.IsStream() && source.Records) {
        // In order, without the index or the map: they come only after the records.
        source_ = &imageSource_.emplace(source.Device, extent_.TotalBytes, target.KeepsBlocks());
        imageSource_->ReadFromStream(source.StreamHead);
    } else if (source.IsStream()) {
        source_ = &streamSource_.emplace(source.Device, source.StreamHead, source.Bytes);
    } else if (source.Kind == EndpointKind::ImageFile) {
        source_ = &imageSource_.emplace(source.Device, extent_.TotalBytes, target.KeepsBlocks(), usedMap_,
                                        usedMapDamaged);
        // A read test of an image (a check) names every damaged record.
        if (options.IgnoreDamage)
            imageSource_->HandleDamage(DamageHandling::Salvage, id.SectorSize);
        else if (!target.KeepsBlocks())
            imageSource_->HandleDamage(DamageHandling::Name, id.SectorSize);
    } else {
        source_ = &rawSource_.emplace(source.Device, source.Bytes, id.SectorSize,
                                      source.Kind == EndpointKind::Disk ? source.Path : std::string());
    }
    if (rawSource_) {
        // Later passes write behind the copy pass: a disk, a raw file or nothing, and
        // no verify, whose digests follow the order blocks are written in.
        const bool positioned = !target.Records && (target.Kind == EndpointKind::Disk ||
                                                    target.Kind == EndpointKind::RawFile ||
                                                    target.Kind == EndpointKind::Discard);
        const bool deferred = positioned && !options.VerifyAfterWrite;
        rescue_.emplace(source.Bytes, id.SectorSize, options.Rescue, deferred);
        if (deferred && options.Resume && options.Resume->Size() == source.Bytes) rescue_->Resume(*options.Resume);
        rawSource_->UseRescue(&*rescue_);
        if (usedMap_) source_ = &usedSource_.emplace(*rawSource_, *usedMap_, extent_.TotalBytes);
    }

    if (target.Records) {
        sink_ = &imageSink_.emplace(target.Device, id, target.IsFile(), !target.KeepsBlocks(), options.Level,
                                    usedMap_);
        if (target.Kind == EndpointKind::Stream) imageSink_->WriteToStream();
    } else if (target.Kind == EndpointKind::Stream)
        sink_ = &streamSink_.emplace(target.Device);
    else if (target.KeepsBlocks())
        sink_ = &rawSink_.emplace(target.Device, target.IsFile(), target.Fresh, options.ZeroFree);
    // A disk smaller than the source takes the source's bytes up to its own end: the
    // job was allowed only because every partition ends before that.
    const std::int64_t end = options.TargetEnd > 0 ? std::min(target.Bytes, options.TargetEnd) : target.Bytes;
    const bool smallerDisk = target.Kind == EndpointKind::Disk && end > 0 && end < extent_.TotalBytes;
    if (smallerDisk && rawSink_) {
        rawSink_->EndAt(end);
        extent_.TargetEnd = end;
        if (usedMap_)
            verifyMap_ = usedMap_->Clip(0, end);
        else
            verifyMap_.Add(0, end);
    }

    if (options.VerifyAfterWrite && target.KeepsBlocks()) {
        if (target.Records)
            readBack_ = &imageBack_.emplace(target.Device, extent_.TotalBytes, false);
        else
            readBack_ = &rawBack_.emplace(target.Device, extent_.TotalBytes, id.SectorSize);
        // What a raw target holds in free space is not the job's: only the used
        // bytes are compared.
        if ((usedMap_ || smallerDisk) && !target.Records) {
            readBack_ = &usedBack_.emplace(*rawBack_, smallerDisk ? verifyMap_ : *usedMap_, extent_.TotalBytes);
            extent_.VerifySkipsFree = true;
            extent_.VerifySkipsFree = true;
        }
    }
    target.Fresh = false;
}

}  // namespace platix
