/*
 * Opens the two endpoints of a session in a fixed order and turns a failed open into the text,
 * caption and code to show. Nothing is closed here on failure; CloseCopyHandles does that for both
 * endpoints.
 */
#include "job/open_endpoints.h"

#include "copy/copy_texts.h"
#include "device/device_io.h"

namespace platix {

CopyOpenResult OpenCopySource(CopySession& session) {
    const std::uint32_t code = session.Source.Open();
    // A valid handle is not enough: an open that also left an error code, such as 183, counts as
    // failed.
    if (session.Source.Device == kInvalidHandle || code != kErrorSuccess)
        return {false, OpenSourceFailedText(code), kOpenFailedCaption, code};
    return {};
}

CopyOpenResult OpenCopyTarget(CopyObserver& events, CopySession& session) {
    const std::uint32_t code = session.Target.Open();
    if (session.Target.Kind == EndpointKind::Disk) events.Notify(copy_event::TargetIsDisk{});
    // Reported before the result is checked, so the names come even when the target failed to
    // open.
    events.Notify(copy_event::PairOpened{session.Source.Name, session.Target.Name});
    if (session.Target.Device == kInvalidHandle || code != kErrorSuccess)
        return {false, OpenTargetFailedText(code), kOpenFailedCaption, code};
    return {};
}

CopyOpenResult OpenCopyHandles(CopyObserver& events, CopySession& session) {
    CopyOpenResult result = OpenCopySource(session);
    if (!result.Opened) return result;
    return OpenCopyTarget(events, session);
}

void CloseCopyHandles(CopySession& session) {
    session.Source.Close();
    session.Target.Close();
}

}  // namespace platix
