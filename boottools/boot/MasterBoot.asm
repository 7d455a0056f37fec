; Master boot program of the DOS boot disk (bytes 0-431 of sector 0; the
; partition table follows at 446). Moves itself to 0000:0600, finds the one
; active partition, loads its boot sector to 0000:7C00 and starts it with
; DL = the BIOS drive and DS:SI = its partition entry.
;   no active entry, several, or a boot flag other than 0 and 0x80:
;     "Invalid partition table"
;   the boot sector cannot be read:            "Error loading operating system"
;   the boot sector lacks its 0x55 0xAA mark:  "Missing operating system"
; Reads by LBA where the BIOS has the extended read, by CHS otherwise.
; Assemble: nasm -f bin -o MasterBoot.bin MasterBoot.asm
        bits 16
        cpu 386
        org 0x0600

TABLE   equ 0x07BE              ; partition table after the move

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, 0x7C00
        mov di, 0x0600
        mov cx, 256
        rep movsw
        jmp 0:moved
moved:
        mov [drive], dl
        mov si, TABLE
        xor bx, bx                      ; the active entry
        mov cx, 4
.scan:
        mov al, [si]
        test al, al
        jz .next
        cmp al, 0x80
        jne invalid
        test bx, bx
        jnz invalid                     ; a second active entry
        mov bx, si
.next:
        add si, 16
        loop .scan
        test bx, bx
        jz invalid
        mov [entry], bx
        mov di, 5                       ; attempts
.try:
        mov si, [entry]
        mov ah, 0x41                    ; does the BIOS read by LBA?
        mov bx, 0x55AA
        mov dl, [drive]
        int 0x13
        jc .chs
        cmp bx, 0xAA55
        jne .chs
        test cl, 1
        jz .chs
        mov eax, [si+8]                 ; start LBA into the packet
        mov [dap.lba], eax
        mov si, dap
        mov ah, 0x42
        mov dl, [drive]
        int 0x13
        jnc loaded
        jmp .retry
.chs:
        mov dh, [si+1]                  ; head
        mov cx, [si+2]                  ; sector and cylinder as the entry packs them
        mov bx, 0x7C00
        mov ax, 0x0201
        mov dl, [drive]
        int 0x13
        jnc loaded
.retry:
        xor ax, ax                      ; reset the disk, then try again
        mov dl, [drive]
        int 0x13
        dec di
        jnz .try
        mov si, msg_load
        jmp show

loaded:
        mov si, msg_missing
        cmp word [0x7DFE], 0xAA55
        jne show
        mov si, [entry]
        mov dl, [drive]
        jmp 0:0x7C00

invalid:
        mov si, msg_invalid
show:
        lodsb
        test al, al
        jz .halt
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        jmp show
.halt:
        sti
        hlt
        jmp .halt

dap:
        db 0x10, 0
        dw 1                            ; sectors
        dw 0x7C00, 0                    ; buffer
.lba:
        dd 0, 0
drive   db 0
entry   dw 0

msg_invalid db "Invalid partition table", 0
msg_load    db "Error loading operating system", 0
msg_missing db "Missing operating system", 0

        times 432 - ($ - $$) db 0
