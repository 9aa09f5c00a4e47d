"""Debian's kernels, an initrd that reports what Linux saw, and the reading of that report."""

import base64
import io
import lzma
import struct
import tarfile
from collections import namedtuple
from pathlib import Path

from . import DEBIAN, as_bytes, packaged, padded

# version: package, for each release of Debian. The first is the release's own.
KERNELS = {
    "12": {"6.1": "linux-image-cloud-amd64", "6.12": "linux-image-6.12-cloud-amd64"},
    "13": {"6.12": "linux-image-cloud-amd64"},
}[DEBIAN]
DEFAULT_KERNEL = next(iter(KERNELS))
QUIET = "console=ttyS0 quiet"
DIRECTORY, FILE = 0o040000, 0o100000
EV_EVENT_TAG, EV_IPL = 6, 13
DIGEST_SIZES = {0x04: 20, 0x0B: 32, 0x0C: 48, 0x0D: 64}
SHA256 = 0x0B

Event = namedtuple("Event", "pcr type data sha256")


def cpio(entries):
    """A newc archive of (name, mode, content), in the exact form that docs/reference.md describes."""
    def entry(inode, name, mode, content):
        fields = inode, mode, 0, 0, 1, 0, len(content), 0, 0, 0, 0, len(name) + 1, 0
        return padded(b"070701" + b"%08x" * 13 % fields + name.encode() + b"\0", 4) + padded(content, 4)

    body = b"".join(entry(inode, name, mode, as_bytes(content))
                    for inode, (name, mode, content) in enumerate(entries, 1))
    return body + entry(0, "TRAILER!!!", 0, b"").replace(b"0000000b", b"0000000B")


def notes(files):
    """An archive of files under /notes, which the report includes."""
    return cpio([("notes", DIRECTORY | 0o755, "")] + [(f"notes/{name}", FILE | 0o644, text)
                                                      for name, text in files.items()])


def kernel(version=DEFAULT_KERNEL):
    return packaged(KERNELS[version], "boot/vmlinuz-*").read_bytes()


def initrd(version=DEFAULT_KERNEL):
    module = packaged(KERNELS[version], "**/efivarfs.ko*")
    return cpio([
        *((name, DIRECTORY | 0o755, "") for name in ("bin", "dev", "proc", "sys", "seen")),
        ("bin/busybox", FILE | 0o755, packaged("busybox-static", "**/bin/busybox").read_bytes()),
        ("efivarfs.ko", FILE | 0o644, lzma.open(module).read() if module.suffix == ".xz" else module.read_bytes()),
        ("init", FILE | 0o755, Path(__file__).with_name("init.sh").read_bytes()),
    ])


def linux_sections(version=DEFAULT_KERNEL):
    return {".cmdline": QUIET, ".linux": kernel(version), ".initrd": initrd(version)}


class Report:
    def __init__(self, serial_output):
        archive = base64.b64decode(serial_output.split(b"BEGIN")[1].split(b"END.")[0])
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            self._entries = {item.name: (item.mode, tar.extractfile(item).read() if item.isfile() else None)
                             for item in tar}

        seen = self._under("seen/")
        self.release = seen["release"].decode().strip()
        self.cmdline = seen["cmdline"].decode().removesuffix("\n")
        self.notes = {name: content.decode() for name, content in self._under("notes/").items()}
        self.extra = {name: entry for name, entry in self._entries.items() if name.startswith(".extra")}
        self.pcrs = {int(pcr): bytes.fromhex(text.decode()) for pcr, text in self._under("seen/pcrs/").items()}
        self.events = [event for event in _events(seen.get("events")) if event.pcr in (11, 12, 13)]

        variables = {name.split("-")[0]: content for name, content in self._under("seen/variables/").items()}
        self.variables = {name: content[4:] for name, content in variables.items()}
        self.variable_attributes = {content[0] for content in variables.values()}

    def _under(self, folder):
        return {name.removeprefix(folder): content for name, (_, content) in self._entries.items()
                if name.startswith(folder)}


def _events(log):
    if not log:
        return
    stream = io.BytesIO(log)

    def take(form):
        return struct.unpack("<" + form, stream.read(struct.calcsize("<" + form)))

    stream.read(*take("28xI"))  # the first record has the older, SHA-1 form
    while stream.tell() < len(log):
        pcr, kind, n_digests = take("III")
        digests = {}
        for _ in range(n_digests):
            (algorithm,) = take("H")
            digests[algorithm] = stream.read(DIGEST_SIZES[algorithm])
        yield Event(pcr, kind, stream.read(*take("I")), digests[SHA256])
