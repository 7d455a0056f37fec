; Boot program of the FAT32 boot sector (bytes 90-509). A zone holds data
; only: when something jumps here, tell the user and restart after a key.
; Assemble: nasm -f bin -o Fat32Boot.bin Fat32Boot.asm (bytes 90.. of the output)
        bits 16
        org 0x7C00

        times 90 db 0           ; jump, OEM name and parameter block
boot:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        sti
        cld
        mov si, message
.next:
        lodsb
        test al, al
        jz .wait
        mov ah, 0x0E            ; teletype output
        mov bx, 0x0007
        int 0x10
        jmp .next
.wait:
        xor ah, ah              ; wait for a key
        int 0x16
        int 0x19                ; and restart the boot
.halt:
        hlt
        jmp .halt

message:
        db 13, 10, "This volume is not bootable.", 13, 10
        db "Remove the drive and press any key to restart.", 13, 10, 0
