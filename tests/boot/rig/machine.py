"""One run of a QEMU machine with OVMF."""

import contextlib
import os
import re
import select
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

from . import DEBIAN
from .disk import Disk
from .guest import Report

TIME_LIMIT = 400  # seconds, for a busy machine without KVM
OVMF = Path("/usr/share/OVMF")
OVMF_VENDOR = {"12": "EDK II", "13": "Debian distribution of EDK II"}[DEBIAN]
FIRMWARE = {
    "plain": ("OVMF_CODE_4M.fd", "OVMF_VARS_4M.fd"),
    "secure": ("OVMF_CODE_4M.snakeoil.fd", "OVMF_VARS_4M.snakeoil.fd"),
    "setup": ("OVMF_CODE_4M.secboot.fd", "OVMF_VARS_4M.fd"),
}
FIRST_DISK_SLOT = 0x10
DEAD_ENDS = re.compile(r", halting\.|No bootable option|X64 Exception|Kernel panic|BdsDxe: failed to start")


class BootFailure(Exception):
    pass


class Machine:
    """Runs while it is entered. A disk may be given as the files of its only volume."""

    def __init__(self, *disks, firmware="plain", tpm=False, smbios=(), memory=512, echo=True):
        self.disks = [disk if isinstance(disk, Disk) else Disk(disk) for disk in disks]
        self._firmware, self._tpm, self._smbios, self._memory, self._echo = firmware, tpm, smbios, memory, echo
        self._output = b""
        self._cleanup = contextlib.ExitStack()

    def __enter__(self):
        self._folder = Path(self._cleanup.enter_context(tempfile.TemporaryDirectory()))
        code, variables = FIRMWARE[self._firmware]
        shutil.copy(OVMF / variables, self._folder / "variables")

        command = [
            "qemu-system-x86_64", "-nodefaults", "-display", "none", "-vga", "std", "-m", str(self._memory),
            "-machine", "q35,smm=" + ("off" if self._firmware == "plain" else "on"),
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF / code}",
            "-drive", "if=pflash,format=raw,file=variables", "-device", "virtio-rng-pci",
            "-serial", "stdio", "-serial", "file:report", "-monitor", "unix:monitor,server,nowait",
        ]
        for table in self._smbios:
            command += ["-smbios", table]
        for i, disk in enumerate(self.disks):
            command += ["-drive", f"if=none,id=disk{i},format=raw,file={disk.path}",
                        "-device", f"virtio-blk-pci,drive=disk{i},addr={FIRST_DISK_SLOT + i:#x},"
                                   f"logical_block_size={disk.sector},physical_block_size={disk.sector}"]

        # A socket pair, so that there is no waiting for the TPM to listen.
        ours, theirs = map(self._cleanup.enter_context, socket.socketpair())
        if self._tpm:
            self._spawn(["swtpm", "socket", "--tpm2", "--tpmstate", "dir=.",
                         "--ctrl", f"type=unixio,clientfd={theirs.fileno()}"], theirs, stdout=subprocess.DEVNULL)
            command += ["-chardev", f"socket,id=swtpm,fd={ours.fileno()}",
                        "-tpmdev", "emulator,id=tpm,chardev=swtpm", "-device", "tpm-tis,tpmdev=tpm"]

        self._qemu = self._spawn(command, ours, stdout=subprocess.PIPE)
        self._deadline = time.monotonic() + TIME_LIMIT
        return self

    def __exit__(self, *_):
        self._cleanup.close()
        if self._echo:  # pytest shows this under the name of a test that fails
            print(self.console)

    def _spawn(self, command, channel, stdout):
        process = self._cleanup.enter_context(subprocess.Popen(
            command, cwd=self._folder, pass_fds=[channel.fileno()], stdin=subprocess.DEVNULL, stdout=stdout,
            stderr=subprocess.STDOUT))
        self._cleanup.callback(process.kill)
        return process

    @property
    def console(self):
        return re.sub(r"\x1b\[[0-9;=?]*[A-Za-z]|\r", "", self._output.decode(errors="replace"))

    @property
    def messages(self):
        """What the stub logged, without the place that it was logged from."""
        # Newer versions of clang write the path with the backslashes of the target.
        return re.findall(r"src[/\\]\S+:\d+@\w+: (.*)", self.console)

    @property
    def launcher_said(self):
        return [line for line in re.findall(r"launcher: (.*)", self.console) if line != "running"]

    def _read_console(self):
        """False once the machine is off."""
        waiting = self._deadline - time.monotonic()
        if DEAD_ENDS.search(self.console) or not select.select([self._qemu.stdout], [], [], max(waiting, 0))[0]:
            raise BootFailure(f"The machine is stuck. Its console:\n{self.console}")
        data = os.read(self._qemu.stdout.fileno(), 65536)
        self._output += data
        return bool(data)

    def wait_for(self, text):
        while text not in self.console:
            if not self._read_console():
                raise BootFailure(f"The machine went off before {text!r}. Its console:\n{self.console}")

    def wait_until_off(self):
        while self._read_console():
            pass
        return (self._folder / "report").read_bytes()

    def monitor(self, command):
        with socket.socket(socket.AF_UNIX) as channel:
            channel.settimeout(TIME_LIMIT)
            channel.connect(str(self._folder / "monitor"))
            channel.sendall(command.encode() + b"\n")
            answer = b""
            while answer.count(b"(qemu)") < 2 and (more := channel.recv(4096)):
                answer += more

    def screenshot(self):
        self.monitor("screendump screen.ppm")
        return (self._folder / "screen.ppm").read_bytes()

    def wait_for_probe(self):
        self.wait_for("probe finished")
        return {name: bytes.fromhex(value) for name, value in re.findall(r"probe (\w+) (\w*)", self.console)}


def run(*disks, **settings):
    """Until the machine switches itself off. `linux` is what the guest reported, if it got that far."""
    with Machine(*disks, **settings) as machine:
        report = machine.wait_until_off()
    machine.linux = Report(report) if b"BEGIN" in report else None
    return machine
