/*
 * Turns mountinfo text, or this process's own mountinfo file, into plain MountEntry values by way
 * of a libmount table. Both sources fill a table that skips bad lines, and Entries copies its
 * fields out before the table is freed. RootsOf then narrows the entries to mounts whose source
 * lies under /dev/ and serves both the parsing and the live variant.
 */
#include "device/linux/linux_mounts.h"

#include <libmount/libmount.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platix {

namespace {

// Drops the single reference mnt_new_table gave, which frees the table along with its entries.
struct TableFree {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
using Table = std::unique_ptr<libmnt_table, TableFree>;

// libmount returns null for a field it does not have; std::string must not be built from that.
std::string Text(const char* value) { return value != nullptr ? value : ""; }

// A line that is no mountinfo line is skipped, not the end of the table.
int SkipBadLine(libmnt_table*, const char*, int) { return 1; }

std::vector<MountEntry> Entries(libmnt_table* table) {
    std::vector<MountEntry> entries;
    libmnt_iter* iterator = mnt_new_iter(MNT_ITER_FORWARD);
    if (iterator == nullptr) return entries;
    libmnt_fs* fs = nullptr;
    // fs is borrowed from the table and needs no release; the end and an error both stop the loop.
    while (mnt_table_next_fs(table, iterator, &fs) == 0) {
        MountEntry entry;
        entry.Device = mnt_fs_get_devno(fs);
        entry.Root = Text(mnt_fs_get_root(fs));
        entry.MountPoint = Text(mnt_fs_get_target(fs));
        entry.MountOptions = Text(mnt_fs_get_vfs_options(fs));
        entry.FsType = Text(mnt_fs_get_fstype(fs));
        entry.Source = Text(mnt_fs_get_source(fs));
        entry.SuperOptions = Text(mnt_fs_get_fs_options(fs));
        entries.push_back(std::move(entry));
    }
    mnt_free_iter(iterator);
    return entries;
}

// The mount points of the file systems that live on block devices.
std::vector<std::string> RootsOf(const std::vector<MountEntry>& entries, std::size_t limit) {
    std::vector<std::string> roots;
    for (const MountEntry& entry : entries) {
        // Counts kept roots, not lines read, so skipped entries do not use up the limit.
        if (roots.size() >= limit) break;
        if (entry.Source.rfind("/dev/", 0) != 0) continue;
        std::string root = entry.MountPoint;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        roots.push_back(std::move(root));
    }
    return roots;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    const std::string text(field);
    // The result is a malloc'ed copy: "/mnt/My\040Disk" gives "/mnt/My Disk", since octal 040 is
    // the blank.
    char* decoded = mnt_unmangle(text.c_str());
    if (decoded == nullptr) return text;
    std::string result(decoded);
    std::free(decoded);
    return result;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    Table table(mnt_new_table());
    if (!table || text.empty()) return {};
    mnt_table_set_parser_errcb(table.get(), SkipBadLine);
    // fmemopen wants a writable buffer, which must outlive the stream reading from it.
    std::string copy(text);
    FILE* stream = fmemopen(copy.data(), copy.size(), "r");
    if (stream == nullptr) return {};
    mnt_table_parse_stream(table.get(), stream, "mountinfo");
    std::fclose(stream);
    return Entries(table.get());
}

std::vector<MountEntry> ReadMountInfo() {
    Table table(mnt_new_table());
    if (!table) return {};
    mnt_table_set_parser_errcb(table.get(), SkipBadLine);
    if (mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0) return {};
    return Entries(table.get());
}

std::vector<std::string> ParseMountRoots(std::string_view mountinfo, std::size_t limit) {
    return RootsOf(ParseMountInfo(mountinfo), limit);
}

std::vector<std::string> MountedVolumeRoots() { return RootsOf(ReadMountInfo(), kMaxVolumeRoots); }

}  // namespace platix
