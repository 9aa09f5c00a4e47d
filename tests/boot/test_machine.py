"""Devicetrees, the random seed and the splash."""

import hashlib
import io
import os
import struct
import subprocess
import uuid

import pytest
from PIL import Image

from rig import program
from rig.disk import DATA_TYPE, DEFAULT_BOOT, Disk, Volume, launcher_files
from rig.guest import linux_sections
from rig.image import addon, assemble
from rig.machine import Machine, run
from rig.predict import pcr_values, section_events, tagged_event

IDENTITY = ["type=1,manufacturer=Acme,family=Rocket,product=R-1,sku=0042"]


def devicetree(compatible):
    source = f'/dts-v1/; / {{ model = "A board"; compatible = "{compatible}", "generic"; chosen {{ }}; }};'
    return subprocess.check_output(["dtc", "-O", "dtb"], input=source.encode())


def hwids(machines):
    """The identifying strings of each machine, joined with "&": its "compatible"."""
    records, strings = b"", b""
    for identity, compatible in machines.items():
        digest = hashlib.sha1(uuid.UUID("70ffd812-4c7f-4c7d-0000-000000000000").bytes + identity.encode("utf-16-le"))
        chid = uuid.UUID(bytes=digest.digest()[:16], version=5)
        records += struct.pack("<I16s4xI", 1 << 28, chid.bytes_le, 28 * (len(machines) + 1) + len(strings))
        strings += compatible.encode() + b"\0"
    return records + bytes(28) + strings


def devicetree_sections():
    return [(".dtb", devicetree("general")), (".dtbauto", devicetree("acme,any")), (".dtbauto", devicetree("acme,r1")),
            (".hwids", hwids({"Acme&Rocket": "acme,any", "Acme&Rocket&R-1&42": "acme,r1"}))]


@pytest.mark.parametrize("smbios, has_addon, expected", [
    ([], False, "general"), (IDENTITY, False, "acme,r1"), (IDENTITY, True, "addon"),
], ids=["dtb", "dtbauto", "addon"])
def test_the_kernel_is_handed_the_right_devicetree(smbios, has_addon, expected):
    files = {DEFAULT_BOOT: assemble([(".linux", program("probe")), *devicetree_sections()])}
    if has_addon:
        files["loader/addons/a.addon.efi"] = addon({".dtb": devicetree("addon")})

    with Machine(files, smbios=smbios) as machine:
        assert machine.wait_for_probe()["devicetree"] == devicetree(expected)
    assert machine.messages == ([] if smbios else ["HWID matching failed, no DT blob will be selected: Not found"])


def test_the_chosen_devicetree_and_an_addons_are_measured():
    sections = [*linux_sections().items(), *devicetree_sections()]
    linux = run({DEFAULT_BOOT: assemble(sections), "loader/addons/a.addon.efi": addon({".dtb": devicetree("addon")})},
                tpm=True, smbios=IDENTITY).linux

    events = [*section_events({**dict(sections), ".dtbauto": devicetree("acme,r1")}),
              tagged_event(".dtb", "a.addon.efi", devicetree("addon"))]
    assert linux.events == events
    assert linux.pcrs == pcr_values(events)


@pytest.mark.parametrize("sector", [512, 4096])
@pytest.mark.parametrize("features", [0xBF, 0x40], ids=["refreshed", "left-to-the-boot-manager"])
def test_the_random_seed(sector, features):
    # The image is on another partition than the seed, which it has to find through the partition table.
    old = os.urandom(512)
    boot_files = {**launcher_files(f"features={features}", "start=\\os.efi"),
                  "os.efi": assemble({".linux": program("probe")})}
    disk = Disk(Volume(boot_files, DATA_TYPE), {"loader/random-seed": old}, sector=sector)
    with Machine(disk) as machine:
        table = machine.wait_for_probe().get("seed")

    new = disk.read("loader/random-seed", 1)
    assert machine.messages == []
    if features & 0x40:
        assert (new, table) == (old, None)
    else:
        assert new[32:] == bytes(480) and len(table) == 32
        assert len({old[:32], new[:32], table, bytes(32)}) == 4


def test_the_splash_is_centred_pixel_for_pixel():
    picture = Image.new("RGB", (301, 200))
    picture.putdata([(x * 255 // 300, y, 255 * (x < 40 and y < 20)) for y in range(200) for x in range(301)])
    picture.save(bmp := io.BytesIO(), "BMP")

    with Machine({DEFAULT_BOOT: assemble({".linux": program("probe"), ".splash": bmp.getvalue()})}) as machine:
        machine.wait_for_probe()
        screen = Image.open(io.BytesIO(machine.screenshot()))

    expected = Image.new("RGB", screen.size)
    expected.paste(picture, ((screen.width - 301) // 2, (screen.height - 200) // 2))
    assert hashlib.sha256(screen.tobytes()).digest() == hashlib.sha256(expected.tobytes()).digest()
