// A file target's temporary file: created for a job, and settled when the job ends.
#include "copy/copy_endpoint.h"

namespace platix {

std::uint32_t TargetEndpoint::PrepareJob() {
    if (!WrittenUnderTemporaryName() || Device != kInvalidHandle) return kErrorSuccess;
    const std::string temp = TemporaryTargetName(Path);
    DeleteDeviceFile(temp);  // left by a run that ended without cleaning up
    Device = OpenDevice(temp, kGenericRead | kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    const std::uint32_t code = LastError();
    if (Device != kInvalidHandle) TemporaryPath = temp;
    // A new, empty file: zero blocks can stay holes in it.
    Fresh = Device != kInvalidHandle;
    return code;
}

bool TargetEndpoint::Settle(CopyObserver& events, bool done) {
    if (TemporaryPath.empty()) return true;
    // The handle is closed either way: a next job starts a new file.
    if (Device != kInvalidHandle) CloseDevice(Device);
    Device = kInvalidHandle;
    bool settled = true;
    if (done) {
        if (ReplaceDeviceFile(TemporaryPath, Path)) {
            TemporaryPath.clear();
            return true;
        }
        events.Notify(copy_event::TargetNotRenamed{Path, LastError()});
        settled = false;
    }
    DeleteDeviceFile(TemporaryPath);
    events.Notify(copy_event::TemporaryFileRemoved{TemporaryPath});
    TemporaryPath.clear();
    return settled;
}

}  // namespace platix
