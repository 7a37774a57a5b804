// namesplit: prints the name part of "qv.EXE" and the extension of "qv.exe".
#include "namesplit.h"

#include "../platform/platform.h"

int main(void) {
    char* ext = fext("qv.exe");
    char* name = fname("qv.EXE");
    plat_printf("F :TULO.EXE\n FN:%s \n FE:%s \n", name, ext);
    return 0;
}
