#!/usr/bin/env python3
"""Checks a Windows program's resources, read from its PE file: the icon group with its four sizes, the
version resource (the fixed version and the FileVersion string), and a manifest declaring per-monitor (v2) DPI
awareness. Prints one line per finding; exits 1 on the first fault.

Usage: pe_resources.py PROGRAM.exe VERSION
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def resources(data):
    """{type: [bytes of each leaf]} from the .rsrc section."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("not a PE file")
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, rva, _, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        fail("no .rsrc section")
    found = {}

    def walk(offset, depth, kind):
        named, ids = struct.unpack_from("<HH", data, raw + offset + 12)
        for e in range(named + ids):
            key, target = struct.unpack_from("<II", data, raw + offset + 16 + 8 * e)
            this_kind = key if depth == 0 else kind
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, depth + 1, this_kind)
            else:
                data_rva, size = struct.unpack_from("<II", data, raw + target)
                start = raw + data_rva - rva
                found.setdefault(this_kind, []).append(data[start:start + size])
    walk(0, 0, None)
    return found


def main():
    program, version = sys.argv[1], sys.argv[2]
    with open(program, "rb") as f:
        found = resources(f.read())
    groups = found.get(RT_GROUP_ICON, [])
    if len(groups) != 1:
        fail(f"{len(groups)} icon groups")
    count = struct.unpack_from("<H", groups[0], 4)[0]
    sides = sorted(groups[0][6 + 14 * i] or 256 for i in range(count))
    if sides != [16, 32, 48, 256] or len(found.get(RT_ICON, [])) != count:
        fail(f"icon sizes {sides}")
    print(f"icon: {sides}")

    info = found.get(RT_VERSION, [b""])[0]
    fixed = info.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        fail("no version resource")
    ms, ls = struct.unpack_from("<II", info, fixed + 8)
    fixed_version = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
    if fixed_version != version or f"{version}\0".encode("utf-16-le") not in info:
        fail(f"version {fixed_version}, expected {version}")
    print(f"version: {fixed_version}")

    manifests = found.get(RT_MANIFEST, [])
    if len(manifests) != 1 or b"<dpiAwareness" not in manifests[0] or b"PerMonitorV2" not in manifests[0]:
        fail(f"{len(manifests)} manifests, none declaring PerMonitorV2")
    print("manifest: PerMonitorV2")


if __name__ == "__main__":
    main()
