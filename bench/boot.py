"""The time from the firmware's first program to Linux's first line, and the stub's peak memory."""

import random
import statistics
import subprocess
import time

from rig import BUILD, STUB, packaged
from rig.disk import MIB, Disk, launcher_files
from rig.guest import kernel, notes
from rig.image import assemble, field
from rig.machine import Machine

CMDLINE = "console=ttyS0 earlyprintk=ttyS0"
ROUNDS, GROWTH_ROUNDS = 7, 3


def filler(size):
    return random.Random(0).randbytes(size)


def through_stub(initrd, drop_ins=()):
    image = assemble({".osrel": "ID=bench\n", ".cmdline": CMDLINE, ".linux": kernel(), ".initrd": initrd})
    return Disk({**launcher_files("start=\\os.efi"), "os.efi": image,
                 **{f"os.efi.extra.d/{name}": content for name, content in drop_ins}})


def through_grub(initrd):
    grub = packaged("grub-efi-amd64-*", "**/monolithic/grubx64.efi").read_bytes()
    return Disk({**launcher_files("start=\\EFI\\debian\\grubx64.efi"), "EFI/debian/grubx64.efi": grub,
                 "EFI/debian/grub.cfg": f"linux /vmlinuz {CMDLINE}\ninitrd /initrd\nboot\n",
                 "vmlinuz": kernel(), "initrd": initrd})


def bare(initrd):
    return Disk({**launcher_files(f"options={CMDLINE} initrd=\\initrd", "start=\\vmlinuz"),
                 "vmlinuz": kernel(), "initrd": initrd})


def seconds_to_linux(disk, tpm):
    with Machine(disk, tpm=tpm, memory=2048, echo=False) as machine:
        machine.wait_for("launcher: running")
        start = time.monotonic()
        machine.wait_for("Linux version")
        return time.monotonic() - start


def medians(disks, rounds, tpm=False):
    """One boot at a time, taking turns, so that a change in the host's load hits all alike."""
    times = [[seconds_to_linux(disk, tpm) for disk in disks] for _ in range(rounds)]
    return [statistics.median(column) for column in zip(*times)]


def compare_loaders():
    initrd = notes({"filler": filler(32 * MIB)})
    disks = {"stub": through_stub(initrd), "GRUB": through_grub(initrd), "bare kernel": bare(initrd)}
    for tpm in False, True:
        print(f"\n{'With' if tpm else 'Without'} a TPM, 32 MiB initrd, median of {ROUNDS} boots")
        times = dict(zip(disks, medians(disks.values(), ROUNDS, tpm)))
        for name, seconds in times.items():
            print(f"  {name:12} {seconds:6.2f} s   {seconds / times['GRUB']:.2f} of GRUB's", flush=True)


def show_growth():
    kernel_size = field(kernel(), "SizeOfImage")
    print(f"\nThrough the stub without a TPM, median of {GROWTH_ROUNDS} boots. "
          f"The peak includes the placed kernel's {kernel_size / MIB:.2f} MiB.")

    cases = [(f"initrd of {size} MiB", size, 0, 0, "") for size in (8, 32, 128, 256)]
    cases += [(f"8 MiB + {count} credentials of 1 KiB", 8, count, 1024, ".cred") for count in (10, 100, 1000)]
    cases += [(f"8 MiB + {count} extensions of 16 MiB", 8, count, 16 * MIB, ".raw") for count in (1, 2, 4, 8)]
    for title, initrd_mib, count, size, suffix in cases:
        disk = through_stub(bytes(initrd_mib * MIB), [(f"{i}{suffix}", bytes(size)) for i in range(count)])
        (seconds,) = medians([disk], GROWTH_ROUNDS)
        arguments = map(str, (kernel_size, initrd_mib * MIB, count, size, suffix))
        peak = int(subprocess.check_output([BUILD / "bench/bench-memory", *arguments]))
        print(f"  {title:36} {seconds:6.2f} s   peak {peak / MIB:7.2f} MiB", flush=True)


print(f"{STUB.name} has {STUB.stat().st_size / 1024:.1f} KiB.")
compare_loaders()
show_growth()
