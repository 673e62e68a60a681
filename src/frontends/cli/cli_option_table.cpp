/*
 * Holds the commands, options and help lines as constant tables, together with the setters that
 * check an option's value and store it in Options. FindOption finds the row for an argument; the
 * parser then calls the row's setter, which either stores the value or leaves a usage error and
 * returns false. A missing value reaches a setter as an empty string, so setters that need one
 * must refuse it. The help is built from the same rows.
 */
#include "frontends/cli/cli_option_table.h"

#include <algorithm>
#include <iterator>

namespace platix::cli {
namespace {

// A whole number that fits, without sign or other characters.
std::optional<long long> ParseCount(const std::string& text) {
    // Fifteen digits at most, leading zeros included, keep the sum below far inside a long long,
    // so the loop needs no overflow check.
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
    // A number without a unit is in seconds: "90" gives 90000.
    long long unit = 1000;
    // "ms" has to be tested before the single letters: "500ms" would otherwise lose only its "s",
    // and the "500m" left over is no number. A bare "ms" is too short for this branch and is
    // refused by ParseCount after losing its "s".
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
    // The limit on the count keeps the product in range: 1000000000 days are 8.64e16 milliseconds,
    // and a long long holds about 9.2e18.
    if (!count || *count > 1000000000LL) return std::nullopt;
    return *count * unit;
}

// Returns false in every case, so that a setter can write the error and fail in one return
// statement.
bool Refuse(std::string& error, CliText why, const std::string& value) {
    error = Text(why, {value});
    return false;
}

// A switch: `member` of Options becomes true.
template <bool Options::*member>
bool Switch(Options& options, const std::string&, std::string&) {
    // The member is a template argument, so every switch becomes a plain function of its own that
    // fits the `set` pointer of OptionRow.
    options.*member = true;
    return true;
}

// The last level named counts, as it would with any other pair of opposite switches.
bool SetFast(Options& options, const std::string&, std::string&) {
    options.fast = true;
    options.exact = false;
    return true;
}

// Clears the opposite flag just as SetFast does, so "--exact --fast" ends with only `fast` set.
bool SetExact(Options& options, const std::string&, std::string&) {
    options.exact = true;
    options.fast = false;
    return true;
}

// Replaces the command chosen before; ParseOptions looks for this after each setter and stops
// there.
bool SetHelp(Options& options, const std::string&, std::string&) {
    options.command = Command::Help;
    return true;
}

bool SetVersion(Options& options, const std::string&, std::string&) {
    options.command = Command::Version;
    return true;
}

bool SetMap(Options& options, const std::string& value, std::string& error) {
    if (value.empty()) return Refuse(error, CliText::BadMap, value);
    options.mapPath = value;
    return true;
}

bool SetMaxReadErrors(Options& options, const std::string& value, std::string& error) {
    // Zero is accepted here, unlike in the setters for sizes, receivers and waits.
    const std::optional<long long> parsed = ParseCount(value);
    if (!parsed) return Refuse(error, CliText::BadMaxReadErrors, value);
    options.maxReadErrors = *parsed;
    return true;
}

bool SetMaxTime(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseDuration(value);
    if (!parsed) return Refuse(error, CliText::BadMaxTime, value);
    options.maxTimeMs = *parsed;
    return true;
}

bool SetSize(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseCount(value);
    // Zero needs its own test, because 0 % 512 is 0 as well. 1048576 passes as 2048 * 512, while
    // 1000 is refused.
    if (!parsed || *parsed <= 0 || *parsed % 512 != 0) return Refuse(error, CliText::BadSize, value);
    options.size = *parsed;
    return true;
}

bool SetReceivers(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseCount(value);
    if (!parsed || *parsed <= 0 || *parsed > 10000) return Refuse(error, CliText::BadReceivers, value);
    options.receivers = *parsed;
    return true;
}

// udpcast takes whole seconds.
bool SetMaxWait(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseDuration(value);
    if (!parsed || *parsed <= 0) return Refuse(error, CliText::BadMaxWait, value);
    // The division drops fractions, so "1500ms" becomes 1 second; "500ms" would become 0 and is
    // raised to 1.
    options.maxWaitSeconds = std::max(1LL, *parsed / 1000);
    return true;
}

bool SetReceiveTimeout(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseDuration(value);
    if (!parsed || *parsed <= 0) return Refuse(error, CliText::BadReceiveTimeout, value);
    // Rounded as in SetMaxWait: down to whole seconds, but never below 1.
    options.receiveTimeoutSeconds = std::max(1LL, *parsed / 1000);
    return true;
}

bool SetInterface(Options& options, const std::string& value, std::string& error) {
    if (value.empty()) return Refuse(error, CliText::BadInterface, value);
    options.interface = value;
    return true;
}

// Bits per second, with k, m or g as udp-sender takes them.
bool SetMaxBitrate(Options& options, const std::string& value, std::string& error) {
    std::string digits = value;
    // One lower-case unit letter is taken off for the check only. "5m" is checked as 5, whereas
    // "5M" and "5kk" still contain a letter and are refused.
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'm' || digits.back() == 'g')) digits.pop_back();
    const std::optional<long long> parsed = ParseCount(digits);
    if (!parsed || *parsed == 0) return Refuse(error, CliText::BadMaxBitrate, value);
    // The text is stored with its unit, not as the parsed number.
    options.maxBitrate = value;
    return true;
}

bool SetProgress(Options& options, const std::string& value, std::string& error) {
    // Names must match exactly; a missing value matches none of them and is refused too.
    constexpr struct {
        const char* name;
        ProgressStyle style;
    } kStyles[] = {{"auto", ProgressStyle::Auto}, {"lines", ProgressStyle::Lines}, {"none", ProgressStyle::None}};
    for (const auto& s : kStyles)
        if (value == s.name) {
            options.progress = s.style;
            return true;
        }
    return Refuse(error, CliText::BadProgress, value);
}

bool SetProgressInterval(Options& options, const std::string& value, std::string& error) {
    const std::optional<long long> parsed = ParseDuration(value);
    if (!parsed || *parsed <= 0) return Refuse(error, CliText::BadProgressInterval, value);
    // Stays in milliseconds, so "500ms" is kept as 500 and not rounded to seconds.
    options.progressIntervalMs = *parsed;
    return true;
}

// Masks with one bit for each command, for the `commands` field of the rows. The parser tests them
// against the bit of the command chosen.
constexpr unsigned kCopy = On(Command::Copy);
constexpr unsigned kDeploy = On(Command::Deploy);
// The commands that run a job with a log and progress.
constexpr unsigned kJobs = On(Command::Copy) | On(Command::Check) | On(Command::Deploy);
// Help and Version are not included, since no row of kCommands leads to them.
constexpr unsigned kEvery = On(Command::List) | On(Command::Info) | kJobs | On(Command::Mount) | On(Command::Umount);

using enum HelpColumn;

// The options, in the order of the help.
constexpr OptionRow kOptions[] = {
    {"--yes", nullptr, std::nullopt, kCopy | kDeploy, Short, CliText::HelpYes, Switch<&Options::yes>},
    {"--fast", nullptr, std::nullopt, kCopy, Short, CliText::HelpFast, SetFast},
    {"--exact", nullptr, std::nullopt, kCopy, Short, CliText::HelpExact, SetExact},
    {"--verify", nullptr, std::nullopt, kCopy, Short, CliText::HelpVerify, Switch<&Options::verify>},
    {"--debug", nullptr, std::nullopt, kJobs | On(Command::Mount), Short, CliText::HelpDebug, Switch<&Options::debug>},
    {"--map", nullptr, CliText::ArgFile, kCopy, Short, CliText::HelpMap, SetMap},
    {"--max-read-errors", nullptr, CliText::ArgCount, kCopy, Long, CliText::HelpMaxReadErrors, SetMaxReadErrors},
    {"--max-time", nullptr, CliText::ArgDuration, kCopy, Long, CliText::HelpMaxTime, SetMaxTime},
    {"--no-scrape", nullptr, std::nullopt, kCopy, Long, CliText::HelpNoScrape, Switch<&Options::noScrape>},
    {"--all-sectors", nullptr, std::nullopt, kCopy, Long, CliText::HelpAllSectors, Switch<&Options::allSectors>},
    {"--zero-free", nullptr, std::nullopt, kCopy, Long, CliText::HelpZeroFree, Switch<&Options::zeroFree>},
    {"--ignore-damage", nullptr, std::nullopt, kCopy, Long, CliText::HelpIgnoreDamage, Switch<&Options::ignoreDamage>},
    {"--raw", nullptr, std::nullopt, kCopy, Long, CliText::HelpRaw, Switch<&Options::raw>},
    {"--size", nullptr, CliText::ArgBytes, kCopy, Long, CliText::HelpSize, SetSize},
    {"--receivers", nullptr, CliText::ArgCount, kDeploy, Long, CliText::HelpReceivers, SetReceivers},
    {"--interface", nullptr, CliText::ArgInterface, kDeploy, Long, CliText::HelpInterface, SetInterface},
    {"--max-wait", nullptr, CliText::ArgDuration, kDeploy, Long, CliText::HelpMaxWait, SetMaxWait},
    {"--receive-timeout", nullptr, CliText::ArgDuration, kDeploy, Long, CliText::HelpReceiveTimeout, SetReceiveTimeout},
    {"--max-bitrate", nullptr, CliText::ArgRate, kDeploy, Long, CliText::HelpMaxBitrate, SetMaxBitrate},
    {"--grow", nullptr, std::nullopt, kCopy, Long, CliText::HelpGrow, Switch<&Options::grow>},
    {"--shrink", nullptr, std::nullopt, kCopy, Long, CliText::HelpShrink, Switch<&Options::shrink>},
    {"--new-ids", nullptr, std::nullopt, kCopy, Long, CliText::HelpNewIds, Switch<&Options::newIds>},
    {"--progress", nullptr, CliText::ArgStyle, kJobs, Long, CliText::HelpProgress, SetProgress},
    {"--progress-interval", nullptr, CliText::ArgDuration, kJobs, Long, CliText::HelpProgressInterval,
     SetProgressInterval},
    {"--help", "-h", std::nullopt, kEvery | kAlone, Short, CliText::HelpHelp, SetHelp},
    {"--version", nullptr, std::nullopt, kAlone, Short, CliText::HelpVersion, SetVersion},
};

// The last number is the exact count of operands ParseOptions demands. For deploy it includes the
// word "send" or "receive", so "deploy send IMAGE" has two.
constexpr CommandRow kCommands[] = {
    {"list", Command::List, 0},     {"info", Command::Info, 1},     {"copy", Command::Copy, 2},
    {"check", Command::Check, 1},   {"mount", Command::Mount, 2},   {"umount", Command::Umount, 1},
    {"deploy", Command::Deploy, 2},
};

// These rows affect the help only; which options a command accepts is decided by the `commands`
// masks in kOptions. Names must be spelled as there, because the help silently leaves out a name
// it cannot find. In the row for copy the string pieces are joined without a blank, so the leading
// '|' also separates the names. Deploy has one row in kCommands but two here.
constexpr CommandHelp kCommandHelp[] = {
    {"list", "", std::nullopt, CliText::AboutList},
    {"info", "", CliText::OperandImage, CliText::AboutInfo},
    {"copy",
     "--debug --yes --fast --exact --verify --map"
     "|--max-read-errors --max-time --no-scrape --all-sectors --zero-free"
     "|--ignore-damage --grow --shrink --new-ids"
     "|--progress --raw --size",
     CliText::OperandSourceTarget, CliText::AboutCopy},
    {"check", "--debug --progress", CliText::OperandImage, CliText::AboutCheck},
    {"mount", "--debug", CliText::OperandImageFolder, CliText::AboutMount},
    {"umount", "", CliText::OperandFolder, CliText::AboutUmount},
    {"deploy send", "--receivers --interface --max-wait --max-bitrate", CliText::OperandImage,
     CliText::AboutDeploySend},
    {"deploy receive", "--yes --interface --max-wait --receive-timeout", CliText::OperandTarget,
     CliText::AboutDeployReceive},
};

}  // namespace

// The spans refer to constant arrays that exist for the whole run, so callers may keep pointers to
// the rows.
std::span<const OptionRow> OptionTable() { return kOptions; }
std::span<const CommandRow> CommandTable() { return kCommands; }
std::span<const CommandHelp> CommandHelpTable() { return kCommandHelp; }

// `value` is written only when the argument contains "=value"; otherwise it keeps what it held, so
// the caller has to clear it beforehand.
const OptionRow* FindOption(std::string_view argument, std::string& value, bool& inlineValue) {
    inlineValue = false;
    // Demanding "=" right after the name keeps options with a common beginning apart:
    // "--progress-interval=5s" has "-" where "--progress" needs "=", so the search goes on to the
    // longer name. "--debug=1" finds nothing, as a switch takes no value.
    for (const OptionRow& option : kOptions) {
        const std::string_view name = option.name;
        if (argument == name || (option.alias != nullptr && argument == option.alias)) return &option;
        // Only an option with an argument takes "=value".
        if (option.argument && argument.size() > name.size() && argument.starts_with(name) &&
            argument[name.size()] == '=') {
            // "--map=" gives an empty value with `inlineValue` set, so the parser does not take
            // the next argument in its place and SetMap refuses it.
            value = argument.substr(name.size() + 1);
            inlineValue = true;
            return &option;
        }
    }
    return nullptr;
}

}  // namespace platix::cli
