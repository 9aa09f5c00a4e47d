"""Secure Boot signatures, by the test key that comes with OVMF or by one made for the occasion."""

import subprocess
import tempfile
from pathlib import Path

OVMF_KEY = Path("/usr/share/ovmf/PkKek-1-snakeoil.key")


def tool(folder, *command):
    subprocess.run(command, cwd=folder, check=True, capture_output=True)


def copy_ovmf_key(folder):
    """As db.key, without its published password, and db.crt."""
    tool(folder, "openssl", "pkey", "-in", OVMF_KEY, "-passin", "pass:snakeoil", "-out", "db.key")
    Path(folder, "db.crt").write_bytes(OVMF_KEY.with_suffix(".pem").read_bytes())


def make_key(folder, name):
    tool(folder, "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}",
         "-keyout", f"{name}.key", "-out", f"{name}.crt")


def sign(image, keys=None):
    """With db.key in the folder `keys`, or with OVMF's."""
    with tempfile.TemporaryDirectory() as folder:
        if not keys:
            copy_ovmf_key(keys := Path(folder))
        Path(folder, "image").write_bytes(image)
        tool(folder, "sbsign", "--key", keys / "db.key", "--cert", keys / "db.crt", "image")
        return Path(folder, "image.signed").read_bytes()
