#pragma once

#include <functional>

// Starts the window toolkit, opens the query window and runs until the program ends.
// started runs once the query window is shown; the program itself passes nothing.
int runProgram(int argc, char **argv, const std::function<void()> &started = {});
