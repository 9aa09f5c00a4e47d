"""What is let in under Secure Boot: by the firmware alone, behind shim, and behind a shim that only verifies."""

import re

import pytest

from rig import packaged, program, utf16
from rig.disk import DEFAULT_BOOT, Disk, launcher_files
from rig.guest import QUIET, linux_sections
from rig.image import addon, assemble, patched
from rig.machine import Machine, run
from rig.signing import sign


def signed_launcher(*commands):
    files = launcher_files(*commands)
    return {**files, DEFAULT_BOOT: sign(files[DEFAULT_BOOT])}


def signed_shim():
    return sign(packaged("shim-unsigned", "usr/lib/shim/shimx64.efi").read_bytes())


def addons():
    return {
        "loader/addons/signed.addon.efi": sign(addon({".cmdline": "signed=1"})),
        "loader/addons/tampered.addon.efi": sign(addon({".cmdline": "as.signed"})).replace(b"as.signed", b"tampered!"),
        "loader/addons/unsigned.addon.efi": addon({".cmdline": "unsigned=1"}),
        "loader/addons/verified.addon.efi": addon({".cmdline": "trusted-by-verify=1"}),
    }


def refused(machine):
    pattern = (r"Failed to read '(\w+)\.addon\.efi' from '\\loader\\addons\\\1\.addon\.efi', "
               r"ignoring: (Access denied|Security violation)")
    return [re.fullmatch(pattern, message)[1] for message in machine.messages]


def signed_linux():
    """The kernel inside has no signature of its own, so only the image's can vouch for it."""
    sections = linux_sections()
    return sign(assemble({**sections, ".linux": patched(sections[".linux"], CertificateTable=0)}))


def test_the_firmware_alone():
    machine = run({**signed_launcher("options=supplied=1", "start=\\os.efi"), "os.efi": signed_linux(), **addons()},
                  firmware="secure")
    assert machine.linux.cmdline == f"{QUIET} signed=1"
    assert machine.linux.variables["LoaderFirmwareType"] == utf16("UEFI 2.70")
    assert refused(machine) == ["tampered", "unsigned", "verified"]


def test_supplied_text_is_taken_by_an_image_without_a_command_line():
    files = {**signed_launcher("options=supplied=1", "start=\\os.efi"),
             "os.efi": sign(assemble({".linux": program("probe")}))}
    with Machine(files, firmware="secure") as machine:
        assert machine.wait_for_probe()["options"] == utf16("supplied=1")


def test_a_forged_file_name_does_not_lead_out_of_its_directory():
    disk = Disk({DEFAULT_BOOT: signed_linux(), "loader/credentials/QQQQQ..x.cred": "forged"})
    disk.replace("QQQQQ".encode("utf-16-le"), "/../_".encode("utf-16-le"))  # one field of the long name
    assert run(disk, firmware="secure").linux.extra == {}


def test_behind_shim():
    # Shim takes the first word for the image to start, and passes on the rest.
    machine = run({**signed_launcher("options=\\os.efi supplied=1", "start=\\shimx64.efi"),
                   "shimx64.efi": signed_shim(), "os.efi": signed_linux(), **addons()}, firmware="secure")
    assert machine.linux.cmdline == f"{QUIET} signed=1"
    assert refused(machine) == ["tampered", "unsigned", "verified"]


def test_behind_a_shim_that_only_verifies():
    machine = run({**signed_launcher("lock=", "start=\\os.efi"), "os.efi": signed_linux(), **addons()},
                  firmware="secure")
    assert machine.linux.cmdline == f"{QUIET} signed=1 trusted-by-verify=1"
    assert refused(machine) == ["tampered", "unsigned"]


@pytest.mark.parametrize("commands", [["start=\\shimx64.efi"], ["lock=", "start=\\grubx64.efi"]], ids=["shim", "lock"])
@pytest.mark.parametrize("status", ["Success", "Unsupported"])
def test_the_kernel_goes_through_the_image_loader_and_leaves_no_door_open(commands, status):
    machine = run({**signed_launcher(*commands, "start=\\unsigned.efi"), "shimx64.efi": signed_shim(),
                   "grubx64.efi": sign(assemble({".linux": program("hello"), ".cmdline": status.lower()})),
                   "unsigned.efi": program("hello")}, firmware="secure")
    assert machine.messages == [f"Error starting kernel image with shim: {status}"]
    assert machine.console.count("hello from") == 1
    assert machine.launcher_said[-2:] == [f"start gave {status}", "start gave Access denied"]
