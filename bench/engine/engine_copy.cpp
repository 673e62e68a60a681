// Runs one copy job from a file to a file through the engine, as the program does:
//   platix-engine-copy [--fast] SOURCE TARGET
// SOURCE is a raw file or an ".imgc" image; a TARGET ending in ".imgc" is written as
// a compressed image, with --fast at the fast level. The event log goes to standard error; the exit status is 0
// when the job ends with "任务完成.".
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <string>

#include "shell/app_copy.h"
#include "image/image_format.h"
#include "shell/event_log.h"

int main(int argc, char** argv) {
    using namespace platix;
    const bool fast = argc == 4 && std::string(argv[1]) == "--fast";
    if (argc != 3 && !fast) {
        std::fprintf(stderr, "usage: %s [--fast] SOURCE TARGET\n", argv[0]);
        return 2;
    }
    if (fast) ++argv;
    AppState app;
    app.Level = fast ? CompressionLevel::Fast : CompressionLevel::Exact;
    app.LogSink = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };

    TDeviceTable source;
    if (!ProbeImageFile(argv[1], source)) {
        std::fprintf(stderr, "not a usable source: %s\n", argv[1]);
        return 2;
    }
    app.Catalogue.SourceTable[1] = source;
    app.Catalogue.SourceSelection = 1;
    TDeviceTable target = EmptyFileEntry();
    target.FilePath = argv[2];
    app.Catalogue.TargetTable[1] = target;
    app.Catalogue.TargetSelection = 1;

    CopyFrontEnd front;
    JobResult result = JobResult::NotStarted;
    try {
        const CopyOpenResult opened = OpenCopyHandles(app);
        if (!opened.Opened) {
            std::fprintf(stderr, "%s\n", opened.Text.c_str());
            CloseCopyHandles(app);
            return 1;
        }
        result = StartCopy(app, front);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    CloseCopyHandles(app);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak resident KiB: %ld\n", usage.ru_maxrss);
    return result == JobResult::Done ? 0 : 1;
}
