"""Starting the kernel, and the ways of telling it what to do."""

import re
import subprocess

import pytest

from rig import ROOT, STUB, program, utf16
from rig.disk import DEFAULT_BOOT, launcher_files
from rig.guest import DEFAULT_KERNEL, KERNELS, QUIET, initrd, kernel, linux_sections, notes
from rig.image import assemble, patched
from rig.machine import Machine, run
from rig.signing import copy_ovmf_key


@pytest.mark.parametrize("version, changes", [
    *((version, {}) for version in KERNELS),
    (DEFAULT_KERNEL, {"ImageBase": 0x1000000}),
    (DEFAULT_KERNEL, {"MajorImageVersion": 0}),
], ids=[*KERNELS, "image-base", "handover"])
def test_linux_gets_its_command_line_and_initrd(version, changes):
    # ".initrd" lies right behind ".linux", where a handover kernel would put its own data.
    machine = run({DEFAULT_BOOT: assemble({
        ".cmdline": f"{QUIET} from=section\n",
        ".linux": patched(kernel(version), **changes),
        ".initrd": initrd(version) + notes({"from": "initrd"}),
    })})

    assert machine.linux.release.startswith(version + ".")
    assert machine.linux.cmdline == f"{QUIET} from=section"
    assert machine.linux.notes == {"from": "initrd"}

    # There is no TPM, and that is worth neither a message nor a claim.
    assert machine.messages == []
    assert machine.linux.variables["LoaderTpm2ActivePcrBanks"] == utf16("0x00000000")
    assert not [name for name in machine.linux.variables if name.startswith("StubPcr")]


def test_an_image_made_and_signed_as_the_readme_says_boots(tmp_path):
    (commands,) = [block for block in re.findall(r"```sh\n(.*?)```", (ROOT / "README.md").read_text(), re.S)
                   if "objcopy" in block]
    inputs = {"vmlinuz": kernel(), "initrd.img": initrd(), "cmdline": QUIET.encode(), "os-release": b"ID=own\n"}
    for name, content in inputs.items():
        (tmp_path / name).write_bytes(content)
    (tmp_path / "build").symlink_to(STUB.parent)
    copy_ovmf_key(tmp_path)
    subprocess.run(["sh", "-ec", commands], cwd=tmp_path, check=True)

    linux = run({DEFAULT_BOOT: (tmp_path / "linux.signed.efi").read_bytes()}, firmware="secure").linux
    assert linux.cmdline == QUIET
    assert linux.extra[".extra/os-release"] == (0o444, b"ID=own\n")


@pytest.mark.parametrize("started_by", ["launcher", "shell"])
@pytest.mark.parametrize("arguments, cmdline", [("a=1 b", "a=1 b"), ("@1", "one"), ("@1 c", "c")])
def test_arguments_select_a_profile_and_replace_the_command_line(started_by, arguments, cmdline):
    image = assemble([(".linux", program("probe")), (".cmdline", "base"),
                      (".profile", "ID=0"), (".profile", "ID=1"), (".cmdline", "one")])
    starter = {"launcher": launcher_files(f"options={arguments}", "start=\\os.efi"),
               "shell": {"startup.nsh": f"fs0:\\os.efi {arguments}\r\n"}}[started_by]

    with Machine({**starter, "os.efi": image}) as machine:
        assert machine.wait_for_probe()["options"] == utf16(cmdline)


def test_an_unusable_image_says_why_and_returns_its_status():
    machine = run({
        **launcher_files("start=\\empty.efi", "start=\\junk.efi", "start=\\cut.efi", "options=@3", "start=\\junk.efi"),
        "empty.efi": assemble({".cmdline": "quiet"}),
        "junk.efi": assemble({".linux": "no kernel"}),
        "cut.efi": assemble({".linux": kernel()[:100_000]}),
    })
    assert machine.messages == ["Image lacks .linux section.", "Bad kernel image: Load error",
                                "Bad kernel image: Load error",
                                "Unable to locate embedded per-profile PE sections: Not found"]
    assert re.findall("start gave (.*)", machine.console) == ["Not found", "Load error", "Load error", "Not found"]


def test_the_stack_protector_halts_an_overrun():
    with Machine(launcher_files("overrun=" + "x" * 16)) as machine:
        machine.wait_for("fenrova-boot: Stack check failed, halting.")
    assert machine.launcher_said == []
