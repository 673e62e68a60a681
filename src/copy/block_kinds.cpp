#include "copy/block_kinds.h"

#include "copy/copy_loop.h"
#include "copy/image_format.h"

namespace platix {

BlockSourceKind ChooseBlockSource(const TDeviceTable& source) {
    return source.IsFile && source.IsCompressed ? BlockSourceKind::ImageRecords : BlockSourceKind::Raw;
}

BlockSinkKind ChooseBlockSink(const TDeviceTable& target) {
    const bool records = target.IsFile && IsCompressedImageName(target.FilePath);
    if (IsNullTargetName(target.FilePath)) return records ? BlockSinkKind::NullImageRecords : BlockSinkKind::Null;
    return records ? BlockSinkKind::ImageRecords : BlockSinkKind::Raw;
}

}  // namespace platix
