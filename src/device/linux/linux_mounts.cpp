#include "device/linux/linux_mounts.h"

#include <fstream>
#include <iterator>

namespace platix {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

std::vector<std::string> ParseMountRoots(std::string_view mountinfo, std::size_t limit) {
    // Line: id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<std::string> roots;
    std::size_t start = 0;
    while (start < mountinfo.size() && roots.size() < limit) {
        std::size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::vector<std::string_view> fields = SplitFields(mountinfo.substr(start, end - start));
        start = end + 1;
        if (fields.size() < 7) continue;
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 2 >= fields.size()) continue;
        const std::string source = DecodeMountField(fields[separator + 2]);
        if (source.rfind("/dev/", 0) != 0) continue;
        std::string root = DecodeMountField(fields[4]);
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        roots.push_back(std::move(root));
    }
    return roots;
}

std::vector<std::string> MountedVolumeRoots() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return {};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParseMountRoots(text);
}

}  // namespace platix
