// What the image library's record reader found, as the engine's events: the image
// library knows no engine, so its outcomes become events here, with the lines the
// event log has always shown for them.
#pragma once

#include <cstdint>

#include "copy/copy_events.h"
#include "device/device_io.h"
#include "image/image_format.h"

namespace platix {

// Reports what reading a record found: nothing for a restored block, ImageEnded at
// the end of the image, ImageDamaged with the record's damage otherwise. True when
// the block was restored.
bool NotifyRecordOutcome(CopyObserver& events, RecordOutcome outcome);

// ImageEndsAfterLastBlock, reporting a damaged record header when the image goes
// on past its last block.
bool NotifyImageEnd(CopyObserver& events, Handle handle, std::int64_t recordsEnd = -1);

}  // namespace platix
