; blink.asm - a Z8 LED blinker driven by the timer interrupt
;
; An LED on port 2, bit 0, changes state about twice a second. Timer/counter
; T0 counts down continuously and raises IRQ4 each time it reaches zero; the
; interrupt service routine counts these interrupts and toggles the LED every
; RATE of them. The main program does nothing but wait.
;
; Timing, for an 8 MHz crystal: the timers count at XTAL/8 = 1 MHz; prescaler
; PRE0 divides by 64 and T0 by 256, so IRQ4 comes 1000000/64/256 = 61 times a
; second, and 30 interrupts make about half a second.
;
; Assemble with:  talma blink        (reads blink.asm, writes blink.hex and blink.lst)
;
; How a source line is built: an optional label in column 1 (a colon after it
; is optional), then after at least one blank the opcode, then the operand
; field without blanks, then an optional comment after ";". A line that starts
; with ";" is a comment line. There are no expressions: an operand is one
; number, character, "$", name, or ^HB(name)/^LB(name).

; ---- Names for registers and constants -------------------------------------
; A name equated to a register (R0-R255, P0-P3 or a control register name;
; not a pair RRn) can be used wherever a register can. A name equated to a
; number is a plain value. Define them before their first use.
TICKS   .EQU    R32             ; register 20h: interrupts left until the next toggle
BLINKS  .EQU    R33             ; register 21h: number of toggles so far
RATE    .EQU    30              ; decimal: interrupts per toggle
LEDBIT  .EQU    00000001B       ; binary: the LED's bit in port 2
STACK   .EQU    80H             ; hexadecimal: the stack grows down from 7Fh

; ---- Interrupt vectors, 0000h to 000Bh --------------------------------------
; Six words, high byte first: the addresses of the handlers for IRQ0 to IRQ5.
        .ORG    0000H
        .WORD   IGNORE          ; IRQ0: P3.2 falling edge
        .WORD   IGNORE          ; IRQ1: P3.3 falling edge
        .WORD   IGNORE          ; IRQ2: P3.1 falling edge
        .WORD   IGNORE          ; IRQ3: P3.0 falling edge or serial in
        .WORD   TIMER0          ; IRQ4: timer/counter 0 (or serial out)
        .WORD   IGNORE          ; IRQ5: timer/counter 1

; ---- Reset: execution starts at 000Ch --------------------------------------
RESET:  DI                      ; no interrupts while setting up
        SRP     #10H            ; working registers R0-R15 are 10h-1Fh
        LD      P01M,#04H       ; ports 0 and 1 output, stack in the register file
        LD      SPL,#STACK      ; stack pointer (low byte; internal stack)
        LD      P2M,#0FEH       ; port 2: bit 0 output, bits 1-7 input
        LD      P3M,#01H        ; port 2 outputs push-pull
        LD      P2,#0           ; LED off
        LD      TICKS,#RATE
        CLR     BLINKS
        LD      PRE0,#00000001B ; prescaler 64 (written as 0), continuous mode
        LD      T0,#0           ; count 256 (written as 0)
        LD      TMR,#00000011B  ; load T0 and start it
        LD      IPR,#00000001B  ; priority order (only IRQ4 is enabled here)
        LD      IMR,#00010000B  ; enable IRQ4 only
        EI                      ; interrupts on
IDLE:   JR      $               ; "$" is the address of this line: wait forever

; ---- IRQ4: timer/counter 0 has counted down ---------------------------------
TIMER0: DEC     TICKS           ; one interrupt less to wait
        JR      NZ,T0DONE       ; not yet: nothing to do
        LD      TICKS,#RATE     ; start the next period
        XOR     P2,#LEDBIT      ; toggle the LED
        INC     BLINKS          ; and count the toggle
T0DONE: IRET

; ---- Every other interrupt: return at once ----------------------------------
IGNORE: IRET

        .END
