"""The emulated drive's letter under Wine is the visible zone's file system:
what a Windows program writes there is on the medium, what tesselctl puts on
the medium is read there, a format shows as an empty volume with its label,
and unplugging takes the letter away until the next plug."""
import os
import struct
import subprocess

from tessel_e2e import Session, main

PATH_NOT_FOUND, NOT_READY = 3, 21


def mtype(image, path):
    r = subprocess.run(["mtype", "-i", image, "::" + path], capture_output=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return r.stdout if r.returncode == 0 else None


def data_bytes(image):
    """Clusters times cluster size of the FAT volume in `image`."""
    with open(image, "rb") as f:
        b = f.read(512)
    per_sector, per_cluster, reserved, fats, roots, small = struct.unpack_from("<HBHBHH", b, 11)
    fat16 = struct.unpack_from("<H", b, 22)[0]
    large = struct.unpack_from("<I", b, 32)[0]
    fat = fat16 or struct.unpack_from("<I", b, 36)[0]
    total = small or large
    data = total - reserved - fats * fat - (roots * 32 + per_sector - 1) // per_sector
    return data // per_cluster * per_cluster * per_sector, per_cluster * per_sector


def test():
    with Session("drive_letter") as s:
        s.drive.create("--size", "32M")
        g = s.drive.letter() + ":\\"
        data = bytes(range(256)) * 40 + b"written by a Windows program"

        assert s.write_file(g + "From Windows.bin", data) == {"written": len(data)}
        image = os.path.join(s.work, "zone.img")
        s.drive.emu("export", "--lun", "0", "--zone", "public", "--partition", image)
        assert mtype(image, "/From Windows.bin") == data, "the file is not on the medium"
        total, cluster = data_bytes(image)
        figures = s.volume(g)
        assert abs(figures["total"] - total) <= cluster, (figures, total)
        assert total - figures["free"] >= len(data), (figures, "the file takes no room")

        host = os.path.join(s.work, "from host.txt")
        with open(host, "wb") as f:
            f.write(b"put by tesselctl emu cp\r\n")
        s.drive.emu("cp", host, "drive:/")
        assert s.read_file(g + "from host.txt") == b"put by tesselctl emu cp\r\n"
        # Wine's volume label and serial files are hidden extras of the folder.
        names = {e["name"] for e in s.list_dir(g) if not e["name"].startswith(".windows-")}
        assert names == {"From Windows.bin", "from host.txt"}, names

        assert s.volume(g).get("label") == "TESSEL", s.volume(g)

        s.drive.unplug()
        answer = s.list_dir(g)
        assert isinstance(answer, dict) and answer["error"] in (PATH_NOT_FOUND, NOT_READY), answer
        assert s.read_file(g + "from host.txt") is None
        s.drive.plug()
        assert s.read_file(g + "From Windows.bin") == data, "the files are not back after the plug"

        # The drive object's format locks the volume: the letter shows the new
        # volume once it is unlocked.
        s.drive.ctl("--drive", "emu:" + s.drive.dir, "format", "--visible", "--label", "FRESH")
        left = [e for e in s.list_dir(g) if not e["name"].startswith(".windows-")]
        assert left == [], f"the formatted volume is not empty: {left}"
        # Wine reads a letter's label once per wineserver.
        s.restart_server()
        assert s.volume(g).get("label") == "FRESH", s.volume(g)

main(test)
