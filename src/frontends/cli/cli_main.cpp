// platix-cli: list disks, inspect and check images, and copy between disks and
// image files without a desktop.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_options.h"
#include "device/console.h"
#include "shell/app_state.h"

// Parses the arguments, then hands over to one Run function, whose return value becomes the exit
// code. Usage errors and exceptions are reported on standard error, which keeps standard output
// for results.
int main(int argc, char** argv) {
    using namespace platix::cli;
    platix::PrepareConsoleOutput();
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    // A refused command line prints the reason first and the whole help after it, both on standard
    // error; help that was asked for goes to standard output.
    if (!ParseOptions(args, options, error)) {
        std::cerr << "platix-cli: " << error << "\n\n" << UsageText();
        return kExitUsage;
    }
    try {
        switch (options.command) {
            case Command::Help: std::cout << UsageText(); return kExitDone;
            case Command::Version: std::cout << "platix-cli " << platix::ProductTitle() << '\n'; return kExitDone;
            case Command::List: return RunList(options, std::cout, std::cerr);
            case Command::Info: return RunInfo(options, std::cout, std::cerr);
            case Command::Copy: return RunCopy(options, std::cout, std::cerr);
            case Command::Check: return RunCheck(options, std::cout, std::cerr);
            case Command::Mount: return RunMount(options, std::cout, std::cerr);
            case Command::Umount: return RunUmount(options, std::cout, std::cerr);
            case Command::Deploy: return RunDeploy(options, std::cout, std::cerr);
        }
    } catch (const std::exception& e) {
        // Catching here turns an exception from a command into a message and an exit code instead
        // of an abrupt end of the program.
        std::cerr << "platix-cli: " << e.what() << '\n';
        return kExitTerminated;
    }
    return kExitUsage;
}
