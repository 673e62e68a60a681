#include "fs/file_systems.h"

#include "fs/bitlocker.h"
#include "fs/exfat.h"
#include "fs/ext.h"
#include "fs/fat.h"
#include "fs/luks.h"
#include "fs/ntfs.h"
#include "fs/swap.h"

namespace platix {
namespace {

template <class Kind>
const FileSystem* One() {
    static const Kind kind;
    return &kind;
}

}  // namespace

std::span<const FileSystem* const> SupportedFileSystems() {
    // One row per kind. Encrypted volumes come first so that nothing else reads
    // their headers as its own (a BitLocker boot sector passes for FAT32's); the
    // ext superblock lies past a boot sector's end, so ext comes next. The kinds
    // that can shrink are named in this order.
    static const FileSystem* const supported[] = {
        One<LuksFileSystem>(),
        One<BitlockerFileSystem>(),
        One<ExtFileSystem>(),
        One<NtfsFileSystem>(),
        One<ExfatFileSystem>(),
        One<FatFileSystem>(),
        One<SwapFileSystem>(),
    };
    return supported;
}

const FileSystem* FileSystemNamed(std::string_view name) {
    for (const FileSystem* fs : SupportedFileSystems())
        if (fs->AnswersTo(name)) return fs;
    return nullptr;
}

std::string RecogniseFileSystem(std::span<const std::uint8_t> head) {
    for (const FileSystem* fs : SupportedFileSystems())
        if (std::string name = fs->Recognise(head); !name.empty()) return name;
    return {};
}

}  // namespace platix
