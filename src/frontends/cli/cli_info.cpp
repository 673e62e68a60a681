#include <ostream>
#include <string>

#include "catalogue/entry_display.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_refusal.h"
#include "copy/image_digest.h"
#include "copy/image_format.h"
#include "device/device_io.h"
#include "shell/event_log.h"

namespace platix::cli {

int RunInfo(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands.at(0);
    TDeviceTable entry;
    if (!ProbeImageFile(path, entry)) {
        const NameProblem problem = WhyNoImage(path);
        err << RefusalText(problem) << '\n';
        return ExitCodeOf(problem.Kind);
    }
    const TIdentifyDeviceData& id = entry.IdentifyData;
    out << "类型:     " << (entry.IsCompressed ? "压缩镜像" : "原始镜像") << '\n'
        << "型号:     " << id.Model << '\n'
        << "固件:     " << id.FW << '\n'
        << "序号:     " << id.SN << '\n'
        << "LBA:      " << FormatThousands(id.LBA) << '\n'
        << "扇区大小: " << id.SectorSize << '\n'
        << "大小:     " << entry.FileSize << " 字节 (" << FormatSize(entry.FileSize) << ")\n"
        << "总线:     " << BusTypeName(id.BusType) << '\n'
        << "版本:     " << entry.FileVersion << '\n';
    if (entry.IsCompressed) {
        ImageDigest digest;
        bool stored = false;
        const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        if (h != kInvalidHandle) {
            stored = ReadImageDigest(h, digest);
            CloseDevice(h);
        }
        if (stored)
            out << "摘要:     XXH3-128 " << DigestHex(digest) << ", " << FormatThousands(digest.Records) << " 个记录\n";
        else
            out << "摘要:     未存储摘要 (no digest stored)\n";
    }
    return kExitDone;
}

}  // namespace platix::cli
