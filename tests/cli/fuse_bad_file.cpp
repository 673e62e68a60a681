// A file system of one read-only file, "disk.img", that serves the bytes of a
// backing file and answers EIO for every read that touches one of the given byte
// ranges: real kernel read errors for tests.
//
//   fuse_bad_file BACKING MOUNTPOINT [FROM:TO]...
//
// Runs in the foreground until SIGTERM or SIGINT, then unmounts. SIGUSR1 heals the
// file: from then on every read succeeds. Reads bypass the page cache, so each
// read of a test reaches this program with its own offset and size.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>

#define MAX_RANGES 64

static int backing = -1;
static off_t backing_size;
static long long bad_from[MAX_RANGES], bad_to[MAX_RANGES];
static int bad_count;
static volatile sig_atomic_t healed;

static void Heal(int) { healed = 1; }

static int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disk.img") != 0) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = backing_size;
    return 0;
}

static int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "disk.img", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

static int fs_open(const char *path, struct fuse_file_info *fi) {
    if (strcmp(path, "/disk.img") != 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    return 0;
}

static int fs_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)path;
    (void)fi;
    if (offset >= backing_size) return 0;
    if (static_cast<off_t>(size) > backing_size - offset) size = static_cast<size_t>(backing_size - offset);
    for (int i = 0; i < bad_count && !healed; ++i)
        if (offset < bad_to[i] && offset + static_cast<off_t>(size) > bad_from[i]) return -EIO;
    ssize_t n = pread(backing, buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

static fuse_operations Operations() {
    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.readdir = fs_readdir;
    return ops;
}

int main(int argc, char *argv[]) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT [FROM:TO]...\n", argv[0]);
        return 2;
    }
    backing = open(argv[1], O_RDONLY);
    struct stat st;
    if (backing < 0 || fstat(backing, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    backing_size = st.st_size;
    for (int i = 3; i < argc && bad_count < MAX_RANGES; ++i) {
        if (sscanf(argv[i], "%lld:%lld", &bad_from[bad_count], &bad_to[bad_count]) != 2) {
            fprintf(stderr, "not a range: %s\n", argv[i]);
            return 2;
        }
        ++bad_count;
    }
    signal(SIGUSR1, Heal);
    char foreground[] = "-f", single[] = "-s", option[] = "-o", readOnly[] = "ro";
    char *fuse_argv[] = {argv[0], foreground, single, option, readOnly, argv[2], nullptr};
    const fuse_operations operations = Operations();
    return fuse_main(6, fuse_argv, &operations, nullptr);
}
