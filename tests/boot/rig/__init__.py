"""Real boots under QEMU, for the tests, the demo and the benchmark. `./dev` provides what it reads."""

import platform
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
BUILD = ROOT / "build"
STUB = BUILD / "fenrova-stub.efi"
PROGRAMS = BUILD / "tests/boot/programs"
DEBIAN = platform.freedesktop_os_release()["VERSION_ID"]


def program(name):
    return (PROGRAMS / f"{name}.efi").read_bytes()


def packaged(package, pattern):
    """The one file that matches in an unpacked Debian package."""
    (path,) = (BUILD / "cache").glob(f"{package}/{pattern}")
    return path


def utf16(text):
    return (text + "\0").encode("utf-16-le")


def padded(data, unit):
    return data + bytes(-len(data) % unit)


def as_bytes(content):
    return content.encode() if isinstance(content, str) else content
