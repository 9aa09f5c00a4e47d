"""Boots Debian's kernel through the stub, on a machine with a TPM, and prints what Linux saw."""

from rig.disk import DEFAULT_BOOT
from rig.guest import EV_EVENT_TAG, linux_sections
from rig.image import addon, assemble
from rig.machine import run


def text_of(data):
    return data.decode("utf-16-le").rstrip("\0")


print("Booting under QEMU with OVMF and a TPM...", flush=True)
machine = run({
    DEFAULT_BOOT: assemble({**linux_sections(), ".osrel": "ID=demo\n"}),
    "loader/addons/demo.addon.efi": addon({".cmdline": "from.addon=1"}),
    "loader/credentials/greeting.cred": "hello\n",
    "loader/extensions/tools.raw": "a system extension\n",
}, tpm=True, echo=False)
if not (linux := machine.linux):
    raise SystemExit(f"Linux did not report. The console:\n{machine.console}")

print(f"\nLinux {linux.release} started with: {linux.cmdline}")

print("\nTPM events (each section has two: its name, then its content)")
for event in linux.events:
    description = text_of(event.data[8 if event.type == EV_EVENT_TAG else 0:])
    print(f"  PCR {event.pcr}  {event.sha256.hex()[:12]}  {description}")

print("\nEFI variables")
for name, value in sorted(linux.variables.items()):
    print(f"  {name:25} {hex(int.from_bytes(value, 'little')) if name == 'StubFeatures' else text_of(value)}")

print("\nFiles")
for name, (mode, content) in sorted(linux.extra.items()):
    if content is not None:
        print(f"  {mode:04o}  /{name}: {content.decode().strip()}")
