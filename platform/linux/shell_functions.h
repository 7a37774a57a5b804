// The shell functions of shell/, built into the program for qv --init.
#ifndef QV_LINUX_SHELL_FUNCTIONS_H
#define QV_LINUX_SHELL_FUNCTIONS_H

// The shell function of shell/qv.<shell> for "bash", "zsh" or "fish", as it
// was built into the program; null for any other shell.
const char* shell_function(const char* shell);

#endif
