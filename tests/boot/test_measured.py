"""One boot that uses everything, against values computed from its input files."""

from rig import STUB, utf16
from rig.disk import Disk, launcher_files
from rig.guest import FILE, QUIET, initrd, kernel, notes
from rig.image import addon, assemble, sections_of
from rig.machine import OVMF_VENDOR, run
from rig.predict import archive_event, command_line_event, drop_in_entries, pcr_values, section_events, tagged_event

OWN = "EFI/Linux/os.efi.extra.d"

# Where the files lie, the folder under /.extra, its mode and theirs, the PCR, the description, the files.
DROP_INS = [
    (OWN, "credentials", 0o500, 0o400, 12, "Credentials initrd", {"b.cred": "b", "C.CRED": "cc", "a.cred": ""}),
    ("loader/credentials", "global_credentials", 0o500, 0o400, 12, "Global credentials initrd", {"g.cred": "ggg"}),
    (OWN, "sysext", 0o555, 0o444, 13, "System extension initrd", {"s.raw": "s" * 1_500_001}),
    ("loader/extensions", "global_sysext", 0o555, 0o444, 13, "Global system extension initrd", {"gs.raw": "gs"}),
    (OWN, "confext", 0o555, 0o444, 12, "Configuration extension initrd", {"c.confext.raw": "c"}),
    ("loader/extensions", "global_confext", 0o555, 0o444, 12, "Global configuration extension initrd",
     {"gc.confext.raw": "gc"}),
]

# In the order of the final initrd. Each piece shares one file with the next, which must win.
PIECES = ["own-ucode", "global-ucode", "ucode", "initrd", "global-initrd", "own-initrd"]


def piece(name):
    position = PIECES.index(name)
    return notes({str(position): name, str(position + 1): name})


def test_everything_at_once():
    base = {".linux": kernel(), ".osrel": "ID=base\n", ".cmdline": "unused", ".initrd": "overridden",
            ".ucode": piece("ucode"), ".uname": "6.1.0", ".pcrsig": "{}", ".pcrpkey": "public key"}
    profile = {".profile": "ID=one\n", ".osrel": "ID=profile\n", ".initrd": initrd() + piece("initrd")}
    addons = {scope: {".cmdline": f" {scope}=1\n", ".uname": "6.1", ".initrd": piece(f"{scope}-initrd"),
                      ".ucode": piece(f"{scope}-ucode")} for scope in ("global", "own")}
    supplied = f"{QUIET} supplied=1"

    disk = Disk({
        **launcher_files("claim=LoaderFirmwareType", f"options=@1 {supplied}", "start=\\EFI\\Linux\\os+3-1.efi"),
        "EFI/Linux/os+3-1.efi": assemble([*base.items(), (".profile", "ID=zero"), (".cmdline", "zero"),
                                          *profile.items()]),
        "loader/addons/z.addon.efi": addon(addons["global"]),
        f"{OWN}/a.addon.efi": addon(addons["own"]),
        f"{OWN}/.hidden.cred": "skipped",
        f"{OWN}/folder.cred/inner.cred": "skipped",
        **{f"{source}/{name}": content for source, *_, files in DROP_INS for name, content in files.items()},
    })
    machine = run(disk, tpm=True, smbios=["type=11,value=io.fenrova.stub.kernel-cmdline-extra=smbios=1"])
    linux = machine.linux
    assert machine.messages == [] and "hello from" not in machine.console
    assert linux.cmdline == f"{supplied} global=1 own=1 smbios=1"
    assert linux.notes == {str(i): name for i, name in enumerate(PIECES + PIECES[-1:])}

    archives = [(pcr, description, drop_in_entries(folder, directory_mode, file_mode, files))
                for _, folder, directory_mode, file_mode, pcr, description, files in DROP_INS]
    events = [
        tagged_event("profile", "1", utf16("1")),
        *section_events({**base, **profile}),
        *map(command_line_event, (supplied, "global=1 own=1", "smbios=1")),
        *(archive_event(*archive) for archive in archives),
        tagged_event(".ucode", "a.addon.efi", addons["own"][".ucode"]),
        tagged_event(".ucode", "z.addon.efi", addons["global"][".ucode"]),
        tagged_event(".initrd", "z.addon.efi", addons["global"][".initrd"]),
        tagged_event(".initrd", "a.addon.efi", addons["own"][".initrd"]),
    ]
    assert linux.events == events
    assert linux.pcrs == pcr_values(events)

    assert linux.extra == {
        **{name: (mode & 0o777, content.encode() if mode & FILE else None)
           for *_, entries in archives for name, mode, content in entries},
        ".extra/tpm2-pcr-signature.json": (0o444, b"{}"),
        ".extra/tpm2-pcr-public-key.pem": (0o444, b"public key"),
        ".extra/os-release": (0o444, b"ID=profile\n"),
        ".extra/profile": (0o444, b"ID=one\n"),
    }

    partition, path = str(disk.volumes[0].unique).upper(), "\\EFI\\Linux\\os+3-1.efi"
    marker = sections_of(STUB.read_bytes())[".qxmagic"][1].decode()
    texts = {
        "LoaderDevicePartUUID": partition, "StubDevicePartUUID": partition,
        "LoaderImageIdentifier": path, "StubImageIdentifier": path,
        "LoaderFirmwareInfo": f"{OVMF_VENDOR} 1.00", "LoaderFirmwareType": "set by the launcher",
        "LoaderTpm2ActivePcrBanks": "0x0000000f",
        "StubInfo": marker.removeprefix("#### LoaderInfo: ").removesuffix(" ####"), "StubProfile": "1",
        "StubPcrKernelImage": "11", "StubPcrKernelParameters": "12",
        "StubPcrInitRDSysExts": "13", "StubPcrInitRDConfExts": "12",
    }
    assert linux.variables == {"StubFeatures": (0xFFF).to_bytes(8, "little"),
                               **{name: utf16(text) for name, text in texts.items()}}
    assert linux.variable_attributes == {6}
