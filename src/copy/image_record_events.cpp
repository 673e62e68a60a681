/*
 * Turns the outcome of reading one record, or of checking what follows the last one, into an event
 * for the observer and a bool that is true only when nothing was wrong.
 */
#include "copy/image_record_events.h"

namespace platix {

bool NotifyRecordOutcome(CopyObserver& events, RecordOutcome outcome) {
    switch (outcome) {
        case RecordOutcome::Restored: return true;
        case RecordOutcome::EndOfImage: events.Notify(copy_event::ImageEnded{}); return false;
        case RecordOutcome::BadHeader: events.Notify(copy_event::ImageDamaged{ImageDamage::BadRecordHeader}); return false;
        case RecordOutcome::PayloadCut: events.Notify(copy_event::ImageDamaged{ImageDamage::PayloadCut}); return false;
        case RecordOutcome::BadPayload: events.Notify(copy_event::ImageDamaged{ImageDamage::BadPayload}); return false;
    }
    // Reached by a value that none of the cases names: not restored, without an event.
    return false;
}

bool NotifyImageEnd(CopyObserver& events, Handle handle, std::int64_t recordsEnd) {
    if (ImageEndsAfterLastBlock(handle, recordsEnd)) return true;
    events.Notify(copy_event::ImageDamaged{ImageDamage::BadRecordHeader});
    return false;
}

}  // namespace platix
