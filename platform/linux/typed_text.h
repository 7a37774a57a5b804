// The text of the last key read, for plat_typed_text: a character beyond
// ASCII in UTF-8, "" for any other key.
#ifndef QV_LINUX_TYPED_TEXT_H
#define QV_LINUX_TYPED_TEXT_H

enum { TYPED_TEXT_SIZE = 5 };
extern char typed_text[TYPED_TEXT_SIZE];

#endif
