/* A small-model .COM program: the code in the program's own segment from
   offset 100h, the data (constants, initialised data, bss), the heap and the
   stack in a second 64 KB segment that starts at a paragraph boundary right
   after the code in the file. The start-up code points DS, ES and SS at it;
   nothing is copied. Linked as ELF so that the layout can be inspected, then
   turned into the flat file with objcopy -O binary. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Bytes at the top of the data segment kept for the stack: the walk of the
   deepest tree DOSBox allows (39 levels below the root: it keeps paths of 79
   characters but searches directories of up to 75) takes some 2,750, and the
   rest is left for interrupt handlers of the BIOS and of resident programs,
   which run on this stack. */
STACK_BYTES = 0xF00;

SECTIONS
{
  .text 0x100 : AT(0x100)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  /* Offset of the data from the start of the program segment (PSP), on a
     paragraph boundary: the data segment is CS + __data_paras. */
  __data_lma = ALIGN(ADDR(.text) + SIZEOF(.text), 16);
  __data_paras = __data_lma >> 4;

  .data 0 : AT(__data_lma)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    /* Never empty, so that objcopy always writes the data. */
    BYTE(0)
  }
  .bss (NOLOAD) : ALIGN(2)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  /* The heap: everything between the bss and the stack. */
  __heap_start = __bss_end;
  __heap_end = 0x10000 - STACK_BYTES;
  __stack_top = 0x10000;
  ASSERT(__heap_start <= __heap_end, "the data does not fit in one 64 KB segment")
  ASSERT(ADDR(.text) + SIZEOF(.text) <= 0x10000, "the code does not fit in one 64 KB segment")

  /* Sizes of records, for the heap check (not loaded). */
  .qvsizes 0 (INFO) : { KEEP(*(.qvsizes)) }

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
