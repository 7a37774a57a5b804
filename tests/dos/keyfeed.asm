; KEYFEED.COM: runs a program with the keyboard BIOS (int 16h) taken over,
; for the DOS tests of qv.
;
;   KEYFEED keys screens report program [arguments]
;
; keys: the script, made by the tests:
;   0  "KF"
;   2  video mode to set before the run (FFh: leave it)
;   3  1: load the 8 x 8 font before the run (43 or 50 rows)
;   4  1: check the break and critical-error handlers at the first key wait,
;      with DOS's Ctrl-C check turned on before the run
;   5  1: also append the screen memory at each search (int 21h 4Eh) the
;      program makes, before DOS runs it
;   6  offset in the program's data segment where its stack's room starts,
;      0: do not look. At the program's first DOS call on a stack of its
;      own (SS not its code segment), that room below the stack pointer is
;      filled with 53h; each key read then finds how deep the stack went.
;   8  number of keys, then one word per key: character (low), scan code
;
; Each read of a key (functions 00h and 10h) first appends the screen memory
; (B000h in mode 7, else B800h) of the mode's size, the columns at 0040:004Ah
; times the rows, two bytes a cell, to the screens file (so does
; each search when the script asks for it), then takes
; the next key of the script; when the script has run out it gives Esc. A
; peek (01h, 11h) shows the next key; the shift state (02h, 12h) is 0.
;
; report: a record written when the program has ended:
;   0  "KR"
;   2  exit code, 3 exit type (int 21h 4Dh)
;   4  keys read, 6 keys in the script
;   8  1 when the program read more keys than the script held
;   9  video mode after the run, 10 rows after the run
;   11 1 when int 23h is back as before the run, 12 the same for int 24h
;   13 1 when DOS's Ctrl-C check is back as before the run
;   14 int 24h handler's answer with "fail" allowed, 15 with it not allowed
;   16 1 when the int 23h handler returned with IRET
;   17 1 when int 23h was the program's own during the run, 18 for int 24h
;   19 DOS's Ctrl-C check during the run
;   20 screens written
;   22 lowest offset of the program's stack room that was used (FFFFh: none)
;   24 error of EXEC (0: the program ran)
;   26 video mode at the first key wait, 27 active page then
;   28 rows at the first key wait
;   29 0
;   30 BIOS timer ticks (18.2 a second) from the start of the program to
;      its first key wait, 32 to its end

        cpu 386
        bits 16
        org 100h

KEY_MAX equ 4000

; An interrupt handler keeps the caller's registers but AX, and works with
; DS and ES on this program.
%macro handler_enter 0
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
%endmacro

%macro handler_leave 0
        pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
%endmacro

start:
        mov sp, stack_top
        mov [own_psp], cs
        mov bx, (program_end - $$ + 100h + 15) / 16
        mov ah, 4Ah                     ; keep only this program's memory
        int 21h

        mov si, 81h
        mov di, keys_name
        call next_word
        mov di, screens_name
        call next_word
        mov di, report_name
        call next_word
        mov di, program_name
        call next_word
        cmp byte [program_name], 0
        je usage
        call skip_blanks                ; the rest is the program's tail
        mov di, child_tail + 1
        xor cx, cx
.tail:  lodsb
        cmp al, 0Dh
        je .tail_end
        stosb
        inc cx
        jmp .tail
.tail_end:
        mov al, 0Dh
        stosb
        mov [child_tail], cl

        mov ax, 3D00h                   ; the key script
        mov dx, keys_name
        int 21h
        jc usage
        mov bx, ax
        mov ah, 3Fh
        mov cx, script_end - script
        mov dx, script
        int 21h
        pushf
        mov ah, 3Eh
        int 21h
        popf
        jc usage
        cmp word [script], 'KF'
        jne usage

        mov ah, 3Ch                     ; the screens and the report
        xor cx, cx
        mov dx, screens_name
        int 21h
        jc usage
        mov [screens_handle], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, report_name
        int 21h
        jc usage
        mov [report_handle], ax

        mov al, [script_mode]
        cmp al, 0FFh
        je .mode_done
        xor ah, ah
        int 10h
.mode_done:
        cmp byte [script_font], 1
        jne .font_done
        mov ax, 1112h
        xor bl, bl
        int 10h
.font_done:
        cmp byte [script_checks], 1
        jne .break_done
        mov ax, 3301h                   ; Ctrl-C check on
        mov dl, 1
        int 21h
.break_done:
        mov ax, 3300h
        int 21h
        mov [break_before], dl

        mov ax, 3523h
        int 21h
        mov [old23], bx
        mov [old23 + 2], es
        mov ax, 3524h
        int 21h
        mov [old24], bx
        mov [old24 + 2], es
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        push cs
        pop es
        mov ax, 2516h
        mov dx, keyboard
        int 21h
        call dos_hooked
        jz .searches_done
        mov ax, 2521h
        mov dx, dos_service
        int 21h
.searches_done:

        mov [exec_tail + 2], cs
        mov [exec_fcb1 + 2], cs
        mov [exec_fcb2 + 2], cs
        call ticks
        mov [start_ticks], ax
        mov [saved_sp], sp
        mov ax, 4B00h
        mov dx, program_name
        mov bx, exec_block
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov ds, bx
        mov es, bx
        jnc .ran
        mov [report_exec], ax
        jmp .after
.ran:   mov ah, 4Dh
        int 21h
        mov [report_exit], ax
.after:
        call ticks
        sub ax, [start_ticks]
        mov [report_ticks_end], ax
        push ds
        mov ax, 2516h
        lds dx, [old16]
        int 21h
        pop ds
        call dos_hooked
        jz .dos_back
        push ds
        mov ax, 2521h
        lds dx, [old21]
        int 21h
        pop ds
.dos_back:

        mov ax, 3523h                   ; the handlers put back?
        int 21h
        cmp bx, [old23]
        jne .v23
        mov ax, es
        cmp ax, [old23 + 2]
        jne .v23
        mov byte [report_v23], 1
.v23:   mov ax, 3524h
        int 21h
        cmp bx, [old24]
        jne .v24
        mov ax, es
        cmp ax, [old24 + 2]
        jne .v24
        mov byte [report_v24], 1
.v24:   push cs
        pop es
        mov ax, 3300h
        int 21h
        cmp dl, [break_before]
        jne .brk
        mov byte [report_break], 1
.brk:
        call video_mode
        mov [report_mode], al
        call video_rows
        mov [report_rows], al
        mov ax, [key_index]
        mov [report_keys], ax
        mov ax, [script_count]
        mov [report_total], ax

        mov ah, 40h
        mov bx, [report_handle]
        mov cx, report_end - report
        mov dx, report
        int 21h
        mov ah, 3Eh
        int 21h
        mov ah, 3Eh
        mov bx, [screens_handle]
        int 21h
        mov ax, 4C00h
        int 21h

usage:
        mov ah, 09h
        mov dx, usage_text
        int 21h
        mov ax, 4C02h
        int 21h

; ZF clear when the script has DOS calls watched: for its searches or for
; the stack.
dos_hooked:
        cmp byte [script_searches], 1
        je .yes
        cmp word [script_stack], 0
        jne .yes
        cmp al, al                      ; ZF set: not watched
        ret
.yes:   or sp, sp                       ; ZF clear (SP is never 0 here)
        ret

; Copies the next word of the command tail at SI to DI, zero-terminated.
next_word:
        call skip_blanks
.copy:  lodsb
        cmp al, ' '
        je .end
        cmp al, 09h
        je .end
        cmp al, 0Dh
        je .cr
        stosb
        jmp .copy
.cr:    dec si
.end:   mov byte [di], 0
        ret

skip_blanks:
        lodsb
        cmp al, ' '
        je skip_blanks
        cmp al, 09h
        je skip_blanks
        dec si
        ret

; AL: the current video mode.
video_mode:
        push bx
        mov ah, 0Fh
        int 10h
        and al, 7Fh
        pop bx
        ret

; AL: rows on the screen (25 without an EGA or later).
video_rows:
        push bx
        push es
        mov ah, 12h
        mov bl, 10h
        int 10h
        mov al, 25
        cmp bl, 10h
        je .done
        mov ax, 40h
        mov es, ax
        mov al, [es:84h]
        inc al
.done:  pop es
        pop bx
        ret

; ----------------------------------------------------------- int 16h ----

keyboard:
        cmp ah, 10h
        je key_read
        cmp ah, 00h
        je key_read
        cmp ah, 11h
        je key_peek
        cmp ah, 01h
        je key_peek
        cmp ah, 12h
        je key_shift
        cmp ah, 02h
        je key_shift
        jmp far [cs:old16]

key_shift:
        xor ax, ax
        iret

key_peek:
        push si
        mov si, [cs:key_index]
        call key_at
        pop si
        test ax, ax                     ; ZF clear: a key is there
        retf 2

; AX: the key at index SI of the script, or Esc past its end.
key_at:
        cmp si, [cs:script_count]
        jae .esc
        shl si, 1
        mov ax, [cs:script_keys + si]
        ret
.esc:   mov ax, 011Bh
        ret

; ----------------------------------------------------------- int 21h ----

; The program's stack room filled, at its first call on its own stack; a
; search (4Eh): the screen memory first; then DOS as ever.
dos_service:
        cmp byte [cs:stack_filled], 0
        jne .search
        push bp
        mov bp, sp
        push ax
        mov ax, ss
        cmp ax, [bp + 4]                ; the caller's CS: still on its first stack
        je .not_yet
        mov byte [cs:stack_filled], 1
        cmp word [cs:script_stack], 0
        je .not_yet
        pushf
        push cx
        push di
        push es
        mov es, ax
        mov di, [cs:script_stack]
        mov cx, sp
        sub cx, 16                      ; what lies just below the frames stays
        sub cx, di
        jbe .filled
        mov al, 53h
        cld
        rep stosb
.filled:
        pop es
        pop di
        pop cx
        popf
.not_yet:
        pop ax
        pop bp
.search:
        cmp byte [cs:script_searches], 1
        jne .dos
        cmp ah, 4Eh
        jne .dos
        push ax
        handler_enter
        call dump_screen
        handler_leave
        pop ax
.dos:   jmp far [cs:old21]

key_read:
        handler_enter
        cmp word [script_stack], 0
        je .no_stack
        call stack_scan
.no_stack:
        cmp byte [first_wait_done], 0
        jne .not_first
        mov byte [first_wait_done], 1
        call first_wait
.not_first:
        call dump_screen
        mov si, [key_index]
        cmp si, [script_count]
        jb .take
        mov byte [report_dry], 1
.take:  call key_at
        inc word [key_index]
        handler_leave
        iret

; The lowest byte of the program's stack room that no longer holds the
; pattern. SS is the program's data segment here.
stack_scan:
        mov di, [script_stack]
        mov cx, sp
.look:  cmp di, cx
        jae .found
        cmp byte [ss:di], 53h
        jne .found
        inc di
        jmp .look
.found: cmp di, [report_stack]
        jae .done
        mov [report_stack], di
.done:  ret

; Appends the screen memory to the screens file, with this program's
; handles (those of its own PSP).
dump_screen:
        mov ah, 51h
        int 21h
        mov [child_psp], bx
        mov ah, 50h
        mov bx, [own_psp]
        int 21h
        call video_mode
        mov dx, 0B800h
        cmp al, 7
        jne .colour
        mov dx, 0B000h
.colour:
        push dx
        call video_rows                 ; AL rows
        xor ah, ah
        push es
        mov bx, 40h
        mov es, bx
        mov bx, [es:4Ah]                ; columns
        pop es
        mul bx
        shl ax, 1
        mov cx, ax                      ; two bytes a cell
        pop dx
        push ds
        mov bx, [screens_handle]
        mov ds, dx
        xor dx, dx
        mov ah, 40h
        int 21h
        pop ds
        inc word [report_screens]
        mov ah, 50h
        mov bx, [child_psp]
        int 21h
        ret

; AX: the low word of the BIOS timer tick count.
ticks:
        push es
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Ch]
        pop es
        ret

; At the first wait for a key: the video state, and, when the script asks,
; the program's break and critical-error handlers, called as DOS calls them.
first_wait:
        call ticks
        sub ax, [start_ticks]
        mov [report_ticks_first], ax
        call video_mode
        mov [report_mode_run], al
        mov ah, 0Fh
        int 10h
        mov [report_page_run], bh
        call video_rows
        mov [report_rows_run], al
        cmp byte [script_checks], 1
        jne .done
        mov ax, 3300h
        int 21h
        mov [report_break_run], dl
        mov ax, 3523h
        int 21h
        mov [cur23], bx
        mov [cur23 + 2], es
        mov ax, 3524h
        int 21h
        mov [cur24], bx
        mov [cur24 + 2], es
        push cs
        pop es
        mov ax, [cur23]
        cmp ax, [old23]
        jne .own23
        mov ax, [cur23 + 2]
        cmp ax, [old23 + 2]
        je .not23
.own23: mov byte [report_own23], 1
.not23: mov ax, [cur24]
        cmp ax, [old24]
        jne .own24
        mov ax, [cur24 + 2]
        cmp ax, [old24 + 2]
        je .not24
.own24: mov byte [report_own24], 1
.not24:
        ; A disk error while writing to C: (drive not ready), with "fail",
        ; "retry" and "ignore" allowed, then without "fail".
        mov ah, 39h
        mov al, 2
        mov di, 2
        pushf
        call far [cur24]
        mov [report_h24_fail], al
        mov ah, 31h
        mov al, 2
        mov di, 2
        pushf
        call far [cur24]
        mov [report_h24_nofail], al
        ; Ctrl-C: IRET means "go on"; a RETF would leave the flags behind.
        mov [sp_before], sp
        clc
        pushf
        call far [cur23]
        cmp sp, [sp_before]
        mov sp, [sp_before]
        jne .done
        mov byte [report_h23_iret], 1
.done:  ret

; ------------------------------------------------------------- data ----

usage_text      db "usage: KEYFEED keys screens report program [arguments]", 0Dh, 0Ah, "$"

own_psp         dw 0
child_psp       dw 0
saved_sp        dw 0
sp_before       dw 0
screens_handle  dw 0
report_handle   dw 0
key_index       dw 0
start_ticks     dw 0
break_before    db 0
first_wait_done db 0
stack_filled    db 0
old16           dd 0
old21           dd 0
old23           dd 0
old24           dd 0
cur23           dd 0
cur24           dd 0

exec_block      dw 0                    ; the environment of this program
exec_tail       dw child_tail, 0
exec_fcb1       dw 5Ch, 0
exec_fcb2       dw 6Ch, 0

report:
                db "KR"
report_exit     dw 0
report_keys     dw 0
report_total    dw 0
report_dry      db 0
report_mode     db 0
report_rows     db 0
report_v23      db 0
report_v24      db 0
report_break    db 0
report_h24_fail db 0FFh
report_h24_nofail db 0FFh
report_h23_iret db 0
report_own23    db 0
report_own24    db 0
report_break_run db 0FFh
report_screens  dw 0
report_stack    dw 0FFFFh
report_exec     dw 0
report_mode_run db 0FFh
report_page_run db 0FFh
report_rows_run db 0
                db 0
report_ticks_first dw 0
report_ticks_end dw 0
report_end:

keys_name       times 80 db 0
screens_name    times 80 db 0
report_name     times 80 db 0
program_name    times 80 db 0
child_tail      times 130 db 0

script:
                dw 0
script_mode     db 0
script_font     db 0
script_checks   db 0
script_searches db 0
script_stack    dw 0
script_count    dw 0
script_keys     times KEY_MAX dw 0
script_end:

                times 1024 db 0
stack_top:
program_end:
