"""Appends sections to a PE image, and reads and patches its headers."""

import struct

from . import STUB, as_bytes, padded, program

# Offsets from the PE signature.
FIELDS = {
    "NumberOfSections": (6, "H"),
    "SizeOfOptionalHeader": (20, "H"),
    "Characteristics": (22, "H"),
    "Magic": (24, "H"),
    "ImageBase": (48, "Q"),
    "SectionAlignment": (56, "I"),
    "FileAlignment": (60, "I"),
    "MajorImageVersion": (68, "H"),
    "SizeOfImage": (80, "I"),
    "SizeOfHeaders": (84, "I"),
    "Subsystem": (92, "H"),
    "DllCharacteristics": (94, "H"),
    "CertificateTable": (168, "Q"),
}
SECTION_HEADER = struct.Struct("<8sIIII12xI")
READ_ONLY_DATA = 0x40000040


def _signature_offset(image):
    return struct.unpack_from("<I", image, 60)[0]


def field(image, name):
    offset, form = FIELDS[name]
    return struct.unpack_from("<" + form, image, _signature_offset(image) + offset)[0]


def patched(image, **values):
    image = bytearray(image)
    for name, value in values.items():
        offset, form = FIELDS[name]
        struct.pack_into("<" + form, image, _signature_offset(image) + offset, value)
    return bytes(image)


def section_header_offset(image, index):
    return _signature_offset(image) + 24 + field(image, "SizeOfOptionalHeader") + index * SECTION_HEADER.size


def sections_of(image):
    """name: (address, content, flags)"""
    headers = (SECTION_HEADER.unpack_from(image, section_header_offset(image, i))
               for i in range(field(image, "NumberOfSections")))
    return {name.rstrip(b"\0").decode(): (address, image[offset:offset + size], flags)
            for name, size, address, _, offset, flags in headers}


def assemble(sections, base=None):
    """`sections` is a dictionary, or a list of pairs when a name repeats."""
    image = bytearray(base or STUB.read_bytes())
    count, address = field(image, "NumberOfSections"), field(image, "SizeOfImage")
    for name, content in sections.items() if isinstance(sections, dict) else sections:
        content = as_bytes(content)
        raw = padded(content, field(image, "FileAlignment"))
        SECTION_HEADER.pack_into(image, section_header_offset(image, count),
                                 name.encode(), len(content), address, len(raw), len(image), READ_ONLY_DATA)
        image += raw
        count += 1
        address += len(content) + -len(content) % field(image, "SectionAlignment")
    assert section_header_offset(image, count) <= field(image, "SizeOfHeaders")
    return patched(image, NumberOfSections=count, SizeOfImage=address)


def addon(sections):
    return assemble(sections, program("hello"))
