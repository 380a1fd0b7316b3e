#pragma once

#include <functional>

// Starts the window toolkit, opens the query window and runs until the program ends.
// For tests: loading runs as the first step of opening the query window, started once it is
// shown; the program itself passes neither.
int runProgram(int argc, char **argv, const std::function<void()> &started = {},
               const std::function<void()> &loading = {});
