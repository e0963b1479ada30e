#!/usr/bin/env python3
"""Checks the samples in a folder (default: the folder this script is in).

Reads every scene with a reader of its own, as strict as the viewer's, so that a
mistake in make_samples.py shows here instead of as an odd picture: chunk lengths,
chunk order, counts and indices, closed surfaces with outward faces, the texture
files. Then runs make_samples.py twice into scratch folders and compares the bytes
with each other and with the folder's files, which catches nondeterminism and files
left stale after an edit of the script.

Usage: check_samples.py [folder]
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# File -> [(object name, kind, vertex count, face count)]; None where the count is
# checked by range instead.
EXPECTED = {
    "textured_cube.3ds": [("TexturedCube", "mesh", 24, 12)],
    "mapped_sphere.3ds": [("Sphere", "mesh", 423, 720)],
    "scene.3ds": [("Box", "mesh", 24, 12), ("Pyramid", "mesh", 16, 6), ("Light01", "light", 0, 0),
                  ("Torus", "mesh", 561, 1024), ("Camera01", "camera", 0, 0),
                  ("Cylinder", "mesh", 98, 96)],
    "large.3ds": [("Terrain", "mesh", None, None)],
}
TEXTURED = {"TexturedCube", "Sphere", "Torus", "Terrain"}
MATERIAL_ORDER = [0xA000, 0xA010, 0xA020, 0xA030, 0xA040, 0xA041, 0xA050, 0xA084]
MAP_ORDER = [0xA200, 0xA230, 0xA220]


class Fault(Exception):
    pass


def need(condition, message):
    if not condition:
        raise Fault(message)


def children(data, start, end, where):
    """The chunks that exactly fill data[start:end]."""
    found = []
    while start < end:
        need(end - start >= 6, "%s: %d stray bytes at %d" % (where, end - start, start))
        cid, length = struct.unpack_from("<HI", data, start)
        need(length >= 6 and start + length <= end,
             "%s: chunk 0x%04X at %d has length %d, past its parent's end" % (where, cid, start, length))
        found.append((cid, start + 6, start + length))
        start += length
    return found


def ids(chunks):
    return [c[0] for c in chunks]


def string(data, start, end, where):
    stop = data.find(b"\0", start, end)
    need(stop >= 0, "%s: name without its NUL" % where)
    text = data[start:stop].decode("ascii")
    need(text and all(32 < ord(c) < 127 for c in text), "%s: odd name %r" % (where, text))
    return text, stop + 1


def single(data, chunk, inner_id, size, where):
    inner = children(data, chunk[1], chunk[2], where)
    need(ids(inner) == [inner_id] and inner[0][2] - inner[0][1] == size,
         "%s: wants one 0x%04X of %d bytes, has %s" % (where, inner_id, size, inner))
    return data[inner[0][1]:inner[0][2]]


def read_material(data, entry, folder):
    parts = children(data, entry[1], entry[2], "material")
    name, after = string(data, parts[0][1], parts[0][2], "material name")
    where = "material " + name
    need(after == parts[0][2], where + ": bytes after the name")
    fixed, maps = ids(parts)[:len(MATERIAL_ORDER)], ids(parts)[len(MATERIAL_ORDER):]
    need(fixed == MATERIAL_ORDER, "%s: sub-chunks %s" % (where, [hex(i) for i in ids(parts)]))
    need(maps == [m for m in MAP_ORDER if m in maps], "%s: maps out of order" % where)
    for part in parts[1:4]:
        single(data, part, 0x0011, 3, where)
    for part in parts[4:8]:
        (value,) = struct.unpack("<H", single(data, part, 0x0030, 2, where))
        need(value <= 100, "%s: percentage %d" % (where, value))
    textures = []
    for part in parts[8:]:
        inner = children(data, part[1], part[2], where)
        need(ids(inner) == [0x0030, 0xA300] and inner[0][2] - inner[0][1] == 2,
             "%s: map 0x%04X holds %s" % (where, part[0], inner))
        file_name, after = string(data, inner[1][1], inner[1][2], where)
        need(after == inner[1][2], where + ": bytes after the map's file name")
        base, dot, ext = file_name.rpartition(".")
        need(dot and len(base) <= 8 and len(ext) <= 3, "%s: %s is no 8.3 name" % (where, file_name))
        need(os.path.isfile(os.path.join(folder, file_name)), "%s: %s missing" % (where, file_name))
        textures.append(file_name)
    return name, textures


def read_mesh(data, chunk, name, materials):
    parts = children(data, chunk[1], chunk[2], name)
    need(ids(parts) in ([0x4110, 0x4140, 0x4160, 0x4120], [0x4110, 0x4160, 0x4120]),
         "%s: mesh sub-chunks %s" % (name, [hex(i) for i in ids(parts)]))
    part = dict((p[0], p) for p in parts)
    _, start, end = part[0x4110]
    (n,) = struct.unpack_from("<H", data, start)
    need(end - start == 2 + 12 * n, "%s: vertex list of %d holds %d bytes" % (name, n, end - start))
    flat = struct.unpack_from("<%df" % (3 * n), data, start + 2)
    vertices = [flat[i:i + 3] for i in range(0, 3 * n, 3)]
    need(all(math.isfinite(c) for c in flat), name + ": non-finite coordinate")
    uvs = None
    if 0x4140 in part:
        _, start, end = part[0x4140]
        (count,) = struct.unpack_from("<H", data, start)
        need(count == n, "%s: %d mapping coordinates for %d vertices" % (name, count, n))
        need(end - start == 2 + 8 * count, name + ": mapping length")
        flat_uv = struct.unpack_from("<%df" % (2 * count), data, start + 2)
        uvs = [flat_uv[i:i + 2] for i in range(0, 2 * count, 2)]
    need(part[0x4160][2] - part[0x4160][1] == 48, name + ": local axes are not 12 floats")
    _, start, end = part[0x4120]
    (m,) = struct.unpack_from("<H", data, start)
    words = struct.unpack_from("<%dH" % (4 * m), data, start + 2)
    faces = [words[i:i + 3] for i in range(0, 4 * m, 4)]
    need(all(i < n for f in faces for i in f), name + ": face index past the vertices")
    need(all(len(set(f)) == 3 for f in faces), name + ": face repeats a vertex")
    groups = children(data, start + 2 + 8 * m, end, name + " face list")
    need(ids(groups)[:1] == [0x4130], name + ": face list does not start with a material group")
    for _, g_start, g_end in groups:
        material, after = string(data, g_start, g_end, name + " group")
        need(material in materials, "%s: group names unknown material %s" % (name, material))
        (count,) = struct.unpack_from("<H", data, after)
        need(g_end - after == 2 + 2 * count, name + ": material group length")
        indices = struct.unpack_from("<%dH" % count, data, after + 2)
        need(all(i < m for i in indices), name + ": material group names a face past the list")
    return vertices, uvs, faces


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def face_normal(vertices, face):
    a, b, c = (vertices[i] for i in face)
    return cross(sub(b, a), sub(c, a))


def centroid(vertices, face):
    return tuple(sum(vertices[i][k] for i in face) / 3 for k in range(3))


def unmatched_edges(vertices, faces):
    """Directed edges, by position, that no face walks the other way: none on a closed
    surface whose faces all turn the same way."""
    edges = {}
    for face in faces:
        for k in range(3):
            a, b = vertices[face[k]], vertices[face[(k + 1) % 3]]
            edges[(a, b)] = edges.get((a, b), 0) + 1
    need(all(count == 1 for count in edges.values()), "an edge is walked twice the same way")
    return [e for e in edges if (e[1], e[0]) not in edges]


def check_shape(name, vertices, faces):
    xs, ys, zs = zip(*vertices)
    lows, highs = (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))
    extent = max(h - l for l, h in zip(lows, highs))
    need(25 <= extent <= 55, "%s: %.1f units across" % (name, extent))
    need(all(abs(l + h) / 2 < 1.0 for l, h in zip(lows, highs)), name + ": not centred on the origin")
    if name == "Terrain":
        need(all(face_normal(vertices, f)[2] > 0 for f in faces), name + ": a face looks down")
        # Only the outer border may be open: tiles must meet without cracks.
        for a, b in unmatched_edges(vertices, faces):
            on_border = any(a[k] == b[k] and a[k] in (lows[k], highs[k]) for k in (0, 1))
            need(on_border, "%s: crack along %s - %s" % (name, a, b))
        return
    need(not unmatched_edges(vertices, faces), name + ": surface not closed")
    for face in faces:
        middle = centroid(vertices, face)
        if name == "Torus":
            # Outward from the tube: away from the nearest point of the tube's core circle.
            r = math.hypot(middle[0], middle[1])
            centre = (15 * middle[0] / r, 15 * middle[1] / r, 0.0)
        else:
            centre = (0.0, 0.0, 0.0)  # all the other closed shapes are convex around it
        need(dot(face_normal(vertices, face), sub(middle, centre)) > 0,
             "%s: face %s faces inwards" % (name, face))


def check_upright(name, vertices, uvs, faces):
    """3DS files put v = 0 at the bottom of the image: on every wall (Z is up) v must
    rise with the height, or the viewer, which turns v over for Direct3D, would show
    the picture upside down."""
    walls = 0
    for face in faces:
        if abs(face_normal(vertices, face)[2]) > 1e-6:
            continue  # the top and the bottom
        walls += 1
        low = min(face, key=lambda i: vertices[i][2])
        high = max(face, key=lambda i: vertices[i][2])
        need(uvs[high][1] > uvs[low][1], "%s: face %s is mapped upside down" % (name, face))
    need(walls == 8, "%s: %d wall faces" % (name, walls))


def check_scene(folder, file_name, expected):
    with open(os.path.join(folder, file_name), "rb") as f:
        data = f.read()
    cid, length = struct.unpack_from("<HI", data, 0)
    need(cid == 0x4D4D and length == len(data), "main chunk 0x%04X of %d in %d bytes" % (cid, length, len(data)))
    top = children(data, 6, len(data), "main")
    need(ids(top) in ([0x0002, 0x3D3D], [0x0002, 0x3D3D, 0xB000]), "main holds %s" % ids(top))
    need(data[top[0][1]:top[0][2]] == struct.pack("<I", 3), "version is not 3")
    editor = children(data, top[1][1], top[1][2], "editor")
    need(editor[0][0] == 0x3D3E and data[editor[0][1]:editor[0][2]] == struct.pack("<I", 3),
         "editor does not start with mesh version 3")
    kinds = ids(editor[1:])
    need(kinds == sorted(kinds, reverse=True) and set(kinds) <= {0xAFFF, 0x4000},
         "editor must hold materials, then objects: %s" % [hex(k) for k in kinds])
    materials = dict(read_material(data, e, folder) for e in editor[1:] if e[0] == 0xAFFF)
    found = []
    for _, start, end in (e for e in editor[1:] if e[0] == 0x4000):
        name, after = string(data, start, end, "object")
        inner = children(data, after, end, name)
        need(len(inner) == 1, "%s: %d chunks after the name" % (name, len(inner)))
        kind_id, i_start, i_end = inner[0]
        if kind_id == 0x4600:
            need(i_end - i_start == 12, name + ": light is not 3 floats")
            found.append((name, "light", 0, 0))
        elif kind_id == 0x4700:
            need(i_end - i_start == 32, name + ": camera is not 8 floats")
            found.append((name, "camera", 0, 0))
        else:
            need(kind_id == 0x4100, "%s: object kind 0x%04X" % (name, kind_id))
            vertices, uvs, faces = read_mesh(data, inner[0], name, materials)
            need((uvs is not None) == (name in TEXTURED), name + ": mapping coordinates unexpected or missing")
            check_shape(name, vertices, faces)
            if name == "TexturedCube":
                check_upright(name, vertices, uvs, faces)
            found.append((name, "mesh", len(vertices), len(faces)))
            if name == "Terrain":
                need(65000 <= len(vertices) <= 65535 and 65000 <= len(faces) <= 65535,
                     "Terrain: %d vertices, %d faces" % (len(vertices), len(faces)))
    shown = [tuple(f if e is not None else None for f, e in zip(item, want))
             for item, want in zip(found, expected)]
    need(len(found) == len(expected) and shown == expected, "objects %s, want %s" % (found, expected))
    return found


def check_png(data, name):
    need(data[:8] == b"\x89PNG\r\n\x1a\n", name + ": no PNG signature")
    at, parts = 8, []
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", data, at + 8 + length)
        need(zlib.crc32(tag + body) & 0xFFFFFFFF == crc, "%s: bad CRC on %s" % (name, tag))
        parts.append((tag, body))
        at += 12 + length
    need([t for t, _ in parts] == [b"IHDR", b"IDAT", b"IEND"], name + ": chunk order")
    width, height, depth, colour, _, _, _ = struct.unpack(">IIBBBBB", parts[0][1])
    need((depth, colour) == (8, 2), name + ": not 8-bit RGB")
    raw = zlib.decompress(parts[1][1])
    need(len(raw) == height * (1 + 3 * width), name + ": pixel data size")
    need(all(raw[y * (1 + 3 * width)] == 0 for y in range(height)), name + ": unknown row filter")


def check_bmp(data, name):
    need(data[:2] == b"BM", name + ": no BMP signature")
    size, _, _, offset = struct.unpack_from("<IHHI", data, 2)
    header, width, height, planes, bits = struct.unpack_from("<IiiHH", data, 14)
    need(size == len(data) and offset == 54 and header == 40 and planes == 1 and bits == 24,
         name + ": header fields")
    need(len(data) - offset == ((3 * width + 3) & ~3) * abs(height), name + ": pixel data size")


def check_folder(folder):
    textures = set()
    for file_name, expected in EXPECTED.items():
        found = check_scene(folder, file_name, expected)
        print("%-18s ok: %s" % (file_name, ", ".join("%s (%d/%d)" % (n, v, f) if k == "mesh" else n
                                                    for n, k, v, f in found)))
    for file_name in sorted(os.listdir(folder)):
        path = os.path.join(folder, file_name)
        with open(path, "rb") as f:
            data = f.read()
        if file_name.endswith(".png"):
            check_png(data, file_name)
            textures.add(file_name)
        elif file_name.endswith(".bmp"):
            check_bmp(data, file_name)
            textures.add(file_name)
    with open(os.path.join(folder, "not_a_scene.3ds"), "rb") as f:
        need(f.read(2) != b"\x4d\x4d", "not_a_scene.3ds starts like a scene")
    print("textures ok: " + ", ".join(sorted(textures)))


def check_regeneration(folder):
    script = os.path.join(HERE, "make_samples.py")
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        for target in (first, second):
            subprocess.run([sys.executable, script, target], check=True, stdout=subprocess.DEVNULL)
        names = sorted(os.listdir(first))
        for name in names:
            with open(os.path.join(first, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
                fresh = a.read()
                need(fresh == b.read(), name + ": two runs wrote different bytes")
            path = os.path.join(folder, name)
            need(os.path.isfile(path), name + ": missing; run make_samples.py")
            with open(path, "rb") as f:
                need(f.read() == fresh, name + ": differs from what make_samples.py writes now")
    print("regeneration ok: %d files, same bytes" % len(names))


def main(argv):
    folder = argv[1] if len(argv) > 1 else HERE
    try:
        check_folder(folder)
        check_regeneration(folder)
    except Fault as fault:
        print("FAULT: %s" % fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
