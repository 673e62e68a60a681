// The command line of platix-cli as tables: the commands, every option (its name,
// argument, the commands it belongs to, its help line and what it sets), and the
// commands' lines of the help. Parsing and the help are both made from them, so an
// option is one row.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontends/cli/cli_options.h"
#include "frontends/cli/cli_texts.h"

namespace platix::cli {

constexpr unsigned On(Command command) { return 1u << static_cast<unsigned>(command); }
// The option may also stand in place of the command ("platix-cli --version").
inline constexpr unsigned kAlone = 1u << 31;

// Where an option's help line starts: after a name of up to 10 columns (the
// first options of the help) or of up to 19.
enum class HelpColumn { Short, Long };

struct OptionRow {
    const char* name;   // "--map"
    const char* alias;  // another spelling ("-h"), or nullptr
    // What follows the name: "--map FILE" or "--map=FILE". None: a switch.
    std::optional<CliText> argument;
    unsigned commands;  // On(...) of the commands that take it, and kAlone
    HelpColumn column;
    CliText help;       // its line(s) in the help
    // Sets the option from its value (empty for a switch, or where the value is
    // missing); false with the usage error in `error`.
    bool (*set)(Options& options, const std::string& value, std::string& error);
};

struct CommandRow {
    const char* name;
    Command command;
    std::size_t operands;
};

// A command's lines in the help: its words, the options shown (names, a blank
// apart, '|' where a new line begins), its operands and what it does.
struct CommandHelp {
    const char* words;
    const char* options;
    std::optional<CliText> operands;
    CliText about;
};

std::span<const OptionRow> OptionTable();
std::span<const CommandRow> CommandTable();
std::span<const CommandHelp> CommandHelpTable();

// The option spelled `argument` ("--map", "--map=x", "-h"), or nullptr; `value`
// holds what follows "=", `inlineValue` tells whether there was one.
const OptionRow* FindOption(std::string_view argument, std::string& value, bool& inlineValue);

}  // namespace platix::cli
