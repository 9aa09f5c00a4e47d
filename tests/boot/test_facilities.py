"""What the image carries for a boot manager, through the launcher that links the same objects."""

import re
import struct

from rig import program
from rig.disk import DEFAULT_BOOT, launcher_files
from rig.machine import FIRST_DISK_SLOT, Machine, run
from rig.signing import make_key, sign, tool


def test_enrolled_keys_are_enforced_after_the_reset(tmp_path):
    files = launcher_files("enroll=\\keys", "start=\\signed.efi", "start=\\unsigned.efi")
    for name, signer in ("PK", "PK"), ("KEK", "PK"), ("db", "KEK"):
        make_key(tmp_path, name)
        tool(tmp_path, "cert-to-efi-sig-list", f"{name}.crt", "list")
        tool(tmp_path, "sign-efi-sig-list", "-k", f"{signer}.key", "-c", f"{signer}.crt", name, "list", "auth")
        files[f"keys/{name}.auth"] = (tmp_path / "auth").read_bytes()

    machine = run({**files, DEFAULT_BOOT: sign(files[DEFAULT_BOOT], tmp_path),
                   "signed.efi": sign(program("hello"), tmp_path), "unsigned.efi": program("hello")}, firmware="setup")
    assert "Custom Secure Boot keys successfully enrolled, rebooting the system now!" in machine.console
    assert machine.launcher_said == ["mode is setup", "mode is user", "enroll gave Success",
                                     "start gave Success", "start gave Access denied"]


def test_a_driver_is_started_and_an_application_refused():
    machine = run({**launcher_files("drivers="), "EFI/fenrova/drivers/realx64.efi": program("hello-driver"),
                   "EFI/fenrova/drivers/appx64.efi": program("hello")})
    assert re.findall("hello from (.*)", machine.console) == ["a driver"]
    assert machine.messages == ["Image appx64.efi is not a driver, refusing."]
    assert machine.launcher_said == ["drivers gave Success"]


def test_keys_and_text_modes():
    with Machine(launcher_files("key=1", "key=300", "grid=0", f"grid={0x80000003}")) as machine:
        machine.wait_for("waiting 300 s")
        machine.monitor("sendkey f")
        machine.wait_until_off()

    assert machine.launcher_said[:6] == ["waiting 1 s", "key is 0", "key gave Time out",
                                         "waiting 300 s", "key is 66", "key gave Success"]
    smallest, largest = re.findall(r"grid is (\d+)x(\d+)", machine.console)
    assert smallest == ("80", "25") and int(largest[0]) > 80


def test_the_boot_order_chooses_between_two_volumes():
    pci_root = struct.pack("<BBHII", 2, 1, 12, 0x0A0341D0, 0)
    second_disk = pci_root + struct.pack("<BBHBB", 1, 1, 6, 0, FIRST_DISK_SLOT + 1) + b"\x7f\xff\x04\x00"
    machine = run({**launcher_files("vmm=name", "order=path", "vmm=name"), "name": "first", "path": second_disk},
                  {"EFI/something": "", "name": "second"})
    assert re.findall("volume is (.*)", machine.console) == ["first", "second"]
