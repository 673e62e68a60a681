#include "frontends/cli/cli_options.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "frontends/cli/cli_platform_texts.h"

namespace platix::cli {
namespace {

struct CommandEntry {
    const char* name;
    Command command;
    std::size_t operands;
    bool takesSwitches;
};

struct ProgressEntry {
    const char* name;
    ProgressStyle style;
};

constexpr ProgressEntry kProgressStyles[] = {
    {"auto", ProgressStyle::Auto},
    {"lines", ProgressStyle::Lines},
    {"none", ProgressStyle::None},
};

constexpr CommandEntry kCommands[] = {
    {"list", Command::List, 0, false},
    {"info", Command::Info, 1, false},
    {"copy", Command::Copy, 2, true},
    {"check", Command::Check, 1, true},
    {"mount", Command::Mount, 2, false},
    {"umount", Command::Umount, 1, false},
    {"deploy", Command::Deploy, 2, true},
};

// A whole number that fits, without sign or other characters.
std::optional<long long> ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "90", "90s", "15m", "2h", "1d", "500ms": a duration in milliseconds.
std::optional<long long> ParseDuration(std::string text) {
    long long unit = 1000;
    if (text.size() > 2 && text.ends_with("ms")) {
        unit = 1;
        text.resize(text.size() - 2);
    } else if (!text.empty()) {
        switch (text.back()) {
            case 's': unit = 1000; text.pop_back(); break;
            case 'm': unit = 60 * 1000; text.pop_back(); break;
            case 'h': unit = 3600 * 1000; text.pop_back(); break;
            case 'd': unit = 86400 * 1000; text.pop_back(); break;
            default: break;
        }
    }
    const std::optional<long long> count = ParseCount(text);
    if (!count || *count > 1000000000LL) return std::nullopt;
    return *count * unit;
}

// "--name VALUE" or "--name=VALUE": true when `a` is that switch; `value` empty
// when it is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value) {
    const std::string& a = args[i];
    if (a != name && a.rfind(name + "=", 0) != 0) return false;
    if (a == name) value = i + 1 < args.size() ? args[++i] : std::string();
    else value = a.substr(name.size() + 1);
    return true;
}

}  // namespace

std::string UsageText() {
    return std::string("用法: platix-cli 命令 [参数]\n"
           "\n"
           "命令:\n"
           "  list                               列出本机的磁盘\n"
           "  info 镜像                          显示镜像文件的信息\n"
           "  copy [--debug] [--yes] [--fast] [--verify] [--map 文件] [--max-read-errors N]\n"
           "       [--max-time 时长] [--no-scrape] [--all-sectors] [--zero-free] [--ignore-damage]\n"
           "       [--grow] [--shrink] [--new-ids]\n"
           "       [--progress 方式] [--raw] [--size 字节数] 源 目标\n"
           "                                     复制: 磁盘 (") + kDiskNamesText + "), 镜像文件, 或 - (管道)\n"
           "  check [--debug] [--progress 方式] 镜像\n"
           "                                     完整读取镜像, 检查是否损坏\n"
           "  mount [--debug] 镜像 文件夹        以只读方式挂载镜像中的每个分区: 文件夹/1, 文件夹/2, ...\n"
           "                                     (按分区编号; 需要 nbdkit, nbdfuse, ntfs-3g 和管理员权限)\n"
           "  umount 文件夹                      卸载 mount 挂载的镜像, 释放所用的设备和进程\n"
           "  deploy send [--receivers N] [--interface 接口] [--max-wait 时长] [--max-bitrate 速率] 镜像\n"
           "                                     用 udp-sender (udpcast) 把压缩镜像组播给 N 台机器\n"
           "  deploy receive [--yes] [--interface 接口] [--max-wait 时长] [--receive-timeout 时长] 目标\n"
           "                                     用 udp-receiver 接收组播的镜像, 写入目标并检查摘要\n"
           "\n"
           "选项:\n"
           "  --yes       不再询问: 覆盖目标磁盘, 替换已存在的目标文件\n"
           "  --fast      压缩镜像 (.imgc) 使用快速压缩: 速度更快, 镜像稍大\n"
           "  --verify    复制完成后从设备读回目标并与写入的数据比较\n"
           "  --debug     在事件日志中写入更多的进度信息\n"
           "  --map 文件  任务结束时写入映射文件 (GNU ddrescue 格式): 已复制, 无法读取和未尝试的范围;\n"
           "              该文件已存在且属于同一个源时, 只读取其中尚未复制的部分, 写入同一个目标\n"
           "  --max-read-errors N  读取失败 N 次后不再重试 (默认 2000, 0 不限)\n"
           "  --max-time 时长      重试最多用这么长时间 (如 90s, 15m, 2h; 默认不限)\n"
           "  --no-scrape          不逐扇区读取无法读取的区域的内部\n"
           "  --all-sectors        逐扇区复制磁盘, 包括空闲空间 (默认只复制文件系统已用的部分)\n"
           "  --zero-free          目标磁盘的空闲空间写为零 (默认保留其原有内容)\n"
           "  --ignore-damage      压缩镜像中损坏的记录: 写入能恢复的部分, 其余用零代替, 然后继续\n"
           "  --raw                目标为 - 时写入原始数据 (默认写入压缩镜像)\n"
           "  --size 字节数        源为 - 且不是压缩镜像时, 标准输入上原始数据的字节数 (512 的倍数)\n"
           "  --receivers N        deploy send: 等待的接收端数量 (默认 1)\n"
           "  --interface 接口     deploy: 使用的网络接口 (如 eth0)\n"
           "  --max-wait 时长      deploy send: 从第一个接收端起最多等待这么久, 然后开始发送 (默认 10m);\n"
           "                       deploy receive: 最多等待发送端这么久\n"
           "  --receive-timeout 时长  deploy receive: 传输开始后发送端沉默这么久就放弃 (默认 1m)\n"
           "  --max-bitrate 速率   deploy send: 限制发送速率 (如 100m, 1g 比特每秒)\n"
           "  --grow               目标磁盘比源大时, 把最后一个分区和它的文件系统扩展到磁盘末尾\n"
           "                       (ext2/3/4: resize2fs, NTFS: ntfsresize; 其他文件系统保持原样)\n"
           "  --shrink             目标磁盘放不下最后一个分区时, 在临时文件中收缩它的文件系统\n"
           "                       (ext2/3/4: resize2fs, NTFS: ntfsresize) 再写入目标; 数据放不下时拒绝\n"
           "  --new-ids            目标磁盘获得新的标识: 磁盘和分区的 GUID (GPT) 或磁盘签名 (MBR),\n"
           "                       文件系统的 UUID 或卷序列号\n"
           "  --progress 方式      进度的显示方式: auto (默认: 标准错误是终端时显示一行并不断刷新,\n"
           "                       否则同 lines), lines (每隔一段时间写一行), none (不显示)\n"
           "  --progress-interval 时长  lines 方式两行之间的时间 (默认 10s; 如 1m, 500ms)\n"
           "  --help      显示此帮助\n"
           "  --version   显示版本\n"
           "\n"
           "目标文件名以 .imgc 结尾时写入压缩镜像, 否则写入原始镜像; null.img 和 null.imgc 只读取不写入.\n"
           "源 - 从标准输入读取 (以镜像标头开始时为压缩镜像, 否则为 --size 字节的原始数据), 目标 - 写入\n"
           "标准输出 (压缩镜像, 或 --raw 时原始数据); 事件和进度都写到标准错误.\n"
           "\n"
           "退出代码:\n"
           "   0  完成\n"
           "   1  已终止 (也包括已损坏或被截断的镜像, 校验失败)\n"
           "   2  已取消\n"
           "   3  未开始 (锁定失败, 未确认, 目标文件已存在且未替换, 目标磁盘太小)\n"
           "   4  完成, 但无法读取的扇区已用零代替\n"
           "   5  完成, 但所要求的目标步骤 (--grow, --new-ids) 未能完成 (标准错误中给出原因)\n"
           "  64  用法错误\n"
           "  65  指定的是分区, 不是整个磁盘\n"
           "  66  磁盘, 设备或文件不存在\n"
           "  74  无法打开或使用源, 目标或映射文件 (消息中给出系统的原因)\n"
           "  77  需要管理员权限\n";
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
        std::string value;
        if (!operandsOnly && chosen->command == Command::Copy &&
            (TakeValue(args, i, "--max-read-errors", value) || TakeValue(args, i, "--max-time", value))) {
            const bool time = a.rfind("--max-time", 0) == 0;
            const std::optional<long long> parsed = time ? ParseDuration(value) : ParseCount(value);
            if (!parsed) {
                error = time ? "--max-time 需要一个时长 (如 90s, 15m, 2h): " + value
                             : "--max-read-errors 需要一个非负整数: " + value;
                return false;
            }
            (time ? options.maxTimeMs : options.maxReadErrors) = *parsed;
        } else if (!operandsOnly && chosen->command == Command::Copy && TakeValue(args, i, "--size", value)) {
            const std::optional<long long> parsed = ParseCount(value);
            if (!parsed || *parsed <= 0 || *parsed % 512 != 0) {
                error = "--size 需要一个 512 的正整数倍的字节数: " + value;
                return false;
            }
            options.size = *parsed;
        } else if (!operandsOnly && chosen->command == Command::Deploy &&
                   (TakeValue(args, i, "--receivers", value) || TakeValue(args, i, "--max-wait", value) ||
                    TakeValue(args, i, "--receive-timeout", value))) {
            const bool wait = a.rfind("--max-wait", 0) == 0;
            const bool silence = a.rfind("--receive-timeout", 0) == 0;
            const std::optional<long long> parsed =
                wait || silence ? ParseDuration(value) : ParseCount(value);
            if (!parsed || *parsed <= 0 || (!wait && !silence && *parsed > 10000)) {
                error = wait      ? "--max-wait 需要一个时长 (如 90s, 15m): " + value
                        : silence ? "--receive-timeout 需要一个时长 (如 30s, 5m): " + value
                                  : "--receivers 需要 1 到 10000 之间的整数: " + value;
                return false;
            }
            if (wait)
                options.maxWaitSeconds = std::max(1LL, *parsed / 1000);
            else if (silence)
                options.receiveTimeoutSeconds = std::max(1LL, *parsed / 1000);
            else
                options.receivers = *parsed;
        } else if (!operandsOnly && chosen->command == Command::Deploy && TakeValue(args, i, "--interface", value)) {
            if (value.empty()) {
                error = "--interface 需要一个网络接口名";
                return false;
            }
            options.interface = value;
        } else if (!operandsOnly && chosen->command == Command::Deploy && TakeValue(args, i, "--max-bitrate", value)) {
            std::string digits = value;
            if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'm' || digits.back() == 'g'))
                digits.pop_back();
            if (!ParseCount(digits) || *ParseCount(digits) == 0) {
                error = "--max-bitrate 需要每秒比特数 (如 100m, 1g): " + value;
                return false;
            }
            options.maxBitrate = value;
        } else if (!operandsOnly && chosen->command == Command::Deploy && a == "--yes") {
            options.yes = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--raw") {
            options.raw = true;
        } else if (!operandsOnly && chosen->takesSwitches &&
                   (TakeValue(args, i, "--progress", value) || TakeValue(args, i, "--progress-interval", value))) {
            if (a.rfind("--progress-interval", 0) == 0) {
                const std::optional<long long> parsed = ParseDuration(value);
                if (!parsed || *parsed <= 0) {
                    error = "--progress-interval 需要一个时长 (如 10s, 1m, 500ms): " + value;
                    return false;
                }
                options.progressIntervalMs = *parsed;
            } else {
                const ProgressEntry* style = nullptr;
                for (const ProgressEntry& p : kProgressStyles)
                    if (value == p.name) style = &p;
                if (!style) {
                    error = "--progress 需要 auto, lines 或 none: " + value;
                    return false;
                }
                options.progress = style->style;
            }
        } else if (!operandsOnly && a == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && (a == "--help" || a == "-h")) {
            options.command = Command::Help;
            return true;
        } else if (!operandsOnly && (chosen->takesSwitches || chosen->command == Command::Mount) && a == "--debug") {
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
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--ignore-damage") {
            options.ignoreDamage = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--no-scrape") {
            options.noScrape = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--all-sectors") {
            options.allSectors = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--zero-free") {
            options.zeroFree = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--grow") {
            options.grow = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--shrink") {
            options.shrink = true;
        } else if (!operandsOnly && chosen->command == Command::Copy && a == "--new-ids") {
            options.newIds = true;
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
    if (chosen->command == Command::Deploy && !options.operands.empty() && options.operands[0] != "send" &&
        options.operands[0] != "receive") {
        error = "deploy 需要 send 或 receive: " + options.operands[0];
        return false;
    }
    if (options.operands.size() != chosen->operands) {
        error = std::string("命令 ") + chosen->name + " 需要 " + std::to_string(chosen->operands) + " 个参数";
        return false;
    }
    return true;
}

}  // namespace platix::cli
