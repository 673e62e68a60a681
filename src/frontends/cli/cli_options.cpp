#include "frontends/cli/cli_options.h"

#include <cstddef>

#include "frontends/cli/cli_platform_texts.h"

namespace platix::cli {
namespace {

struct CommandEntry {
    const char* name;
    Command command;
    std::size_t operands;
    bool takesSwitches;
};

constexpr CommandEntry kCommands[] = {
    {"list", Command::List, 0, false},
    {"info", Command::Info, 1, false},
    {"copy", Command::Copy, 2, true},
    {"check", Command::Check, 1, true},
};

}  // namespace

std::string UsageText() {
    return std::string("用法: platix-cli 命令 [参数]\n"
           "\n"
           "命令:\n"
           "  list                               列出本机的磁盘\n"
           "  info 镜像                          显示镜像文件的信息\n"
           "  copy [--debug] [--yes] [--fast] [--verify] [--map 文件] 源 目标\n"
           "                                     复制: 磁盘 (") + kDiskNamesText + ") 或镜像文件\n"
           "  check [--debug] 镜像               完整读取镜像, 检查是否损坏\n"
           "\n"
           "选项:\n"
           "  --yes       不再询问: 覆盖目标磁盘, 替换已存在的目标文件\n"
           "  --fast      压缩镜像 (.imgc) 使用快速压缩: 速度更快, 镜像稍大\n"
           "  --verify    复制完成后从设备读回目标并与写入的数据比较\n"
           "  --debug     在事件日志中写入更多的进度信息\n"
           "  --map 文件  任务结束时写入映射文件 (GNU ddrescue 格式): 已复制, 无法读取和未尝试的范围\n"
           "  --help      显示此帮助\n"
           "  --version   显示版本\n"
           "\n"
           "目标文件名以 .imgc 结尾时写入压缩镜像, 否则写入原始镜像; null.img 和 null.imgc 只读取不写入.\n"
           "退出代码: 0 完成, 1 已终止, 2 已取消, 3 未开始, 4 完成但无法读取的扇区已用零代替, 64 用法错误,\n"
           "66 无法打开源或目标.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    options = Options{};
    if (args.empty()) {
        error = "缺少命令";
        return false;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        options.command = Command::Help;
        return true;
    }
    if (first == "--version") {
        options.command = Command::Version;
        return true;
    }
    const CommandEntry* chosen = nullptr;
    for (const CommandEntry& c : kCommands)
        if (first == c.name) chosen = &c;
    if (!chosen) {
        error = "未知命令: " + first;
        return false;
    }
    options.command = chosen->command;
    bool operandsOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!operandsOnly && a == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && (a == "--help" || a == "-h")) {
            options.command = Command::Help;
            return true;
        } else if (!operandsOnly && chosen->takesSwitches && a == "--debug") {
            options.debug = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--yes") {
            options.yes = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && (a == "--map" || a.rfind("--map=", 0) == 0)) {
            if (a == "--map") {
                if (i + 1 >= args.size()) {
                    error = "--map 需要一个文件名";
                    return false;
                }
                options.mapPath = args[++i];
            } else {
                options.mapPath = a.substr(6);
            }
            if (options.mapPath.empty()) {
                error = "--map 需要一个文件名";
                return false;
            }
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--fast") {
            options.fast = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--verify") {
            options.verify = true;
        } else if (!operandsOnly && a.size() > 1 && a[0] == '-') {
            error = "未知选项: " + a;
            return false;
        } else {
            options.operands.push_back(a);
        }
    }
    if (options.operands.size() != chosen->operands) {
        error = std::string("命令 ") + chosen->name + " 需要 " + std::to_string(chosen->operands) + " 个参数";
        return false;
    }
    return true;
}

}  // namespace platix::cli
