// What identification and volume locking report. The texts these events become
// stand in one place, device_texts.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/event_log.h"

namespace platix {

enum class VolumeEventKind {
    SearchingVolumes,   // the volume roots are about to be listed
    QueryingVolume,     // a volume's disk and partition are about to be asked
    StepDone,           // the step announced last has ended
    VolumeFound,        // a volume and its numbers (locking only)
    OpeningForLock,     // a volume of the disk is about to be opened for locking
    LockHandleInvalid,  // that volume could not be opened
    LockHandleOpened,
    Locking,
    Dismounting,
    ExtendingIo,
    TargetVolumesLeftUnmounted,  // overwritten: not mounted again after the job
};

struct VolumeEvent {
    VolumeEventKind Kind = VolumeEventKind::StepDone;
    std::string_view Root;  // VolumeFound, OpeningForLock
    std::uint32_t DeviceType = 0;
    std::uint32_t DeviceNumber = 0;
    std::uint32_t PartitionNumber = 0;
};

// Writes the event's line to the log: progress lines only in debug mode, the
// invalid-handle line always and without a timestamp, the line on the overwritten
// target's volumes always.
void LogVolumeEvent(EventLog& log, const VolumeEvent& event);

// A failure after which the program cannot go on: the front end shows the text
// with the caption and ends.
struct FatalMessage {
    std::string Text;
    std::string Caption;
};

// A device descriptor that could not be read, with the system's error code.
FatalMessage DescriptorFailureMessage(std::uint32_t code);

}  // namespace platix
