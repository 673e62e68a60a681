// How the blocks of a job are read from the source and written to the target.
#pragma once

#include "catalogue/drive_table.h"

namespace platix {

enum class BlockSourceKind {
    Raw,           // positioned reads of a disk or a raw image file
    ImageRecords,  // the block records of a compressed image, in sequence
};

enum class BlockSinkKind {
    Raw,               // positioned writes onto a disk or a raw image file
    ImageRecords,      // a compressed image: the header, then one record per block
    Null,              // "null.img": nothing is written
    NullImageRecords,  // "null.imgc": the header only; records are built, not written
};

BlockSourceKind ChooseBlockSource(const TDeviceTable& source);
BlockSinkKind ChooseBlockSink(const TDeviceTable& target);
// A read test: nothing of the job stays on the target.
inline bool IsNullSink(BlockSinkKind kind) {
    return kind == BlockSinkKind::Null || kind == BlockSinkKind::NullImageRecords;
}

}  // namespace platix
