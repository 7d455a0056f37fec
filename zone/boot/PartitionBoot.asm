; Boot program of the partition-table sector (bytes 0-0xB7 of the template).
; The drive carries no operating system: when a PC boots from it, say so and
; hand back to the BIOS (int 18h: boot failure, try the next device).
; Assemble: nasm -f bin -o PartitionBoot.bin PartitionBoot.asm
        bits 16
        org 0x0600              ; where the program runs after moving itself

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, 0x7C00          ; move the sector out of the way of the
        mov di, 0x0600          ; next boot sector the BIOS may load
        mov cx, 256
        rep movsw
        jmp 0:moved
moved:
        mov si, message
.next:
        lodsb
        test al, al
        jz .done
        mov ah, 0x0E            ; teletype output
        mov bx, 0x0007          ; page 0, light grey
        int 0x10
        jmp .next
.done:
        int 0x18                ; no bootable disk here
.halt:
        sti
        hlt
        jmp .halt

        times 0xB8 - ($ - $$) db 0
message:
        db "Pen Drive Without Operating System.Remove Pen Drive And Reboot. ", 0
