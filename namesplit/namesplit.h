// Name part and extension of a DOS path.
#ifndef NAMESPLIT_H
#define NAMESPLIT_H

// The name part of the path's final component, without its extension, at
// most 8 characters; empty when the path ends in a separator or its final
// component is "." or "..". A fresh heap string the caller frees with
// plat_free, or null when the heap cannot supply it.
char* fname(const char* path);

// The extension of the path's final component without its dot, at most 3
// characters; empty when there is none. A fresh heap string as for fname.
char* fext(const char* path);

#endif
