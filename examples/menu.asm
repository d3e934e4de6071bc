; menu.asm - a Z8 serial menu, written the way other Z8 assemblers read it
;
; Prints a banner and a numbered menu whose entries come from a table of
; strings, waits for a digit, and answers with the chosen entry's text and
; its number in hexadecimal. The serial port runs at 9600 baud and is polled
; through IRQ; every vector points to a plain IRET.
;
; It uses the forms of the README's "Sources from other assemblers": ORG,
; EQU, DB, DW and DS without the dot, expressions, HIGH() and LOW(),
; registers written as numbers or as names of numbers, local labels that
; belong to the routine above them, indented labels, strings in "..." with
; escapes, .ASCIZ, .ALIGN and END with the start address.
;
; Assemble with:  talma menu -s

; ---- Names -----------------------------------------------------------------
XTAL_128        EQU     57600           ; 7.3728 MHz / 128, the serial clock
BAUD            EQU     9600
T1_COUNT        EQU     XTAL_128 / BAUD ; 6
RX_READY        EQU     1 << 3          ; IRQ3: a character has been received
TX_DONE         EQU     1 << 4          ; IRQ4: a character has been sent
CR              EQU     0Dh
LF              EQU     0Ah
STACK_TOP       EQU     80h
CHOICE          EQU     20h             ; register 20h: the entry last chosen
SHOWN           EQU     CHOICE + 1      ; register 21h: how many menus were shown
ENTRIES         EQU     (TABLE_END - TABLE) / 2

; ---- Interrupt vectors, 0000h to 000Bh --------------------------------------
        ORG     0
        DW      ignore, ignore, ignore, ignore, ignore, ignore

; ---- Reset ------------------------------------------------------------------
        ORG     0Ch
reset:  DI
        SRP     #10h                    ; working registers R0-R15 are 10h-1Fh
        LD      P01M, #04h              ; stack in the register file
        LD      SPL, #STACK_TOP
        LD      P3M, #01000001b         ; serial I/O on P3.0/P3.7
        LD      PRE1, #(1 << 2) | 3     ; prescaler 1, internal clock, continuous
        LD      T1, #T1_COUNT
        LD      TMR, #0Ch               ; load T1 and start it
        LD      IMR, #0                 ; the program polls IRQ
        LD      IRQ, #TX_DONE           ; the transmitter is free
        CLR     CHOICE
        CLR     SHOWN

main:   LD      R2, #HIGH(banner)
        LD      R3, #LOW(banner)
        CALL    puts
.menu:  INC     SHOWN
        CLR     R4                      ; R4: the entry being listed
.entry: LD      R0, #'1'
        ADD     R0, R4
        CALL    putc
        LD      R0, #')'
        CALL    putc
        LD      R0, R4
        CALL    entry_text
        CALL    puts
        CALL    newline
        INC     R4
        CP      R4, #ENTRIES
        JR      ULT, .entry
.key:   CALL    getc
        CP      R0, #'1'
        JR      ULT, .key
        CP      R0, #'1' + ENTRIES
        JR      UGE, .key
        SUB     R0, #'1'
        LD      CHOICE, R0
        CALL    entry_text
        CALL    puts
        LD      R0, #' '
        CALL    putc
        LD      R0, CHOICE
        ADD     R0, #1
        CALL    hex_byte
        CALL    newline
        JR      .menu

; R2:R3 := the address of entry R0's text, read from TABLE + 2 * R0.
entry_text:
        LD      R2, #HIGH(TABLE)
        LD      R3, #LOW(TABLE)
        ADD     R0, R0
        ADD     R3, R0
        ADC     R2, #0
        LDC     R0, @RR2
        INCW    RR2
        LDC     R3, @RR2
        LD      R2, R0
        RET

; Sends the zero-terminated text at R2:R3 (program memory).
puts:
.next:  LDC     R0, @RR2
        CP      R0, #0
        JR      Z, .done
        CALL    putc
        INCW    RR2
        JR      .next
.done:  RET

newline:
        LD      R0, #CR
        CALL    putc
        LD      R0, #LF
        ; runs on into putc

; Sends R0 once the transmitter is free.
putc:
  .wait: TM     IRQ, #TX_DONE
        JR      Z, .wait
        AND     IRQ, #LOW(~TX_DONE)
        LD      SIO, R0
        RET

; R0 := the next character received.
getc:
  .wait: TM     IRQ, #RX_READY
        JR      Z, .wait
        AND     IRQ, #LOW(~RX_READY)
        LD      R0, SIO
        RET

; Sends R0 as two hexadecimal digits.
hex_byte:
        LD      R1, R0
        SWAP    R0
        CALL    .digit
        LD      R0, R1
.digit: AND     R0, #0Fh
        ADD     R0, #'0'
        CP      R0, #'9' + 1
        JR      ULT, .out
        ADD     R0, #'A' - ('9' + 1)
.out:   JR      putc

ignore: IRET

; ---- Texts --------------------------------------------------------------------
banner: DB      "Z8 menu", CR, LF
        DB      "-------", CR, LF, 0
        .ALIGN  2
TABLE:  DW      text_led, text_hello, text_count, text_tab
TABLE_END:
text_led:       .ASCIZ  "blink the LED"
text_hello:     DB      "send \"hello\"", 0
text_count:     DB      'count the menus', 0
text_tab:       DB      "a\ttab", 0

; Room for a patch, left unprogrammed.
        .ALIGN  16
patch:  DS      32
        END     reset
