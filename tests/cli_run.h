#pragma once

// Runs the built vantorel-cli in a folder, as a user would from a shell, and gives its exit
// code and what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace vantorel::testing {

struct CliResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `wrapper`: a command put before the program (a tracer), or empty.
inline CliResult RunCli(const TempFolder& folder, const std::vector<std::string>& arguments,
                        const std::string& wrapper = "") {
    std::string command = "cd " + ShellQuote(folder.Path()) + " && " + wrapper +
                          " " VANTOREL_BINARY_DIR "/cli/vantorel-cli";
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    command += " >" + ShellQuote(folder / ".out") + " 2>" + ShellQuote(folder / ".err") +
               " </dev/null";
    const int status = std::system(command.c_str());
    CliResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder / ".out"),
                     ReadFile(folder / ".err")};
    std::remove((folder / ".out").c_str());
    std::remove((folder / ".err").c_str());
    return result;
}

}  // namespace vantorel::testing
