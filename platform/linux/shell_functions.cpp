// The shell functions of shell/, built into the program so that
// `qv --init SHELL` prints the very function that is installed.
#include <string.h>

#include "shell_functions.h"
#include "shell_functions.inc"

const char* shell_function(const char* shell) {
    if (strcmp(shell, "bash") == 0) return SHELL_BASH;
    if (strcmp(shell, "zsh") == 0) return SHELL_ZSH;
    if (strcmp(shell, "fish") == 0) return SHELL_FISH;
    return nullptr;
}
