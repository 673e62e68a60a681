// The command line's tables: every option parses for its commands and only for
// them, the help is made from the same rows, every text of the catalogue is there,
// and operands are told apart without the desktop's drive tables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/cli/cli_option_table.h"
#include "frontends/cli/cli_operands.h"
#include "frontends/cli/cli_options.h"
#include "frontends/cli/cli_texts.h"
#include "support/memory_backend.h"

namespace platix::cli {
namespace {

// A value each option with an argument takes.
std::string GoodValue(const OptionRow& option) {
    // Options that share an argument text share a value, so a new argument kind that refuses "3"
    // needs a case of its own. The argument is dereferenced here and must be set; both callers
    // test that first.
    switch (*option.argument) {
        case CliText::ArgDuration: return "90s";
        case CliText::ArgStyle: return "lines";
        case CliText::ArgBytes: return "1024";
        case CliText::ArgRate: return "100m";
        default: return "3";
    }
}

// deploy wants a word as its first operand, so it gets a fixed pair. Another command gets "x" as
// often as its row counts operands, for example {"x", "x"} for two.
std::vector<std::string> OperandsOf(const CommandRow& command) {
    if (command.command == Command::Deploy) return {"send", "x.imgc"};
    return std::vector<std::string>(command.operands, "x");
}

// Crosses both tables, so a new row in either is tried without touching these loops. The parse
// must succeed exactly where the option's command bits include the command.
TEST(CliOptionTable, EveryOptionParsesForItsCommandsOnly) {
    for (const OptionRow& option : OptionTable()) {
        for (const CommandRow& command : CommandTable()) {
            SCOPED_TRACE(std::string(command.name) + " " + option.name);
            std::vector<std::string> spellings{option.name};
            // An option with an argument is tried as one word, name=value, and as two words; a
            // flag has only its bare name.
            if (option.argument) spellings = {option.name + std::string("=") + GoodValue(option), option.name};
            for (const std::string& spelling : spellings) {
                std::vector<std::string> args{command.name, spelling};
                // The value has to stand directly behind the name, since the parser takes the next
                // argument for it. Pushed after the operands, it would let the option swallow an
                // operand.
                if (option.argument && spelling == option.name) args.push_back(GoodValue(option));
                for (const std::string& operand : OperandsOf(command)) args.push_back(operand);
                Options o;
                std::string error;
                const bool parsed = ParseOptions(args, o, error);
                if ((option.commands & On(command.command)) != 0) {
                    EXPECT_TRUE(parsed) << error;
                    // --help turns the result into Command::Help, so the operands behind it are
                    // not compared.
                    if (std::string(option.name) != "--help") {
                        EXPECT_EQ(o.operands, OperandsOf(command));
                    }
                } else {
                    EXPECT_FALSE(parsed);
                    // The message repeats the argument as typed, so the one-word spelling is
                    // expected together with its "=value" part.
                    EXPECT_EQ(error, "未知选项: " + spelling);
                }
            }
        }
    }
}

// One Options object goes through these calls in turn, so the later checks also need ParseOptions
// to overwrite what an earlier call left in it.
TEST(CliOptionTable, OptionsStandingAloneAndTheirValues) {
    Options o;
    std::string error;
    for (const char* help : {"--help", "-h", "help"}) {
        ASSERT_TRUE(ParseOptions({help}, o, error)) << help;
        EXPECT_EQ(o.command, Command::Help);
    }
    ASSERT_TRUE(ParseOptions({"--version"}, o, error));
    EXPECT_EQ(o.command, Command::Version);
    // The first argument is read as a command name, so an option there is reported as an unknown
    // command, not as an unknown option.
    EXPECT_FALSE(ParseOptions({"--yes"}, o, error));
    EXPECT_EQ(error, "未知命令: --yes");
    // -h wins over the rest of the line: neither the unknown --bogus nor the second operand that
    // copy lacks is reported.
    ASSERT_TRUE(ParseOptions({"copy", "a", "-h", "--bogus"}, o, error));
    EXPECT_EQ(o.command, Command::Help);
    // A value is the next argument, whatever it looks like.
    ASSERT_TRUE(ParseOptions({"copy", "--map", "--yes", "a", "b"}, o, error)) << error;
    EXPECT_EQ(o.mapPath, "--yes");
    EXPECT_FALSE(o.yes);
    ASSERT_TRUE(ParseOptions({"deploy", "send", "--max-wait=1500ms", "--receivers", "12", "x"}, o, error));
    // The wait is kept in whole seconds and the rest is dropped: 1500 ms gives 1.
    EXPECT_EQ(o.maxWaitSeconds, 1);
    EXPECT_EQ(o.receivers, 12);
    ASSERT_TRUE(ParseOptions({"copy", "--max-time", "2h", "--max-read-errors=0", "--size", "1024", "-", "b"}, o,
                             error));
    EXPECT_EQ(o.maxTimeMs, 2 * 3600 * 1000);
    // Zero is a valid limit and must not be refused like a missing value.
    EXPECT_EQ(o.maxReadErrors, 0);
    EXPECT_EQ(o.size, 1024);
    // Of the two levels the last one named counts; neither: the job's default.
    ASSERT_TRUE(ParseOptions({"copy", "--fast", "--exact", "a", "b"}, o, error));
    EXPECT_TRUE(o.exact);
    EXPECT_FALSE(o.fast);
    ASSERT_TRUE(ParseOptions({"copy", "--exact", "--fast", "a", "b"}, o, error));
    EXPECT_FALSE(o.exact);
    EXPECT_TRUE(o.fast);
    ASSERT_TRUE(ParseOptions({"copy", "a", "b"}, o, error));
    // The call before left fast set, so this holds only when the parser starts from the defaults.
    EXPECT_FALSE(o.exact || o.fast);
    const struct {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"copy", "--size", "1000", "a", "b"}, "--size 需要一个 512 的正整数倍的字节数: 1000"},
        {{"copy", "a", "b", "--max-time"}, "--max-time 需要一个时长 (如 90s, 15m, 2h): "},
        {{"copy", "--fast=1", "a", "b"}, "未知选项: --fast=1"},
        {{"check", "--progress", "bar", "a"}, "--progress 需要 auto, lines 或 none: bar"},
        {{"deploy", "send", "--receivers", "10001", "x"}, "--receivers 需要 1 到 10000 之间的整数: 10001"},
        {{"deploy", "copy", "x"}, "deploy 需要 send 或 receive: copy"},
        {{"info", "a", "b"}, "命令 info 需要 1 个参数"},
    };
    // The whole message is compared, including the value at its end. With --max-time as the last
    // argument there is no value, so that message stops after the colon and space.
    for (const auto& r : refused) {
        EXPECT_FALSE(ParseOptions(r.args, o, error)) << r.error;
        EXPECT_EQ(error, r.error);
    }
}

TEST(CliOptionTable, TheHelpShowsEveryOptionAndEveryCommandLineNamesItsOwnOptions) {
    const std::string help = UsageText();
    std::set<std::string> names;
    for (const OptionRow& option : OptionTable()) {
        // insert().second is false when the name is already in the set, which catches an option
        // listed in two rows.
        EXPECT_TRUE(names.insert(option.name).second) << "twice: " << option.name;
        std::string label = std::string("\n  ") + option.name;
        if (option.argument) label += std::string(" ") + Text(*option.argument);
        // The two spaces behind the label keep a longer name that begins the same way from
        // counting as a match.
        EXPECT_NE(help.find(label + "  "), std::string::npos) << option.name;
    }
    for (const CommandHelp& line : CommandHelpTable()) {
        const std::string words = line.words;
        // Without a space find gives npos, and substr then returns the whole text, so a command
        // line of one word works too.
        const std::string name = words.substr(0, words.find(' '));
        const CommandRow* command = nullptr;
        for (const CommandRow& c : CommandTable())
            if (name == c.name) command = &c;
        // Must stop the test here, because the pointer is dereferenced for the command's bit
        // below.
        ASSERT_NE(command, nullptr) << words;
        EXPECT_NE(help.find("\n  " + words), std::string::npos) << words;
        std::string options = line.options;
        // Alternatives joined by a bar become separate words, so the loop below has one separator
        // to deal with.
        for (char& c : options)
            if (c == '|') c = ' ';
        // Cuts the text at single spaces. min turns the npos of the last word into the size, so
        // the next position lies past the end and the loop stops. Two spaces in a row would give
        // an empty word, which fails as an unknown option.
        for (std::size_t at = 0; at < options.size();) {
            const std::size_t end = std::min(options.find(' ', at), options.size());
            const std::string option = options.substr(at, end - at);
            at = end + 1;
            // Stays false for a name that no row has, so a misspelt option fails like one that
            // belongs to another command.
            bool applies = false;
            for (const OptionRow& o : OptionTable())
                if (option == o.name) applies = (o.commands & On(command->command)) != 0;
            EXPECT_TRUE(applies) << words << ": " << option;
        }
    }
}

// The words the bash completion offers after `marker` ("copy)"): its options="..." list.
std::set<std::string> CompletionOffers(const std::string& script, const std::string& marker) {
    // The line break and eight spaces tie the match to a case label at that indent; reindenting
    // the script breaks the search.
    const std::size_t at = script.find("\n        " + marker);
    const std::size_t start = script.find("options=\"", at);
    if (at == std::string::npos || start == std::string::npos) return {};
    // 9 is the length of options=" with its quote, so the words begin right behind it and end
    // before the next quote.
    const std::size_t end = script.find('"', start + 9);
    std::istringstream words(script.substr(start + 9, end - start - 9));
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

TEST(CliOptionTable, TheBashCompletionOffersEachCommandsOptions) {
    std::ifstream file(PLATIX_COMPLETION_FILE);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    // These rows are written by hand: a new command in the table is not checked against the script
    // until it gets a row here.
    const struct {
        Command command;
        std::string marker;
    } commands[] = {{Command::Copy, "copy)"},
                    {Command::Deploy, "deploy)"},
                    {Command::Check, "check)"},
                    {Command::Info, "info)"},
                    {Command::Mount, "mount)"},
                    {Command::Umount, "umount)"}};
    for (const auto& c : commands) {
        std::set<std::string> expected;
        for (const OptionRow& option : OptionTable())
            if ((option.commands & On(c.command)) != 0) expected.insert(option.name);
        // Equality of the sets fails for an option the script lacks as well as for one it offers
        // wrongly; order does not matter.
        EXPECT_EQ(CompletionOffers(script, c.marker), expected) << c.marker;
    }
}

TEST(CliTexts, EveryTextIsThereAndTakesItsValuesInOrder) {
    // Walks the enum by number, so its values must run from 0 without gaps and Count_ must stay
    // last.
    for (int i = 0; i < static_cast<int>(CliText::Count_); ++i)
        EXPECT_STRNE(Text(static_cast<CliText>(i)), "") << i;
    EXPECT_EQ(Text(CliText::MapOfAnotherSource, {"m", "10", "20"}), "映射文件属于另一个源: m 描述 10 字节, 源有 20 字节");
    // One value may fill several places: the path is given once and appears twice.
    EXPECT_EQ(Text(CliText::MountedReadOnly, {"/mnt/x"}),
              "镜像已以只读方式挂载于 /mnt/x. 用完后请运行: platix-cli umount /mnt/x\n");
    // A value is put in as it stands, even where it looks like a placeholder.
    EXPECT_EQ(Text(CliText::UnknownOption, {"{2}"}), "未知选项: {2}");
    // A placeholder without a value stays in the text as it is.
    EXPECT_EQ(Text(CliText::OperandCount, {"copy"}), "命令 copy 需要 {2} 个参数");
}

TEST(CliOperands, NamesAreToldApartByTheListOfDisksAlone) {
    testing::MemoryBackend backend;
    ScopedDeviceBackend use(backend);
    backend.AddDisk(2, 1 << 20);
    backend.AddFile("/images/a.img", std::vector<std::uint8_t>(4096, 1));
    TDeviceTable disk;
    disk.DeviceNumber = 2;
    disk.DevicePath = backend.PhysicalDrivePath(2);
    const std::vector<TDeviceTable> disks{disk};
    // The list holds disk 2 alone, so "3" is a device but no disk. "0002" is a file although its
    // number is 2, and new.imgc is a file although the backend was never given it.
    const struct {
        std::string name;
        OperandKind kind;
    } cases[] = {
        {"-", OperandKind::Stream},
        {"2", OperandKind::Disk},
        {backend.PhysicalDrivePath(2), OperandKind::Disk},
        {"3", OperandKind::OtherDevice},
        {"/dev/sdz", OperandKind::OtherDevice},
        {"\\\\.\\PhysicalDrive7", OperandKind::OtherDevice},
        {"/images/a.img", OperandKind::File},
        {"/images/new.imgc", OperandKind::File},
        {"0002", OperandKind::File},
    };
    for (const auto& c : cases) {
        const Operand operand = ResolveOperand(c.name, disks);
        EXPECT_EQ(operand.Kind, c.kind) << c.name;
        // The disk pointer is set for a listed disk and null for the other kinds, so the kind must
        // be checked before it is used.
        EXPECT_EQ(operand.Disk != nullptr, c.kind == OperandKind::Disk) << c.name;
    }
    // Without a list, a disk's name is a device that is no disk of it.
    EXPECT_EQ(ResolveOperand("2", {}).Kind, OperandKind::OtherDevice);
}

}  // namespace
}  // namespace platix::cli
