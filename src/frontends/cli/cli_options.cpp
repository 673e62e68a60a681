/*
 * Turns the arguments into Options and builds the help text, both from the option and command
 * tables. ParseOptions settles the command first, because it determines which options are accepted
 * and how many operands are required. It then runs each option's setter in the order given, so a
 * later option can override an earlier one. UsageText joins fixed texts with a block for each
 * command and option, aligned by display width.
 */
#include "frontends/cli/cli_options.h"

#include <cstddef>
#include <string_view>

#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_option_table.h"
#include "frontends/cli/cli_texts.h"

namespace platix::cli {
namespace {

// The column where a command's description starts in the help.
constexpr std::size_t kAboutColumn = 37;

// `text` with each line after the first indented by `indent` blanks.
std::string Indented(std::string_view text, std::size_t indent) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(indent, ' ');
    }
    return out;
}

std::string OptionLabel(const OptionRow& option) {
    std::string label = option.name;
    if (option.argument) label += std::string(" ") + Text(*option.argument);
    return label;
}

const OptionRow* OptionNamed(std::string_view name) {
    for (const OptionRow& option : OptionTable())
        if (name == option.name) return &option;
    return nullptr;
}

// A command's line ("  copy [--debug] ... SOURCE TARGET") and its description under
// it, or beside it when the line is short and has no options.
void AppendCommandHelp(std::string& text, const CommandHelp& command) {
    std::string head = std::string("  ") + command.words;
    // The first option starts one blank after the command's words. Later lines get one blank less
    // than that, because each option brings its own: for "  copy", six blanks and then " [" put
    // every first bracket in the same column.
    const std::size_t continuation = DisplayWidth(head) + 1;
    std::string_view names = command.options;
    // Each round takes the names up to the next '|' as one line; `i` serves only to leave out the
    // line break before the first.
    for (std::size_t i = 0; !names.empty(); ++i) {
        const std::size_t bar = names.find('|');
        std::string_view line = names.substr(0, bar);
        names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
        if (i > 0) head += '\n' + std::string(continuation - 1, ' ');
        while (!line.empty()) {
            const std::size_t blank = line.find(' ');
            const OptionRow* option = OptionNamed(line.substr(0, blank));
            if (option != nullptr) head += " [" + OptionLabel(*option) + "]";
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        }
    }
    if (command.operands) head += std::string(" ") + Text(*command.operands);
    // A description may name the system's disks ({1}).
    const std::string about = Text(command.about, {Text(CliText::DiskNames)});
    // Only the last line of the head counts for the width, since the description would stand
    // beside that one.
    const std::size_t lastLine = head.rfind('\n') == std::string::npos ? 0 : head.rfind('\n') + 1;
    const std::size_t width = DisplayWidth(std::string_view(head).substr(lastLine));
    // The test leaves at least two blanks before the description. "  list" with no operands is 6
    // wide, gets 31 blanks and reaches column 37; a head 36 wide sends the description to the next
    // line.
    if (*command.options == '\0' && width + 2 <= kAboutColumn)
        head.append(kAboutColumn - width, ' ');
    else
        head += '\n' + std::string(kAboutColumn, ' ');
    text += head + Indented(about, kAboutColumn) + '\n';
}

// An option's line ("  --map FILE  ...") with its further lines under the first.
void AppendOptionHelp(std::string& text, const OptionRow& option) {
    const std::size_t column = option.column == HelpColumn::Short ? 10 : 19;
    const std::string label = OptionLabel(option);
    const std::size_t width = DisplayWidth(label);
    // With a label 5 wide in the short column, 10 - 5 + 2 blanks follow, so the help starts at 2 +
    // 10 + 2 = 14, the indent of its further lines. A label wider than the column still gets two
    // blanks.
    text += "  " + label + std::string(width < column ? column - width + 2 : 2, ' ') +
            Indented(Text(option.help), 2 + column + 2) + '\n';
}

}  // namespace

std::string UsageText() {
    std::string text = std::string(Text(CliText::UsageHead)) + Text(CliText::CommandsHead);
    for (const CommandHelp& command : CommandHelpTable()) AppendCommandHelp(text, command);
    text += Text(CliText::OptionsHead);
    for (const OptionRow& option : OptionTable()) AppendOptionHelp(text, option);
    return text + Text(CliText::UsageTail) + Text(CliText::ExitCodesTable);
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    // Starts from the defaults, so nothing from an earlier call remains. After a failure `options`
    // may be partly filled and should not be used.
    options = Options{};
    if (args.empty()) {
        error = Text(CliText::MissingCommand);
        return false;
    }
    const std::string& first = args[0];
    std::string value;
    bool inlineValue = false;
    if (first == "help") {
        options.command = Command::Help;
        return true;
    }
    // Only options marked kAlone may stand in place of a command; another option in first position
    // ends up as an unknown command. Arguments after such an option are not read.
    if (const OptionRow* option = FindOption(first, value, inlineValue);
        option != nullptr && !inlineValue && (option->commands & kAlone) != 0)
        return option->set(options, {}, error);
    const CommandRow* chosen = nullptr;
    for (const CommandRow& c : CommandTable())
        if (first == c.name) chosen = &c;
    if (!chosen) {
        error = Text(CliText::UnknownCommand, {first});
        return false;
    }
    options.command = chosen->command;
    bool operandsOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is shorter than two characters and so counts as an operand, as does an empty
        // argument. After "--" even names that begin with "-" are operands.
        if (operandsOnly || a.size() < 2 || a[0] != '-') {
            options.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            operandsOnly = true;
            continue;
        }
        value.clear();
        const OptionRow* option = FindOption(a, value, inlineValue);
        // An option of another command is reported the same way as a misspelled one, for example
        // "--map" after "list".
        if (option == nullptr || (option->commands & On(chosen->command)) == 0) {
            error = Text(CliText::UnknownOption, {a});
            return false;
        }
        // "--name VALUE": the next argument, whatever it looks like.
        if (option->argument && !inlineValue && i + 1 < args.size()) value = args[++i];
        // If a value is expected but the arguments have run out, `value` is still empty here, and
        // the setter reports it.
        if (!option->set(options, value, error)) return false;
        // Returning at once lets "copy --help" succeed without its two operands.
        if (options.command == Command::Help) return true;
    }
    // Tested before the count, so "deploy disk.img" is told about send and receive rather than
    // about a missing operand. With no operand at all, the count below reports it.
    if (chosen->command == Command::Deploy && !options.operands.empty() && options.operands[0] != "send" &&
        options.operands[0] != "receive") {
        error = Text(CliText::DeployNeedsSendOrReceive, {options.operands[0]});
        return false;
    }
    if (options.operands.size() != chosen->operands) {
        error = Text(CliText::OperandCount, {chosen->name, std::to_string(chosen->operands)});
        return false;
    }
    return true;
}

}  // namespace platix::cli
