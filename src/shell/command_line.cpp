#include "shell/command_line.h"

#include "base/product.h"

namespace platix {

bool DebugSwitchGiven(const std::vector<std::string>& arguments) {
    return !arguments.empty() && AsciiLower(arguments.front()) == "--debug";
}

InfoRequest InfoRequestOf(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return InfoRequest::None;
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h") return InfoRequest::Help;
    if (first == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

std::string DesktopUsageText() {
    return "用法: platix [--debug]\n"
           "\n"
           "复制磁盘, 将磁盘保存为原始镜像 (.img) 或压缩镜像 (.imgc), 以及将镜像写回磁盘.\n"
           "\n"
           "选项:\n"
           "  --debug    在事件日志中写入更多的进度信息\n"
           "  --help     显示此帮助并退出\n"
           "  --version  显示版本并退出\n"
           "\n"
#ifdef _WIN32
           "打开磁盘需要管理员权限; 程序启动时会请求提升权限.\n"
           "命令行程序为 platix-cli.exe (见 platix-cli --help).\n";
#else
           "打开磁盘需要管理员 (root) 权限; 从桌面菜单启动时通过 pkexec 请求.\n"
           "没有桌面时请使用命令行程序 platix-cli (见 platix-cli --help 和 man platix-cli).\n";
#endif
}

std::string DesktopVersionText() { return "platix " + ProductTitle() + "\n"; }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace platix
