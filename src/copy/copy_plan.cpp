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

    if (source.Kind == EndpointKind::ImageFile) {
        source_ = &imageSource_.emplace(source.Device, extent_.TotalBytes, target.KeepsBlocks());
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
    }

    if (target.Records)
        sink_ = &imageSink_.emplace(target.Device, id, target.IsFile(), !target.KeepsBlocks(), options.Level);
    else if (target.KeepsBlocks())
        sink_ = &rawSink_.emplace(target.Device, target.IsFile(), target.Fresh);

    if (options.VerifyAfterWrite && target.KeepsBlocks()) {
        if (target.Records)
            readBack_ = &imageBack_.emplace(target.Device, extent_.TotalBytes, false);
        else
            readBack_ = &rawBack_.emplace(target.Device, extent_.TotalBytes, id.SectorSize);
    }
    target.Fresh = false;
}

}  // namespace platix
