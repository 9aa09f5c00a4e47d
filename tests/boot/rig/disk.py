"""GPT disks with FAT volumes, made without root and without a loop device."""

import struct
import subprocess
import tempfile
import uuid
import zlib
from dataclasses import dataclass, field
from pathlib import Path

from . import as_bytes, program

MIB = 1 << 20
ESP_TYPE = uuid.UUID("c12a7328-f81f-11d2-ba4b-00a0c93ec93b")
DATA_TYPE = uuid.UUID("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7")
DEFAULT_BOOT = "EFI/BOOT/BOOTX64.EFI"


@dataclass
class Volume:
    files: dict
    type: uuid.UUID = ESP_TYPE
    unique: uuid.UUID = field(default_factory=uuid.uuid4)


def launcher_files(*commands):
    return {DEFAULT_BOOT: program("launcher"), "launcher.conf": "\n".join(commands)}


class Disk:
    def __init__(self, *volumes, sector=512):
        self.volumes = [volume if isinstance(volume, Volume) else Volume(volume) for volume in volumes]
        self.sector = sector
        self._file = tempfile.NamedTemporaryFile()
        self.path = self._file.name

        sizes = [(sum(len(content) + 32768 for content in volume.files.values()) // MIB + 40) * MIB
                 for volume in self.volumes]
        self._offsets = [MIB + sum(sizes[:i]) for i in range(len(sizes))]
        self._write_tables(sizes)
        for index, size in enumerate(sizes):
            self._fill(index, size)

    def read(self, name, index=0):
        return subprocess.check_output(["mcopy", "-i", self._volume_path(index), f"::{name}", "-"])

    def replace(self, old, new):
        """In the raw bytes, for what no tool would write."""
        content = Path(self.path).read_bytes()
        assert content.count(old) == 1 and len(old) == len(new)
        Path(self.path).write_bytes(content.replace(old, new))

    def _volume_path(self, index):
        return f"{self.path}@@{self._offsets[index]}"

    def _write_tables(self, sizes):
        sector = self.sector
        last = (sum(sizes) + 2 * MIB) // sector - 1
        entries = b"".join(
            struct.pack("<16s16sQQ80x", volume.type.bytes_le, volume.unique.bytes_le,
                        offset // sector, (offset + size) // sector - 1)
            for volume, offset, size in zip(self.volumes, self._offsets, sizes)).ljust(128 * 128, b"\0")
        span, disk_id = len(entries) // sector, uuid.uuid4().bytes_le

        protective_mbr = bytes(446) + struct.pack("<B3sB3sII48xH", 0, b"\0\2\0", 0xEE, b"\xff" * 3, 1, last, 0xAA55)
        blocks = {0: protective_mbr}
        for own, other, array in (1, last, 2), (last, 1, last - span):
            header = struct.pack("<8sIIQQQQQ16sQIII", b"EFI PART", 0x10000, 92, 0, own, other, 2 + span,
                                 last - span - 1, disk_id, array, 128, 128, zlib.crc32(entries))
            blocks[own] = header[:16] + struct.pack("<I", zlib.crc32(header)) + header[20:]
            blocks[array] = entries

        self._file.truncate((last + 1) * sector)
        for lba, data in blocks.items():
            self._file.seek(lba * sector)
            self._file.write(data)
        self._file.flush()

    def _fill(self, index, size):
        subprocess.run(["mkfs.vfat", "-S", str(self.sector), "--offset", str(self._offsets[index] // self.sector),
                        self.path, str(size // 1024)], check=True, capture_output=True)
        with tempfile.TemporaryDirectory() as folder:
            for name, content in self.volumes[index].files.items():
                path = Path(folder, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(as_bytes(content))
            subprocess.run(["mcopy", "-s", "-i", self._volume_path(index), *Path(folder).iterdir(), "::"], check=True)
