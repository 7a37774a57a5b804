// The names DOS gives directory entries, for the targets that hold a tree
// file to DOS's rules (the DOS target; the test machine when it stands for
// one).
#ifndef QV_DOS_NAME_RULE_H
#define QV_DOS_NAME_RULE_H

// Whether DOS could give an entry this name: a stem of 1..8 cells and, after
// one dot, an extension of 1..3. A cell is any byte from 80h on, or one
// that FAT's short names allow: A..Z, 0..9, the punctuation
// !#$%&'()-@^_`{}~, and a blank inside a part (a part is padded with blanks,
// so none can begin the name or end a part). Lower-case letters are not
// such a cell: DOS makes them upper case, and would find another entry.
int dos_name_valid(const char* name);

#endif
