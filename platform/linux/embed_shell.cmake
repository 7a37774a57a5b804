# Writes the shell functions shell/qv.bash, qv.zsh and qv.fish into a C++
# header as zero-terminated byte arrays SHELL_BASH, SHELL_ZSH, SHELL_FISH.
#   cmake -DSHELL_DIR=<shell/> -DOUT=<header> -P embed_shell.cmake
# The header is replaced only when it changes, so that nothing is rebuilt
# for nothing.
set(text "// Made from ${SHELL_DIR}/qv.* by embed_shell.cmake: edit those files.\n")
foreach(shell bash zsh fish)
  file(READ ${SHELL_DIR}/qv.${shell} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(TOUPPER ${shell} name_upper)
  string(APPEND text "static const char SHELL_${name_upper}[] = {${bytes}0};\n")
endforeach()
file(WRITE ${OUT}.new "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
file(REMOVE ${OUT}.new)
