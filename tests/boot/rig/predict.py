"""What a boot should measure, from its input files alone, by the rules in docs/reference.md."""

import hashlib
import struct

from . import STUB, as_bytes, utf16
from .guest import DIRECTORY, EV_EVENT_TAG, EV_IPL, FILE, Event, cpio
from .image import sections_of

MEASURED_SECTIONS = (".linux .osrel .cmdline .initrd .ucode .splash .dtb .uname .sbat .pcrpkey .profile "
                     ".dtbauto .hwids .efifw").split()
TAGS = {"profile": 0x13AED6DB, ".dtb": 0x6C46F751, ".ucode": 0xDAC08E1A, ".initrd": 0x49DFFE0F}


def _digest(content):
    return hashlib.sha256(as_bytes(content)).digest()


def ipl_event(pcr, description, content):
    return Event(pcr, EV_IPL, utf16(description), _digest(content))


def tagged_event(kind, description, content):
    text = utf16(description)
    return Event(12, EV_EVENT_TAG, struct.pack("<II", TAGS[kind], len(text)) + text, _digest(content))


def command_line_event(text):
    return ipl_event(12, text, utf16(text))


def section_events(sections):
    sections = {".sbat": sections_of(STUB.read_bytes())[".sbat"][1], **sections}
    return [ipl_event(11, name, content) for name in MEASURED_SECTIONS if name in sections
            for content in (name + "\0", sections[name])]


def drop_in_entries(folder, directory_mode, file_mode, files):
    return [(".extra", DIRECTORY | 0o555, ""), (f".extra/{folder}", DIRECTORY | directory_mode, ""),
            *((f".extra/{folder}/{name}", FILE | file_mode, files[name]) for name in sorted(files))]


def archive_event(pcr, description, entries):
    return ipl_event(pcr, description, cpio(entries))


def pcr_values(events):
    values = dict.fromkeys((11, 12, 13), bytes(32))
    for event in events:
        values[event.pcr] = _digest(values[event.pcr] + event.sha256)
    return values
