"""The file that the build makes."""

import re
import shutil
import subprocess

from rig import PROGRAMS, ROOT, STUB
from rig.image import SECTION_HEADER, field, section_header_offset, sections_of

EXECUTABLE, WRITABLE = 0x20000000, 0x80000000
RELOCATIONS_STRIPPED, DYNAMIC_BASE, NX_COMPATIBLE = 0x1, 0x40, 0x100

CARRIED = """
    secure_boot_query_mode secure_boot_mode_from_flags secure_boot_mode_name secure_boot_enroll_at
    secure_boot_enroll_to_string secure_boot_enroll_action_to_string shim_request_retain_protocol
    console_key_read console_set_mode console_query_mode graphics_get_resolution
    load_drivers reconnect_all_drivers vmm_open device_is_vmm_volume
    version_compare is_version_char efi_fnmatch parse_boolean line_get_key_value
    print_at clear_screen_attr speaker_beep halt_unknown_error tsc_clock_usec xstr8_to_path
    url_replace_last_component efivar_set_uint32_le efivar_set_time_usec efivar_unset efivar_get_str16
    efivar_get_uint64_str16 efivar_get_uint32_le read_os_indications_supported
    startswith startswith_no_case endswith strtolower8 strtolower16 strncasecmp8 strcpy8 strchr16 strspn16 memchr
    device_path_size make_url_device_path pe_section_table_from_file devicetree_install tpm_is_available
    sha256_oneshot
""".split()


def functions_in(map_file):
    """name: address"""
    rows = re.findall(r"^(\w+) 0+ +0 +fenrova::(\w+)\(.*\)$", map_file.read_text(), re.M)
    return {name: int(address, 16) for address, name in rows}


def test_is_fit_for_strict_firmware_and_for_image_builders():
    stub = STUB.read_bytes()
    assert len(stub) <= 96 * 1024
    assert (field(stub, "Magic"), field(stub, "Subsystem"), field(stub, "SectionAlignment")) == (0x20B, 10, 4096)
    assert not field(stub, "Characteristics") & RELOCATIONS_STRIPPED
    assert field(stub, "DllCharacteristics") & (DYNAMIC_BASE | NX_COMPATIBLE) == DYNAMIC_BASE | NX_COMPATIBLE

    sections = sections_of(stub)
    assert set(sections) == {".text", ".rdata", ".data", ".qxmagic", ".sbat", ".reloc"}
    for address, _, flags in sections.values():
        assert address % 4096 == 0 and not (flags & EXECUTABLE and flags & WRITABLE)

    room = stub[section_header_offset(stub, len(sections)):field(stub, "SizeOfHeaders")]
    assert len(room) >= 64 * SECTION_HEADER.size and not any(room)


def test_carries_routines_that_no_boot_can_reach():
    carried = functions_in(STUB.with_suffix(".map"))
    start, code, _ = sections_of(STUB.read_bytes())[".text"]
    assert [name for name in CARRIED if not start <= carried.get(name, 0) < start + len(code)] == []
    assert b"Enrolling in %2u s, press any key to abort." in STUB.read_bytes()

    reachable = functions_in(PROGRAMS / "boot-path.map")
    assert "linux_exec" in reachable
    assert set(CARRIED) & set(reachable) == set()


def test_builds_alike_anywhere_and_installs(tmp_path):
    copy = tmp_path / "another source folder"
    shutil.copytree(ROOT / "src", copy / "src")
    shutil.copy(ROOT / "CMakeLists.txt", copy)

    installed = []
    for source, build in (ROOT, tmp_path / "a"), (copy, tmp_path / "deeper/b"):
        configure = ["-S", source, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF", "-DFENROVA_VERSION=9.8~rc7"]
        for arguments in configure, ["--build", build], ["--install", build, "--prefix", build / "prefix"]:
            subprocess.run(["cmake", *arguments], check=True)
        installed.append((build / "prefix/lib/fenrova/fenrova-stub.efi").read_bytes())

    assert installed[0] == installed[1]
    sections = sections_of(installed[0])
    assert sections[".qxmagic"][1] == b"#### LoaderInfo: fenrova-stub 9.8~rc7 ####"
    assert re.fullmatch(rb"sbat,1,SBAT Version,sbat,1,\S+\nfenrova-stub,1,Fenrova,fenrova,9\.8~rc7,\S+\n",
                        sections[".sbat"][1])
