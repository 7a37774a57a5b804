// The shell functions of shell/, built into the program so that
// `qv --init SHELL` prints the very function that is installed.
#include <string.h>

#include "shell_functions.h"
#include "shell_functions.inc"

const char* shell_function(const char* shell) {
    if (strcmp(shell, "bash") == 0) return kShellBash;
    if (strcmp(shell, "zsh") == 0) return kShellZsh;
    if (strcmp(shell, "fish") == 0) return kShellFish;
    return nullptr;
}
