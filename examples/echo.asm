; echo.asm - a Z8 serial-port echo with a greeting table
;
; Sets up the Z8's on-chip serial port for 9600 baud, sends a greeting that is
; stored as a table in program memory, and then echoes every character it
; receives, turning lower-case letters into capitals and answering a carriage
; return (0Dh) with a carriage return and a line feed. Serial in and serial
; out are polled through the interrupt request register IRQ; no interrupt is
; enabled, and every vector points to a plain IRET.
;
; Baud rate, for a 7.3728 MHz crystal: the serial clock is XTAL/128 divided by
; PRE1 and T1, so 7372800 / 128 / 1 / 6 = 9600 baud.
;
; Assemble with:  talma echo -s     (option -s adds the symbol list to echo.lst)

; ---- Names -----------------------------------------------------------------
CHAR    .EQU    R0              ; working register 0: the character in hand
PTRHI   .EQU    R2              ; working registers 2 and 3: the table pointer
PTRLO   .EQU    R3
CR      .EQU    0DH             ; carriage return
LF      .EQU    0AH             ; line feed
RXBIT   .EQU    00001000B       ; IRQ3: a character has been received
TXBIT   .EQU    00010000B       ; IRQ4: a character has been sent

; ---- Interrupt vectors, 0000h to 000Bh --------------------------------------
        .WORD   IGNORE          ; IRQ0
        .WORD   IGNORE          ; IRQ1
        .WORD   IGNORE          ; IRQ2
        .WORD   IGNORE          ; IRQ3: serial in (polled here)
        .WORD   IGNORE          ; IRQ4: serial out (polled here)
        .WORD   IGNORE          ; IRQ5

; ---- Reset: execution starts at 000Ch --------------------------------------
RESET:  DI
        SRP     #10H            ; working registers R0-R15 are 10h-1Fh
        LD      P01M,#04H       ; stack in the register file
        LD      SPL,#80H
        LD      P3M,#01000001B  ; serial I/O on P3.0/P3.7, port 2 push-pull
        LD      PRE1,#00000111B ; prescaler 1, internal clock, continuous
        LD      T1,#6           ; 9600 baud (see above)
        LD      TMR,#00001100B  ; load T1 and start it
        LD      IMR,#0          ; all interrupts masked: the program polls IRQ
        LD      IRQ,#0          ; no request pending

; Send the greeting: a zero-terminated table read with LDC through the pair
; RR2. ^HB(name) and ^LB(name) give the high and low byte of a label's address.
        LD      PTRHI,#^HB(HELLO)
        LD      PTRLO,#^LB(HELLO)
GREET:  LDC     CHAR,@RR2       ; next character of the table
        CP      CHAR,#0         ; the end of the table?
        JR      Z,ECHO
        CALL    PUTC
        INCW    RR2             ; the pointer moves on
        JR      GREET

; Echo loop: wait for a character, make it upper case, send it back.
ECHO:   TM      IRQ,#RXBIT      ; has a character arrived?
        JR      Z,ECHO          ; not yet
        AND     IRQ,#0F7H       ; acknowledge IRQ3 (clear bit 3)
        LD      CHAR,SIO        ; take the character
        CP      CHAR,#'a'       ; a character constant stands for its code
        JR      ULT,SEND        ; below 'a': send it as it is
        CP      CHAR,#'z'
        JR      UGT,SEND        ; above 'z': as it is
        AND     CHAR,#11011111B ; clear bit 5: 'a'-'z' become 'A'-'Z'
SEND:   CALL    PUTC
        CP      CHAR,#CR        ; a carriage return gets a line feed too
        JR      NE,ECHO
        LD      CHAR,#LF
        CALL    PUTC
        JR      ECHO

; The greeting table. Inside quotes blanks and ";" are kept, and a quote is
; written twice. .BYTE adds bytes that are not printable.
HELLO:  .ASCII  'Z8 echo ready; type away, it''s all CAPITALS here.'
        .BYTE   CR,LF,0

; ---- PUTC: send the character in CHAR and wait until it has gone -------------
PUTC:   LD      SIO,CHAR        ; start sending
PUTW:   TM      IRQ,#TXBIT      ; sent yet?
        JR      Z,PUTW
        AND     IRQ,#0EFH       ; acknowledge IRQ4 (clear bit 4)
        RET

; ---- Interrupts are not used: any that comes returns at once ----------------
IGNORE: IRET

        .END
