// Start-up code of the DOS programs, and the interrupt handlers qv installs.
//
// DOS loads a .COM file at offset 100h of a segment that begins with the
// program segment prefix and starts it there with all segment registers on
// that segment. The code was compiled for 32-bit operands in 16-bit mode, so
// a 386 is needed; the data lies in its own 64 KB segment right after the
// code in the file (see dos.ld). The start-up checks the processor, the DOS
// version and the memory DOS gave, shrinks the program's memory block to the
// two segments, points DS, ES and SS at the data segment with the stack at
// its top, clears the bss and calls main; main's result is the exit code.
#include "dos.h"

uint16_t dos_psp;

asm(R"(
    .section .text.start, "ax", @progbits
    .code16
    .globl _start
_start:
    cld
    # An 8086 keeps bits 12..15 of FLAGS set, a 286 in real mode keeps them
    # clear; a 386 lets a program set bits 12..14.
    pushfw
    popw %bx
    movw %bx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je .Lno386
    movw %bx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %bx
    popfw
    testw $0x7000, %ax
    jz .Lno386

    # DOS 3.3 or later: the critical-error answer "fail" and the services
    # used need it.
    movb $0x30, %ah
    int $0x21
    cmpb $3, %al
    ja .Ldos_ok
    jb .Lold_dos
    cmpb $30, %ah
    jb .Lold_dos
.Ldos_ok:

    # The memory block DOS gave ends at the segment in PSP:0002; it must
    # reach the end of the 64 KB data segment.
    movw %cs, %si
    addw $__data_paras, %si
    movw %si, %bx
    addw $0x1000, %bx
    jc .Lno_memory
    cmpw 0x0002, %bx
    ja .Lno_memory
    # Keep only what the program uses, so that memory beyond it stays free.
    movw %cs, %ax
    subw %ax, %bx
    movb $0x4A, %ah
    int $0x21

    cli
    movw %si, %ss
    movl $__stack_top - 4, %esp
    sti
    movw %si, %ds
    movw %si, %es
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movw %cs, dos_psp
    xorl %ebp, %ebp
    calll main
    movb $0x4C, %ah
    int $0x21

.Lno386:
    movw $.Lmsg_386, %dx
    jmp .Lfail
.Lold_dos:
    movw $.Lmsg_dos, %dx
    jmp .Lfail
.Lno_memory:
    movw $.Lmsg_memory, %dx
.Lfail:
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

.Lmsg_386:
    .ascii "This program needs a 386 or later.\r\n$"
.Lmsg_dos:
    .ascii "This program needs DOS 3.3 or later.\r\n$"
.Lmsg_memory:
    .ascii "Not enough memory.\r\n$"

    # Ctrl-C and Ctrl-Break (int 23h): returning with IRET tells DOS to go
    # on with the interrupted call instead of ending the program.
    .globl dos_break_handler
dos_break_handler:
    iret

    # Critical errors (int 24h): answer "fail" (3), so that the DOS call
    # reports an error to its caller; where DOS does not allow that, answer
    # "ignore" (0), which DOS turns into "fail" where that is not allowed
    # either. Never "abort" and never "retry": the program is not ended and
    # does not wait for an empty drive.
    .globl dos_critical_handler
dos_critical_handler:
    movb $3, %al
    testb $0x08, %ah
    jnz 1f
    movb $0, %al
1:  iret

    .code16gcc
    .previous
)");
