// ext2/3/4. The map is libext2fs's, read through the device seam: a small I/O
// manager hands the library the partition's blocks from a PartitionReader. The
// library opens the file system read-only and reads the block bitmaps, filling in
// the groups whose bitmap was never initialised; with bigalloc the bitmap counts
// clusters. A build without the library (Windows) names ext and copies it whole.
#include "fs/ext.h"

#include <algorithm>
#include <string>

#include "fs/tool_output.h"

#ifdef PLATIX_HAVE_EXT2FS
#include <ext2fs/ext2fs.h>
extern "C" {  // a C header without a C++ guard
#include <et/com_err.h>
}

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace platix {

namespace {

constexpr char kChannelPrefix[] = "platix-partition:";

PartitionReader* ReaderOf(io_channel channel) { return static_cast<PartitionReader*>(channel->private_data); }

errcode_t ChannelOpen(const char* name, int flags, io_channel* channel);

errcode_t ChannelClose(io_channel channel) {
    if (--channel->refcount > 0) return 0;
    ext2fs_free_mem(&channel->name);
    ext2fs_free_mem(&channel);
    return 0;
}

errcode_t ChannelSetBlockSize(io_channel channel, int blockSize) {
    channel->block_size = blockSize;
    return 0;
}

errcode_t ChannelRead64(io_channel channel, unsigned long long block, int count, void* data) {
    // A negative count is a byte count.
    const std::int64_t bytes = count < 0 ? -static_cast<std::int64_t>(count)
                                         : static_cast<std::int64_t>(count) * channel->block_size;
    const auto offset = static_cast<std::int64_t>(block) * channel->block_size;
    if (ReaderOf(channel)->Read(offset, data, bytes)) return 0;
    std::memset(data, 0, static_cast<std::size_t>(bytes));
    return EXT2_ET_SHORT_READ;
}

errcode_t ChannelRead(io_channel channel, unsigned long block, int count, void* data) {
    return ChannelRead64(channel, block, count, data);
}

errcode_t ChannelWrite64(io_channel, unsigned long long, int, const void*) { return EXT2_ET_RO_FILSYS; }
errcode_t ChannelWrite(io_channel, unsigned long, int, const void*) { return EXT2_ET_RO_FILSYS; }
errcode_t ChannelWriteByte(io_channel, unsigned long, int, const void*) { return EXT2_ET_RO_FILSYS; }
errcode_t ChannelFlush(io_channel) { return 0; }
errcode_t ChannelSetOption(io_channel, const char*, const char*) { return EXT2_ET_INVALID_ARGUMENT; }

struct struct_io_manager ReaderManager() {
    struct struct_io_manager manager {};
    manager.magic = EXT2_ET_MAGIC_IO_MANAGER;
    manager.name = "platix partition reader";
    manager.open = ChannelOpen;
    manager.close = ChannelClose;
    manager.set_blksize = ChannelSetBlockSize;
    manager.read_blk = ChannelRead;
    manager.write_blk = ChannelWrite;
    manager.flush = ChannelFlush;
    manager.write_byte = ChannelWriteByte;
    manager.set_option = ChannelSetOption;
    manager.read_blk64 = ChannelRead64;
    manager.write_blk64 = ChannelWrite64;
    return manager;
}

struct struct_io_manager gReaderManager = ReaderManager();

// The library names what it opens: the name carries the reader's address.
errcode_t ChannelOpen(const char* name, int flags, io_channel* channel) {
    if ((flags & IO_FLAG_RW) != 0) return EXT2_ET_RO_FILSYS;
    void* reader = nullptr;
    if (name == nullptr || std::strncmp(name, kChannelPrefix, sizeof kChannelPrefix - 1) != 0 ||
        std::sscanf(name + sizeof kChannelPrefix - 1, "%p", &reader) != 1 || reader == nullptr)
        return EXT2_ET_BAD_DEVICE_NAME;
    io_channel io = nullptr;
    if (errcode_t rc = ext2fs_get_memzero(sizeof(struct struct_io_channel), &io); rc != 0) return rc;
    if (errcode_t rc = ext2fs_get_mem(std::strlen(name) + 1, &io->name); rc != 0) {
        ext2fs_free_mem(&io);
        return rc;
    }
    std::strcpy(io->name, name);
    io->magic = EXT2_ET_MAGIC_IO_CHANNEL;
    io->manager = &gReaderManager;
    io->block_size = 1024;
    io->refcount = 1;
    io->private_data = reader;
    *channel = io;
    return 0;
}

// A library failure as a reason, with the library's own words for its code (known
// once its message table is added).
WholeWhy LibraryWhy(WholeReason reason, errcode_t rc) {
    static const bool tableAdded = (initialize_ext2_error_table(), true);
    (void)tableAdded;
    return WholeWhy{reason, 0, static_cast<std::int64_t>(rc), error_message(rc)};
}

// Adds the used blocks of group `g` and checks its free count against them.
bool MapGroup(ext2_filsys fs, dgrp_t g, ByteRanges& used) {
    const blk64_t first = ext2fs_group_first_block2(fs, g);
    const blk64_t last = ext2fs_group_last_block2(fs, g);
    const std::int64_t blockBytes = fs->blocksize;
    blk64_t usedBlocks = 0;
    blk64_t at = first;
    while (at <= last) {
        blk64_t runStart = 0, runEnd = 0;
        if (ext2fs_find_first_set_block_bitmap2(fs->block_map, at, last, &runStart) != 0) break;
        if (ext2fs_find_first_zero_block_bitmap2(fs->block_map, runStart, last, &runEnd) != 0) runEnd = last + 1;
        used.Add(static_cast<std::int64_t>(runStart) * blockBytes, static_cast<std::int64_t>(runEnd - runStart) * blockBytes);
        usedBlocks += runEnd - runStart;
        at = runEnd;
    }
    const blk64_t clusters = EXT2FS_NUM_B2C(fs, last - first + 1);
    return clusters - EXT2FS_NUM_B2C(fs, usedBlocks) == ext2fs_bg_free_blocks_count(fs, g);
}

}  // namespace

bool ExtFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    char name[64];
    std::snprintf(name, sizeof name, "%s%p", kChannelPrefix, static_cast<void*>(&reader));
    ext2_filsys fs = nullptr;
    if (errcode_t rc = ext2fs_open2(name, nullptr, EXT2_FLAG_64BITS, 0, 0, &gReaderManager, &fs); rc != 0) {
        map.CopyInFull(LibraryWhy(WholeReason::ExtCannotOpen, rc));
        return true;
    }

    ext2_super_block* super = fs->super;
    WholeWhy why;
    if (ext2fs_has_feature_journal_needs_recovery(super))
        why.Reason = WholeReason::ExtJournalNotReplayed;
    else if ((super->s_state & EXT2_ERROR_FS) != 0)
        why.Reason = WholeReason::ExtMarkedWithErrors;
    else if ((super->s_state & EXT2_VALID_FS) == 0)
        why.Reason = WholeReason::ExtNotCleanlyUnmounted;
    else if (errcode_t rc = ext2fs_read_block_bitmap(fs); rc != 0)
        why = LibraryWhy(WholeReason::ExtBitmapUnreadable, rc);
    if (why.Reason == WholeReason::None) {
        const std::int64_t blockBytes = fs->blocksize;
        // Before the first group (block 0 with 1 KiB blocks: the boot sector).
        map.Used.Add(0, static_cast<std::int64_t>(super->s_first_data_block) * blockBytes);
        for (dgrp_t g = 0; g < fs->group_desc_count; ++g) {
            if (!MapGroup(fs, g, map.Used)) {
                why = WholeWhy{WholeReason::ExtGroupCountWrong, static_cast<std::int64_t>(g)};
                break;
            }
        }
        // Past the file system's end the partition is not the file system's to free.
        const std::int64_t end = static_cast<std::int64_t>(ext2fs_blocks_count(super)) * blockBytes;
        map.Used.Add(end, reader.Length() - end);
    }
    ext2fs_close_free(&fs);
    if (why.Reason != WholeReason::None) map.CopyInFull(why);
    return true;
}

}  // namespace platix

#else

namespace platix {

bool ExtFileSystem::MapUsed(PartitionReader&, FileSystemMap&) const { return false; }

}  // namespace platix

#endif

namespace platix {

bool ExtFileSystem::AnswersTo(std::string_view name) const {
    return name == "ext2" || name == "ext3" || name == "ext4";
}

std::string ExtFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    if (head.size() < 2048 || head[1080] != 0x53 || head[1081] != 0xEF) return {};
    const std::uint32_t compat = head[1116] | head[1117] << 8;
    const std::uint32_t incompat = head[1120] | head[1121] << 8;
    if (incompat & 0x2C0) return "ext4";  // extents, 64-bit or flexible groups
    return compat & 0x4 ? "ext3" : "ext2";  // a journal
}

bool ExtFileSystem::Check(const RunTool& run, const std::string& where, std::int64_t* least,
                          std::span<const std::uint8_t> head) const {
    std::string output;
    if (!run({"e2fsck", "-f", "-y", where}, output, 1)) return false;
    if (least == nullptr) return true;
    if (!run({"resize2fs", "-P", where}, output, 0)) return false;
    const std::int64_t blocks = NumberAfter(output, "Estimated minimum size of the filesystem:");
    const int logBlockSize = head.size() > 1048 ? head[1048] : 0;
    const std::int64_t blockSize = std::int64_t{1024} << std::min<int>(logBlockSize, 6);
    *least = blocks < 0 ? -1 : blocks * blockSize;
    return true;
}

bool ExtFileSystem::Shrink(const RunTool& run, const std::string& where, std::int64_t bytes) const {
    std::string output;
    return run({"resize2fs", where, std::to_string(bytes / 1024) + "K"}, output, 0) &&
           run({"e2fsck", "-f", "-y", where}, output, 1);
}

bool ExtFileSystem::Grow(const RunTool& run, const std::string& where) const {
    std::string output;
    return run({"resize2fs", where}, output, 0);
}

IdResult ExtFileSystem::NewId(const RunTool& run, const IdPlace& place) const {
    const std::string node = place.Node();
    if (node.empty()) return {IdOutcome::NoNode};
    // tune2fs changes the UUID of a freshly checked file system only.
    std::string output;
    const bool changed = run({"e2fsck", "-f", "-y", node}, output, 1) && run({"tune2fs", "-U", "random", node}, output, 0);
    return {changed ? IdOutcome::NewUuid : IdOutcome::ToolFailed};
}

}  // namespace platix
