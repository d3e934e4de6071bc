; main.asm: a program of several files. The monitor's calls and two macros
; come from sys.inc (found with -I inc); the load address comes from the
; command line, so the one source builds for any place in memory:
;
;     talma main -I inc -D BASE=8000H
;     talma main -I inc -D BASE=0C000H -M
;
; It greets, then echoes every character it receives until a carriage
; return, and goes back to the monitor.
         .INCLUDE "sys.inc"
         .IFNDEF  BASE
BASE     .EQU     8000H         ; where it loads unless -D says otherwise
         .ENDIF
CR       .EQU     0DH

         .ORG     BASE
START    PUTC     'h'
         PUTC     'i'
ECHO     SYS      SYS_GETC      ; a character in R3
         SYS      SYS_PUTC      ; sent back as it is
         CP       R3,#CR
         JR       NZ,ECHO       ; until the carriage return
         SYS      SYS_EXIT
