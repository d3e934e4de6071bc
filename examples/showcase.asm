; showcase.asm - a small serial monitor for the Z8
;
; The monitor talks over the Z8's serial port at 9600 baud. It prints a
; prompt, reads a one-letter command and runs it through a command table:
;
;   A hhhh  set the address pointer       D  dump 16 bytes of program memory
;   E       dump 16 bytes of external RAM W c  write c to external RAM
;   P c     patch c into program RAM      G  go: jump to the address pointer
;   R       show registers 48h-4Fh        M c  store c at the register pointer
;   C       clear registers 48h-4Fh       F c  fill registers 48h-4Fh with c
;   S       save 48h-4Fh to external RAM  L  load 48h-4Fh from external RAM
;   K       keep 48h-4Fh in program RAM at the address pointer
;   T       show the tick count and the seconds   B  show port 3 in binary
;   X       checksum of the monitor       I  invert the LED pattern
;   H       this help
;
; Timer T1 interrupts 100 times a second: it counts ticks, keeps a BCD
; seconds counter, fills an LED bar graph on port 2 and blinks a heartbeat
; LED on P35. Received characters are put into a 16-byte ring buffer by the
; serial-input interrupt; the main loop takes them out. While no character is
; waiting, a button on P31 rotates the LED pattern.
;
; Timing, for a 7.3728 MHz crystal: the timers count at XTAL/8 = 921600 Hz.
; The serial bit rate is XTAL/128/PRE0/T0 = 7372800/128/1/6 = 9600. T1 with
; prescaler 36 and count 256 gives 921600/36/256 = 100 interrupts a second.
;
; Assemble with:  talma showcase -s   (writes showcase.hex, and showcase.lst
;                                      with the symbol list at its end)

; ---- Constants ---------------------------------------------------------------
STACK   .EQU    80H             ; the stack grows down from 7Fh
PRE0VAL .EQU    00000101B       ; prescaler 1, continuous: 9600 baud with T0
T0VAL   .EQU    6
PRE1VAL .EQU    147             ; 93h: prescaler 36, internal clock, continuous
T1VAL   .EQU    0               ; 0 counts 256
IMRVAL  .EQU    00101000B       ; enable IRQ3 (serial in) and IRQ5 (T1)
TICKSPS .EQU    100             ; timer ticks per second
EXTSAVE .EQU    8000H           ; where S and L keep registers in external RAM
CR      .EQU    0DH
LF      .EQU    0AH

; ---- Register names ------------------------------------------------------------
; Names equated to registers are used like the registers themselves. The
; monitor's working registers are 10h-1Fh (SRP #10H); the interrupt handlers
; use 20h-2Fh.
CHAR    .EQU    R4              ; the character being sent or received
COUNT   .EQU    r9              ; loop counter (lower case: working also with -r)
RXBUF   .EQU    R48             ; 30h-3Fh: receive ring buffer
RXHEAD  .EQU    R64             ; 40h: index where the next character goes
RXTAIL  .EQU    R65             ; 41h: index of the next character to take
TICKHI  .EQU    R66             ; 42h-43h: tick count, a register pair
TICKLO  .EQU    R67
SECS    .EQU    R68             ; 44h: seconds, two BCD digits
TICKDIV .EQU    R69             ; 45h: ticks left in this second
LEDPAT  .EQU    R70             ; 46h: LED pattern shown on port 2
REGPTR  .EQU    R71             ; 47h: register the M command writes
LASTHI  .EQU    R72             ; 48h-49h: tick count at the last T command
LASTLO  .EQU    R73
USERREG .EQU    48H             ; 48h-4Fh: registers the R, C, F, S, L commands use

; ---- Interrupt vectors ---------------------------------------------------------
        .ORG    0000H
        .WORD   IGNORE,IGNORE,IGNORE ; IRQ0-IRQ2: P32, P33, P31 edges
        .WORD   RXINT           ; IRQ3: serial in
        .WORD   IGNORE          ; IRQ4: serial out (polled)
        .WORD   TICKINT         ; IRQ5: timer 1

; ---- Reset -----------------------------------------------------------------------
RESET:  DI
        SRP     #10H            ; working registers R0-R15 are 10h-1Fh
        LD      SPH,#0
        LD      SPL,#STACK
        LD      P01M,#0B6H      ; ports 0 and 1 address the external RAM, stack inside
        LD      P2M,#00H        ; port 2: LED outputs
        LD      P3M,#01000001B  ; serial I/O on P30/P37, port 2 push-pull
        LD      PRE0,#PRE0VAL
        LD      T0,#T0VAL
        LD      PRE1,#PRE1VAL
        LD      T1,#T1VAL
        LD      TMR,#0FH        ; load and start T0 and T1
        LD      IPR,#00011010B  ; serial input ahead of the timer
        LD      IMR,#IMRVAL
; clear the ring buffer and the monitor's variables
        LD      R8,#30H
        LD      COUNT,#16
CLRBUF: LD      @R8,#0
        INC     R8
        DJNZ    COUNT,CLRBUF
        CLR     RXHEAD
        CLR     RXTAIL
        CLR     TICKHI
        CLR     TICKLO
        CLR     SECS
        LD      TICKDIV,#TICKSPS
        LD      LEDPAT,#80H
        LD      REGPTR,#USERREG
        CLR     R14             ; address pointer RR14
        CLR     R15
; copy the default register contents from the table in program memory
        LD      R8,#USERREG
        LD      R6,#^HB(DEFAULTS)
        LD      R7,#^LB(DEFAULTS)
        LD      COUNT,#8
COPYDEF:
        LDCI    @R8,@RR6
        DJNZ    COUNT,COPYDEF
        EI
        LD      R6,#^HB(BANNER)
        LD      R7,#^LB(BANNER)
        CALL    PUTS

; ---- Main loop -------------------------------------------------------------------
MAIN:   LD      R6,#^HB(PROMPT)
        LD      R7,#^LB(PROMPT)
        CALL    PUTS
IDLE:   CALL    POLL            ; a character waiting?
        JR      C,COMMAND
        TCM     P3,#02H         ; button on P31 (low when pressed)
        JR      Z,IDLE2
        RR      LEDPAT          ; rotate the LEDs right
        CALL    DELAY
IDLE2:  TCM     P3,#04H         ; button on P32
        JR      Z,IDLE
        RL      LEDPAT          ; rotate them left
        CALL    DELAY
        JR      IDLE
COMMAND:
        CALL    GETC
        CP      CHAR,#CR        ; an empty line: just a new prompt
        JP      EQ,MAIN
        CALL    PUTC            ; echo
        CALL    UPCASE
        CALL    DISPATCH
        JP      MAIN

; Looks CHAR up in the command table and calls its handler. Each row is the
; command letter and the handler's address; a zero byte ends the table.
DISPATCH:
        LD      R6,#^HB(CMDTAB)
        LD      R7,#^LB(CMDTAB)
DISPNEXT:
        LDC     R8,@RR6
        INCW    RR6
        CP      R8,#0
        JR      EQ,DISPBAD
        LDC     R10,@RR6        ; handler address, high byte first
        INCW    RR6
        LDC     R11,@RR6
        INCW    RR6
        CP      R8,CHAR
        JR      NE,DISPNEXT
        CALL    @RR10
        JP      CRLF
DISPBAD:
        LD      R6,#^HB(WHAT)
        LD      R7,#^LB(WHAT)
        JP      PUTS

; ---- Commands --------------------------------------------------------------------
; A hhhh: four hexadecimal digits into the address pointer RR14
ADDRCMD:
        CALL    GETBYTE
        LD      R14,R4
        CALL    GETBYTE
        LD      R15,R4
        RET

; D: 16 bytes of program memory from the address pointer, in hex and as text
DUMPCMD:
        CALL    PUTADDR
        LD      R12,R14         ; keep the start for the text part
        LD      R13,R15
        LD      COUNT,#16
DUMPHEX:
        LDC     R4,@RR14
        INCW    RR14
        CALL    PUTHEX
        CALL    SPACE
        DJNZ    COUNT,DUMPHEX
        LD      R14,R12
        LD      R15,R13
        LD      COUNT,#16
DUMPTEXT:
        LDC     R4,@RR14
        INCW    RR14
        CALL    ISPRINT
        JR      C,DUMPSHOW
        LD      R4,#'.'
DUMPSHOW:
        CALL    PUTC
        DJNZ    COUNT,DUMPTEXT
        RET

; E: 16 bytes of external RAM from the address pointer
EXTCMD: CALL    PUTADDR
        LD      COUNT,#16
EXTLOOP:
        LDE     R4,@RR14
        INCW    RR14
        CALL    PUTHEX
        CALL    SPACE
        DJNZ    COUNT,EXTLOOP
        RET

; W c: write a character into external RAM and step the pointer
WRITECMD:
        CALL    GETC
        LDE     @RR14,R4
        INCW    RR14
        RET

; P c: patch a character into program memory (a board with program RAM)
PATCHCMD:
        CALL    GETC
        LDC     @RR14,R4
        INCW    RR14
        RET

; G: go to the address pointer
GOCMD:  JP      @RR14

; R: registers 48h-4Fh in hex
REGCMD: LD      R8,#USERREG
        LD      COUNT,#8
REGLOOP:
        LD      R4,@R8
        CALL    PUTHEX
        CALL    SPACE
        INC     R8
        DJNZ    COUNT,REGLOOP
        RET

; M c: show the register at REGPTR, store c there, go to the next one
MODCMD: LD      R4,@REGPTR
        CALL    PUTHEX
        CALL    SPACE
        CALL    GETC
        LD      @REGPTR,R4
        INC     REGPTR
        CP      REGPTR,#50H     ; wrap within 48h-4Fh
        JR      ULT,MODDONE
        LD      REGPTR,#USERREG
MODDONE:
        RET

; C: clear registers 48h-4Fh
CLRCMD: LD      R8,#USERREG
        LD      COUNT,#8
CLRLOOP:
        LD      @R8,#0
        INC     R8
        DJNZ    COUNT,CLRLOOP
        RET

; F c: fill registers 48h-4Fh with a character
FILLCMD:
        CALL    GETC
        LD      R8,#USERREG
        LD      COUNT,#8
FILLLOOP:
        LD      @R8,R4
        INC     R8
        DJNZ    COUNT,FILLLOOP
        RET

; S: save registers 48h-4Fh to external RAM at EXTSAVE
SAVECMD:
        LD      R6,#^HB(EXTSAVE)
        LD      R7,#^LB(EXTSAVE)
        LD      R8,#USERREG
        LD      COUNT,#8
SAVELOOP:
        LDEI    @RR6,@R8
        DJNZ    COUNT,SAVELOOP
        RET

; L: load registers 48h-4Fh from external RAM at EXTSAVE
LOADCMD:
        LD      R6,#^HB(EXTSAVE)
        LD      R7,#^LB(EXTSAVE)
        LD      R8,#USERREG
        LD      COUNT,#8
LOADLOOP:
        LDEI    @R8,@RR6
        DJNZ    COUNT,LOADLOOP
        RET

; K: copy registers 48h-4Fh into program RAM at the address pointer
KEEPCMD:
        LD      R8,#USERREG
        LD      COUNT,#8
KEEPLOOP:
        LDCI    @RR14,@R8
        DJNZ    COUNT,KEEPLOOP
        RET

; T: tick count, ticks since the last T, and the seconds
TIMECMD:
        DI                      ; take both halves of the count at once
        LD      R12,TICKHI
        LD      R13,TICKLO
        EI
        LD      R4,R12
        CALL    PUTHEX
        LD      R4,R13
        CALL    PUTHEX
        CALL    SPACE
        LD      R2,R12          ; ticks since the last T: 16-bit subtract
        LD      R3,R13
        SUB     R3,LASTLO
        SBC     R2,LASTHI
        LD      LASTHI,R12
        LD      LASTLO,R13
        LD      R4,R2
        CALL    PUTHEX
        LD      R4,R3
        CALL    PUTHEX
        CALL    SPACE
        LD      R4,SECS
        JP      PUTHEX

; B: port 3 as eight binary digits, P37 first
BINCMD: LD      R5,P3
        LD      COUNT,#8
BINLOOP:
        LD      R4,#'0'
        RLC     R5              ; next bit into the carry
        ADC     R4,#0           ; '0' or '1'
        CALL    PUTC
        DJNZ    COUNT,BINLOOP
        RET

; X: 16-bit rotate-and-add checksum of the program memory below ROMEND
SUMCMD: CLR     R12
        CLR     R13
        LD      R10,#^HB(ROMEND)
        LD      R11,#^LB(ROMEND)
SUMLOOP:
        DECW    RR10
        RCF                     ; rotate the sum right by one bit
        RRC     R12
        RRC     R13
        JR      NC,SUMADD
        OR      R12,#80H
SUMADD: LDC     R4,@RR10
        ADD     R13,R4
        ADC     R12,#0
        LD      R5,R10
        OR      R5,R11
        JR      NZ,SUMLOOP
        LD      R4,R12
        CALL    PUTHEX
        LD      R4,R13
        JP      PUTHEX

; I: invert the LED pattern
INVCMD: COM     LEDPAT
        LD      P2,LEDPAT
        RET

; H: the help text
HELPCMD:
        LD      R6,#^HB(HELP)
        LD      R7,#^LB(HELP)
        JP      PUTS

; ---- Interrupt handlers ----------------------------------------------------------
; Both switch to their own working registers, 20h-2Fh.

; IRQ3: a character arrived; put it into the ring buffer
RXINT:  PUSH    RP
        SRP     #20H
        LD      R0,SIO
        LD      R1,RXHEAD
        LD      (RXBUF,R1),R0
        INC     R1
        AND     R1,#0FH
        LD      RXHEAD,R1
        POP     RP
        IRET

; IRQ5: one timer tick
TICKINT:
        PUSH    RP
        SRP     #20H
        INCW    RR66            ; TICKHI:TICKLO
        DEC     TICKDIV
        JR      NZ,TICKEND
        LD      TICKDIV,#TICKSPS ; a second has passed
        ADD     SECS,#1
        DA      SECS
        CP      SECS,#60H
        JR      ULT,TICKBAR
        CLR     SECS
TICKBAR:
        SRA     LEDPAT          ; the bar grows from the left
        CP      LEDPAT,#0FFH
        JR      NE,TICKLED
        LD      LEDPAT,#80H
TICKLED:
        LD      P2,LEDPAT
        XOR     P3,#20H         ; heartbeat LED on P35
TICKEND:
        POP     RP
        IRET

; IRQ0-IRQ2, IRQ4: not used
IGNORE: IRET

; ---- Serial I/O and helpers --------------------------------------------------------
; The code below runs with the monitor's registers again (RP = 10h).
        .SETRP  10H

; POLL: carry set when a received character is waiting
POLL:   CP      RXTAIL,RXHEAD
        RCF
        JR      EQ,POLLEND
        SCF
POLLEND:
        RET

; GETC: waits for a character and returns it in CHAR
GETC:   CALL    POLL
        JR      NC,GETC
        LD      R6,RXTAIL
        LD      CHAR,(RXBUF,R6)
        INC     R6
        AND     R6,#0FH
        LD      RXTAIL,R6
        RET

; PUTC: sends CHAR and waits until it has gone out (IRQ4)
PUTC:   LD      SIO,CHAR
PUTWAIT:
        TM      IRQ,#10H
        JR      Z,PUTWAIT
        AND     IRQ,#0EFH
        RET

; PUTS: sends the zero-terminated string at RR6 in program memory
PUTS:   LDC     R4,@RR6
        INCW    RR6
        CP      R4,#0
        JR      Z,PUTSEND
        CALL    PUTC
        JR      PUTS
PUTSEND:
        RET

CRLF:   LD      R4,#CR
        CALL    PUTC
        LD      R4,#LF
        JP      PUTC

SPACE:  LD      R4,#' '
        JP      PUTC

; PUTADDR: the address pointer and a colon
PUTADDR:
        LD      R4,R14
        CALL    PUTHEX
        LD      R4,R15
        CALL    PUTHEX
        LD      R4,#':'
        JP      PUTC

; PUTHEX: CHAR as two hexadecimal digits
PUTHEX: PUSH    R4
        SWAP    R4              ; high digit first
        CALL    PUTNIB
        POP     R4
PUTNIB: AND     R4,#0FH
        ADD     R4,#'0'
        CP      R4,#3AH         ; above '9'?
        JR      ULT,PUTNIBC
        ADD     R4,#7           ; 'A'-'F'
PUTNIBC:
        JP      PUTC

; GETBYTE: two hexadecimal digits into R4
GETBYTE:
        CALL    GETNIB
        SWAP    R4
        LD      R5,R4
        CALL    GETNIB
        OR      R4,R5
        RET

; GETNIB: one hexadecimal digit into R4 (0-15)
GETNIB: CALL    GETC
        CALL    PUTC
        CALL    UPCASE
        SUB     R4,#'0'
        CP      R4,#10
        JR      ULT,GETNIBOK
        SUB     R4,#7
GETNIBOK:
        AND     R4,#0FH
        RET

; UPCASE: a lower-case letter in R4 becomes upper case
UPCASE: CP      R4,#'a'
        JR      ULT,UPEND
        CP      R4,#'z'
        JR      UGT,UPEND
        SUB     R4,#20H
UPEND:  RET

; ISPRINT: carry set when R4 is a printable character (20h-7Eh)
ISPRINT:
        CP      R4,#' '         ; carry when below the blank
        CCF
        JR      NC,ISPEND
        CP      R4,#7FH         ; carry when below DEL
ISPEND: RET

; DELAY: about a fifth of a second, to debounce the button
DELAY:  LD      R9,#0
DELAYO: LD      R10,#0
DELAYI: NOP
        DJNZ    R10,DELAYI
        DJNZ    R9,DELAYO
        RET

; ---- Tables and texts ----------------------------------------------------------
        .ORG    0600H
CMDTAB: .BYTE   'A'
        .WORD   ADDRCMD
        .BYTE   'D'
        .WORD   DUMPCMD
        .BYTE   'E'
        .WORD   EXTCMD
        .BYTE   'W'
        .WORD   WRITECMD
        .BYTE   'P'
        .WORD   PATCHCMD
        .BYTE   'G'
        .WORD   GOCMD
        .BYTE   'R'
        .WORD   REGCMD
        .BYTE   'M'
        .WORD   MODCMD
        .BYTE   'C'
        .WORD   CLRCMD
        .BYTE   'F'
        .WORD   FILLCMD
        .BYTE   'S'
        .WORD   SAVECMD
        .BYTE   'L'
        .WORD   LOADCMD
        .BYTE   'K'
        .WORD   KEEPCMD
        .BYTE   'T'
        .WORD   TIMECMD
        .BYTE   'B'
        .WORD   BINCMD
        .BYTE   'X'
        .WORD   SUMCMD
        .BYTE   'I'
        .WORD   INVCMD
        .BYTE   'H'
        .WORD   HELPCMD
        .BYTE   0

DEFAULTS:
        .BYTE   1,2,4,8,16,32,64,128

BANNER: .BYTE   CR,LF
        .ASCII  'The Z8''s little monitor 1.0'
        .BYTE   CR,LF,0
PROMPT: .BYTE   CR,LF
        .ASCII  '> '
        .BYTE   0
WHAT:   .ASCII  ' ?'
        .BYTE   0
HELP:   .BYTE   CR,LF
        .ASCII  'A hhhh address  D dump  E ext dump  W c ext write  P c patch  G go'
        .BYTE   CR,LF
        .ASCII  'R regs  M c modify  C clear  F c fill  S save  L load  K keep'
        .BYTE   CR,LF
        .ASCII  'T time  B port 3  X checksum  I invert  H help'
        .BYTE   0
ROMEND: .END
