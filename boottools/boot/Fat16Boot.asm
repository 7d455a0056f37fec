; Boot program of the FAT16 boot sector (bytes 62-511; the BPB before it is
; written by the layout). Finds IO.SYS in the root directory and starts it
; the way DOS 7.1 expects (see docs/boottools.md):
;   the first 4 sectors of IO.SYS at 0000:0700, entered at 0070:0200 with
;   DL = BIOS drive, SS:BP = 0000:7C00 (this sector and its BPB),
;   DI = IO.SYS's first cluster (SI = its high word, 0 here), dword [BP-4] =
;   LBA of the first data sector, byte [BP+2] = 0x0E when the BIOS reads by
;   LBA, else 0x90.
; Assemble: nasm -f bin -o Fat16Boot.bin Fat16Boot.asm
        bits 16
        cpu 386
        org 0x7C00

DRIVE   equ 0x24                ; BPB: drive number
RSVD    equ 0x0E                ; BPB: reserved sectors
NFATS   equ 0x10
ROOTENT equ 0x11
FAT16SZ equ 0x16
HIDDEN  equ 0x1C
SPC     equ 0x0D
DATA    equ -4                  ; below BP: LBA of cluster 2
BUFFER  equ 0x0500              ; one directory sector
LOAD    equ 0x0700              ; IO.SYS's first sectors

        times 62 db 0           ; jump and BPB, written by the layout

start:
        cli
        xor ax, ax
        mov ss, ax
        mov bp, 0x7C00
        lea sp, [bp-16]
        mov ds, ax
        mov es, ax
        sti
        cld
        mov [bp+DRIVE], dl
        call check_lba
        ; root directory = hidden + reserved + FATs * FAT size
        movzx eax, word [bp+FAT16SZ]
        movzx ecx, byte [bp+NFATS]
        mul ecx
        movzx ecx, word [bp+RSVD]
        add eax, ecx
        add eax, [bp+HIDDEN]
        movzx ecx, word [bp+ROOTENT]
        add cx, 15
        shr cx, 4                       ; 16 entries a sector
        mov edx, eax
        add edx, ecx
        mov [bp+DATA], edx
.sector:
        mov bx, BUFFER
        call read_sector
        jc .disk_error
        mov di, bx
.entry:
        cmp byte [di], 0
        je .missing                     ; end of the directory
        push cx
        push di
        mov si, io_name
        mov cx, 11
        repe cmpsb
        pop di
        pop cx
        je .found
        add di, 32
        cmp di, BUFFER + 512
        jb .entry
        inc eax
        loop .sector
.missing:
        mov si, msg_missing
        jmp fail
.disk_error:
        mov si, msg_disk
        jmp fail
.found:
        movzx eax, word [di+26]         ; first cluster
        push ax
        sub eax, 2
        movzx ecx, byte [bp+SPC]
        mul ecx
        add eax, [bp+DATA]
        mov bx, LOAD
        mov cx, 4
.load:
        call read_sector
        jc .disk_error
        inc eax
        add bx, 512
        loop .load
        pop di                          ; DI = first cluster
        xor si, si
        mov dl, [bp+DRIVE]
        jmp 0x0070:0x0200

%include "BootRead.inc"

io_name     db "IO      SYS"
msg_missing db 13, 10, "Missing IO.SYS, press a key", 13, 10, 0
msg_disk    db 13, 10, "Disk error, press a key", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
