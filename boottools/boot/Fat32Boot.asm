; Boot program of the FAT32 boot sector (bytes 90-511; the BPB before it is
; written by the layout) and its second sector (reserved sector 2, loaded to
; 0000:7E00 right after this one). Walks the root directory's cluster chain
; for IO.SYS and starts it the way DOS 7.1 expects (see docs/boottools.md):
;   the first 4 sectors of IO.SYS at 0000:0700, entered at 0070:0200 with
;   DL = BIOS drive, SS:BP = 0000:7C00 (this sector and its BPB),
;   DI = IO.SYS's first cluster (low word), SI = its high word, dword [BP-4]
;   = LBA of the first data sector, byte [BP+2] = 0x0E when the BIOS reads
;   by LBA, else 0x90.
; Assemble: nasm -f bin -o Fat32Boot.bin Fat32Boot.asm (1024 bytes: the
; boot sector, then the second sector).
        bits 16
        cpu 386
        org 0x7C00

DRIVE   equ 0x40                ; BPB: drive number
SPC     equ 0x0D
RSVD    equ 0x0E
NFATS   equ 0x10
HIDDEN  equ 0x1C
FAT32SZ equ 0x24
ROOTCL  equ 0x2C
DATA    equ -4                  ; below BP: LBA of cluster 2
FATLBA  equ -8                  ; below BP: LBA of the first FAT
BUFFER  equ 0x0500              ; one directory sector
LOAD    equ 0x0700              ; IO.SYS's first sectors
FATBUF  equ 0x8000              ; one FAT sector

        times 90 db 0           ; jump and BPB, written by the layout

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
        mov eax, [bp+HIDDEN]
        add eax, 2                      ; the second sector
        mov bx, 0x7E00
        call read_sector
        jc disk_error
        cmp word [0x7FFE], 0xAA55
        jne disk_error
        jmp second

disk_error:
        mov si, msg_disk
        jmp fail

%include "BootRead.inc"

msg_disk    db 13, 10, "Disk error, press a key", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55

; ---- second sector, at 0000:7E00 ----
second:
        movzx eax, word [bp+RSVD]
        add eax, [bp+HIDDEN]
        mov [bp+FATLBA], eax
        movzx ecx, byte [bp+NFATS]
        mov eax, [bp+FAT32SZ]
        mul ecx
        add eax, [bp+FATLBA]
        mov [bp+DATA], eax
        mov eax, [bp+ROOTCL]
.cluster:
        push eax
        call cluster_lba                ; eax = first sector of the cluster
        movzx cx, byte [bp+SPC]
.sector:
        mov bx, BUFFER
        call read_sector
        jc disk_error
        mov di, bx
.entry:
        cmp byte [di], 0
        je missing                      ; end of the directory
        push cx
        push di
        mov si, io_name
        mov cx, 11
        repe cmpsb
        pop di
        pop cx
        je found
        add di, 32
        cmp di, BUFFER + 512
        jb .entry
        inc eax
        loop .sector
        pop eax                         ; next cluster of the root directory
        call next_cluster
        jc disk_error
        cmp eax, 0x0FFFFFF8
        jb .cluster
missing:
        mov si, msg_missing
        jmp fail

found:
        mov si, [di+20]                 ; first cluster, high word
        mov di, [di+26]                 ; low word
        push si
        push di
        pop eax
        push eax
        call cluster_lba
        mov bx, LOAD
        mov cx, 4
.load:
        call read_sector
        jc disk_error
        inc eax
        add bx, 512
        loop .load
        pop di                          ; DI = low word, SI = high word
        pop si
        mov dl, [bp+DRIVE]
        jmp 0x0070:0x0200

; EAX = cluster -> EAX = LBA of its first sector.
cluster_lba:
        sub eax, 2
        movzx ecx, byte [bp+SPC]
        mul ecx
        add eax, [bp+DATA]
        ret

; EAX = cluster -> EAX = the next cluster of its chain; CF on a read error.
next_cluster:
        mov ebx, eax
        shr eax, 7                      ; 128 entries a FAT sector
        add eax, [bp+FATLBA]
        and bx, 127
        shl bx, 2
        push bx
        mov bx, FATBUF
        call read_sector
        pop bx
        jc .out
        mov eax, [FATBUF+bx]
        and eax, 0x0FFFFFFF
.out:
        ret

io_name     db "IO      SYS"
msg_missing db 13, 10, "Missing IO.SYS, press a key", 13, 10, 0

        times 1022 - ($ - $$) db 0
        dw 0xAA55
