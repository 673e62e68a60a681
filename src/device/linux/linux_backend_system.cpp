// Disks, volumes, texts and the user's settings as the backend reports them.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_disks.h"
#include "device/linux/linux_locale.h"
#include "device/linux/linux_mounts.h"

namespace platix {

std::vector<std::string> LinuxBackend::LogicalDrives() { return MountedVolumeRoots(); }

std::string LinuxBackend::PhysicalDrivePath(std::uint32_t n) { return disks_.NodePath(n); }

std::string LinuxBackend::ToSystemText(std::string_view text) { return ProgramToSystemText(text); }

std::string LinuxBackend::FromSystemText(std::string_view text) { return SystemToProgramText(text); }

std::string LinuxBackend::SettingsFolder() {
    return DataHomeFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// Creates the missing parents from the top down: "/a/b" tries "/a", then "/a/b". The search starts
// at index 1 so that a leading slash does not yield an empty first part. The closing stat decides
// the result, so a folder that already exists counts as success and an empty path gives false.
bool LinuxBackend::MakeFolder(const std::string& path) {
    struct stat st {};
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST also comes back when a plain file has that name; the S_ISDIR test at the end
        // turns that into false.
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
        if (slash == std::string::npos) break;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset or empty TMPDIR gives "/tmp". Trailing slashes are dropped, so "/var/tmp//" becomes
// "/var/tmp", while the size test keeps a lone "/" as the root.
std::string LinuxBackend::TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string result = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool LinuxBackend::FreeBytes(const std::string& path, std::int64_t& free) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) {
        Fail(errno);
        return false;
    }
    // f_bavail is what an unprivileged user may still fill, counted in units of f_frsize: 1000
    // blocks of 4096 give 4,096,000 bytes. On failure the caller's value stays untouched.
    free = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
    return true;
}

std::string LinuxBackend::DecimalSeparator() { return UserDecimalSeparator(); }

std::string LinuxBackend::LocalTimestamp() { return UserTimestamp(std::time(nullptr)); }

std::string LinuxBackend::CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    // A path that cannot be resolved, for instance because it does not exist, comes back as it was
    // given.
    if (resolved == nullptr) return path;
    std::string result(resolved);
    // With a null buffer realpath allocates the result by malloc, so it has to be released with
    // free.
    std::free(resolved);
    return result;
}

bool LinuxBackend::SameFile(const std::string& a, const std::string& b) {
    // The file's identity, which every name of it shares; a path that does not
    // exist (yet) can only be compared by name.
    struct stat sa {}, sb {};
    // Inode numbers are unique only within one file system, hence the device is compared too.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return CanonicalPath(a) == CanonicalPath(b);
}

bool LinuxBackend::HasAdministratorRights() { return geteuid() == 0; }

bool LinuxBackend::IsTerminal(int stream) { return stream >= 0 && stream <= 2 && isatty(stream) == 1; }

}  // namespace platix
