; A stand-in IO.SYS for boot tests: four sectors that, started by a boot
; program as DOS 7.1 expects (docs/boottools.md), check what they were given
; and print one line through the BIOS:
;   "Tessel test IO.SYS: contract kept"
;   "Tessel test IO.SYS: contract broken at step N"
; Steps: 1 entered at 0070:0200 with SS:BP = 0000:7C00 on a boot sector,
; 2 DL equals the BPB's drive number, 3 all four sectors are in memory,
; 4 the sector at [BP-4] + (SI:DI - 2) * sectors per cluster, read back by
; LBA, is this file's first sector (skipped when [BP+2] says CHS).
; Assemble: nasm -f bin -o IO.SYS TestIoSys.asm
        bits 16
        cpu 386
        org 0

        db "MZ", "Tessel test IO.SYS, not a DOS system file", 0
        times 0x200 - ($ - $$) db 0

entry:
        mov ax, cs
        mov ds, ax
        mov [saved_dl], dl
        mov [saved_di], di
        mov [saved_si], si
        mov byte [step], '1'
        cmp ax, 0x0070
        jne broken
        call here
here:
        pop ax
        cmp ax, here                    ; IP was 0x200 at entry
        jne broken
        mov ax, ss
        test ax, ax
        jnz broken
        cmp bp, 0x7C00
        jne broken
        xor ax, ax
        mov es, ax
        cmp word [es:0x7DFE], 0xAA55
        jne broken

        mov byte [step], '2'
        mov di, 0x24                    ; FAT16 drive number
        cmp dword [es:bp+0x52], "FAT3"
        jne .fat16
        mov di, 0x40                    ; FAT32 drive number
.fat16:
        mov al, [es:bp+di]
        cmp al, [saved_dl]
        jne broken

        mov byte [step], '3'
        cmp dword [last_mark], "END4"
        jne broken

        mov byte [step], '4'
        cmp byte [es:bp+2], 0x0E
        jne kept                        ; CHS: the read-back needs LBA
        mov ax, [saved_si]
        shl eax, 16
        mov ax, [saved_di]
        sub eax, 2
        movzx ecx, byte [es:bp+0x0D]
        mul ecx
        add eax, [es:bp-4]
        mov [dap.lba], eax
        mov si, dap
        mov ah, 0x42
        mov dl, [saved_dl]
        int 0x13
        jc broken
        push ds
        mov ax, 0x1000
        mov es, ax
        xor si, si
        xor di, di
        mov cx, 256
        repe cmpsw                      ; DS:SI this file, ES:DI what was read
        pop ds
        jne broken

kept:
        mov si, msg_kept
        call print
        jmp halt
broken:
        mov si, msg_broken
        call print
        mov si, step
        call print
halt:
        sti
        hlt
        jmp halt

print:
        lodsb
        test al, al
        jz .done
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        jmp print
.done:
        ret

dap:
        db 0x10, 0
        dw 1
        dw 0, 0x1000                    ; buffer 1000:0000
.lba:
        dd 0, 0
saved_dl db 0
saved_di dw 0
saved_si dw 0
msg_kept   db "Tessel test IO.SYS: contract kept", 13, 10, 0
msg_broken db "Tessel test IO.SYS: contract broken at step ", 0
step       db "0", 13, 10, 0

        times 2044 - ($ - $$) db 0
last_mark:
        db "END4"
