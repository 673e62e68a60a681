#include "shell/app_copy.h"

#include "copy/copy_texts.h"

namespace platix {

void LogRunHeader(AppState& app) { CopyLogTexts(app).Notify(copy_event::RunStarted{}); }

CopyOpenResult OpenCopySource(AppState& app) { return OpenCopySource(app, app.Catalogue); }

CopyOpenResult OpenCopyTarget(AppState& app) {
    CopyLogTexts texts(app);
    return OpenCopyTarget(texts, app, app.Catalogue);
}

CopyOpenResult OpenCopyHandles(AppState& app) {
    CopyLogTexts texts(app);
    return OpenCopyHandles(texts, app, app.Catalogue);
}

JobResult StartCopy(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return StartCopy(app, texts, app, app.Stop, app.Catalogue, front);
}

JobResult StartCopy(AppState& app, CopyFrontEnd& front, RescueMap& map) {
    CopyLogTexts texts(app);
    MappingEvents events(texts, map);
    return StartCopy(app, events, app, app.Stop, app.Catalogue, front);
}

CopyOutcome RunCopy(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return RunCopy(texts, app, app.Stop, app.Catalogue, front);
}

CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front) {
    CopyLogTexts texts(app);
    return CopyBlocks(texts, front, app, app.Stop, app.Catalogue);
}

bool RequestClose(AppState& app) { return RequestClose(app, app.Stop);
}

}  // namespace platix
