#!/usr/bin/env python3
"""Writes the sample scenes and their textures.

Usage: make_samples.py [folder]   (default: the folder this script is in)

Every run writes the same bytes: no randomness, no time stamps; the "noise" in the
textures comes from an integer hash.
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------
# Chunks

MAIN, VERSION, EDITOR, MESH_VERSION = 0x4D4D, 0x0002, 0x3D3D, 0x3D3E
MATERIAL, MAT_NAME = 0xAFFF, 0xA000
AMBIENT, DIFFUSE, SPECULAR = 0xA010, 0xA020, 0xA030
SHININESS, SHIN_STRENGTH, TRANSPARENCY, SELF_ILLUM = 0xA040, 0xA041, 0xA050, 0xA084
TEXTURE_MAP, BUMP_MAP, REFLECTION_MAP, MAP_FILE = 0xA200, 0xA230, 0xA220, 0xA300
COLOR24, PERCENT = 0x0011, 0x0030
OBJECT, TRIMESH, VERTICES, MAPPING, AXES, FACES, FACE_MATERIAL = (
    0x4000, 0x4100, 0x4110, 0x4140, 0x4160, 0x4120, 0x4130)
LIGHT, CAMERA, KEYFRAMER = 0x4600, 0x4700, 0xB000

# Edges AB, BC and CA visible: what a modeller writes for a free-standing triangle.
FACE_FLAGS = 7
U16_MAX = 0xFFFF


def chunk(cid, *parts):
    body = b"".join(parts)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def cstr(text):
    return text.encode("ascii") + b"\0"


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def colour(cid, rgb):
    return chunk(cid, chunk(COLOR24, bytes(rgb)))


def percent(cid, value):
    return chunk(cid, chunk(PERCENT, struct.pack("<H", value)))


def texture_layer(cid, layer):
    amount, file_name = layer
    return chunk(cid, chunk(PERCENT, struct.pack("<H", amount)), chunk(MAP_FILE, cstr(file_name)))


class Material:
    def __init__(self, name, ambient, diffuse, specular, shininess=0, strength=0,
                 transparency=0, self_illum=0, texture=None, bump=None, reflection=None):
        self.name = name
        self.ambient, self.diffuse, self.specular = ambient, diffuse, specular
        self.shininess, self.strength = shininess, strength
        self.transparency, self.self_illum = transparency, self_illum
        self.texture, self.bump, self.reflection = texture, bump, reflection

    def encode(self):
        parts = [
            chunk(MAT_NAME, cstr(self.name)),
            colour(AMBIENT, self.ambient),
            colour(DIFFUSE, self.diffuse),
            colour(SPECULAR, self.specular),
            percent(SHININESS, self.shininess),
            percent(SHIN_STRENGTH, self.strength),
            percent(TRANSPARENCY, self.transparency),
            percent(SELF_ILLUM, self.self_illum),
        ]
        for cid, layer in ((TEXTURE_MAP, self.texture), (BUMP_MAP, self.bump),
                           (REFLECTION_MAP, self.reflection)):
            if layer is not None:
                parts.append(texture_layer(cid, layer))
        return chunk(MATERIAL, *parts)


class Mesh:
    """Vertices in the file's right-handed Z-up axes; faces counter-clockwise seen
    from outside."""

    def __init__(self, name, material):
        self.name, self.material = name, material
        self.vertices, self.uvs, self.faces = [], [], []

    def add(self, position, uv=None):
        self.vertices.append(position)
        if uv is not None:
            self.uvs.append(uv)
        return len(self.vertices) - 1

    def encode(self):
        n, m = len(self.vertices), len(self.faces)
        if n > U16_MAX or m > U16_MAX:
            raise ValueError("%s: %d vertices, %d faces; counts are 16-bit" % (self.name, n, m))
        if self.uvs and len(self.uvs) != n:
            raise ValueError("%s: mapping needs one (u, v) per vertex" % self.name)
        parts = [chunk(VERTICES, struct.pack("<H", n), floats([c for v in self.vertices for c in v]))]
        if self.uvs:
            # Stored as 3DS files store them, v = 0 at the bottom of the image; the
            # viewer turns v over for Direct3D when it loads the object.
            parts.append(chunk(MAPPING, struct.pack("<H", n), floats([c for uv in self.uvs for c in uv])))
        parts.append(chunk(AXES, floats([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])))
        face_words = []
        for a, b, c in self.faces:
            face_words += (a, b, c, FACE_FLAGS)
        group = chunk(FACE_MATERIAL, cstr(self.material), struct.pack("<H", m),
                      struct.pack("<%dH" % m, *range(m)))
        parts.append(chunk(FACES, struct.pack("<H", m), struct.pack("<%dH" % len(face_words), *face_words),
                           group))
        return chunk(OBJECT, cstr(self.name), chunk(TRIMESH, *parts))


def light(name, position):
    return chunk(OBJECT, cstr(name), chunk(LIGHT, floats(position)))


def camera(name, position, target, bank, lens):
    return chunk(OBJECT, cstr(name), chunk(CAMERA, floats(list(position) + list(target) + [bank, lens])))


def scene(materials, objects, keyframer=False):
    editor = chunk(EDITOR, chunk(MESH_VERSION, struct.pack("<I", 3)),
                   *[m.encode() for m in materials],
                   *[o if isinstance(o, bytes) else o.encode() for o in objects])
    tail = [chunk(KEYFRAMER)] if keyframer else []
    return chunk(MAIN, chunk(VERSION, struct.pack("<I", 3)), editor, *tail)


# ---------------------------------------------------------------------------
# Shapes


def add_quad(mesh, corners, uvs=None):
    """corners counter-clockwise seen from outside."""
    ids = [mesh.add(p, None if uvs is None else uvs[i]) for i, p in enumerate(corners)]
    mesh.faces += [(ids[0], ids[1], ids[2]), (ids[0], ids[2], ids[3])]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def box(mesh, half, with_uvs):
    """Four vertices a side so that each side gets its own normals and the whole
    texture, upright on the four walls."""
    sides = [((1, 0, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1)), ((0, 1, 0), (0, 0, 1)),
             ((0, -1, 0), (0, 0, 1)), ((0, 0, 1), (0, 1, 0)), ((0, 0, -1), (0, -1, 0))]
    for n, up in sides:
        right = cross(up, n)  # right x up = n, so the corners below turn counter-clockwise
        corners = []
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            corners.append(tuple(half[k] * (n[k] + su * right[k] + sv * up[k]) for k in range(3)))
        add_quad(mesh, corners, [(0, 0), (1, 0), (1, 1), (0, 1)] if with_uvs else None)


def uv_sphere(mesh, radius, segments, rings):
    # Inner rings carry one extra vertex that closes the texture's seam; each pole has
    # a vertex per segment so that the pole triangles take the u of their own segment.
    index = {}
    for i in range(rings + 1):
        theta = math.pi * i / rings
        pole = i in (0, rings)
        for j in range(segments if pole else segments + 1):
            # The seam's two columns get bit-identical positions: no crack, however thin.
            phi = 2 * math.pi * (j % segments) / segments
            u = (j + 0.5) / segments if pole else j / segments
            # sin(pi) is not quite 0: the south pole's copies must coincide exactly.
            across = 0.0 if pole else radius * math.sin(theta)
            index[i, j] = mesh.add((across * math.cos(phi), across * math.sin(phi),
                                    radius * math.cos(theta)), (u, 1 - i / rings))
    for i in range(rings):
        for j in range(segments):
            if i == 0:
                mesh.faces.append((index[0, j], index[1, j], index[1, j + 1]))
            elif i == rings - 1:
                mesh.faces.append((index[i, j], index[rings, j], index[i, j + 1]))
            else:
                a, b = index[i, j], index[i + 1, j]
                c, d = index[i + 1, j + 1], index[i, j + 1]
                mesh.faces += [(a, b, c), (a, c, d)]


def torus(mesh, major, minor, around, across):
    for i in range(around + 1):
        phi = 2 * math.pi * (i % around) / around
        for j in range(across + 1):
            theta = 2 * math.pi * (j % across) / across
            r = major + minor * math.cos(theta)
            mesh.add((r * math.cos(phi), r * math.sin(phi), minor * math.sin(theta)),
                     (2 * i / around, j / across))
    row = across + 1
    for i in range(around):
        for j in range(across):
            a = i * row + j
            b, c, d = a + row, a + row + 1, a + 1
            mesh.faces += [(a, b, c), (a, c, d)]


def cylinder(mesh, radius, half_height, segments):
    ring = [(radius * math.cos(2 * math.pi * j / segments), radius * math.sin(2 * math.pi * j / segments))
            for j in range(segments)]
    base = len(mesh.vertices)
    for x, y in ring:
        mesh.add((x, y, -half_height))
        mesh.add((x, y, half_height))
    for j in range(segments):
        a, d = base + 2 * j, base + 2 * j + 1
        b, c = base + 2 * ((j + 1) % segments), base + 2 * ((j + 1) % segments) + 1
        mesh.faces += [(a, b, c), (a, c, d)]
    # Caps get vertices of their own so that their normals stay flat.
    for z, upward in ((half_height, True), (-half_height, False)):
        centre = mesh.add((0, 0, z))
        first = len(mesh.vertices)
        for x, y in ring:
            mesh.add((x, y, z))
        for j in range(segments):
            p, q = first + j, first + (j + 1) % segments
            mesh.faces.append((centre, p, q) if upward else (centre, q, p))


def pyramid(mesh, half_base, half_height):
    corners = [(-half_base, -half_base, -half_height), (half_base, -half_base, -half_height),
               (half_base, half_base, -half_height), (-half_base, half_base, -half_height)]
    apex = (0, 0, half_height)
    for k in range(4):
        a = mesh.add(corners[k])
        b = mesh.add(corners[(k + 1) % 4])
        c = mesh.add(apex)
        mesh.faces.append((a, b, c))
    add_quad(mesh, [corners[0], corners[3], corners[2], corners[1]])


def terrain(mesh, tiles_x, tiles_y, width):
    """A wavy height field made of tiles of 2 x 3 quads, each with its own 12 vertices
    and 12 triangles: vertices and faces both come close to the 16-bit limit, where a
    single shared grid would run out of faces at half as many vertices. Neighbouring
    tiles repeat the vertices along their common edge at the very same positions, so
    the surface shows no cracks."""
    quads_x, quads_y = 2 * tiles_x, 3 * tiles_y
    step = width / quads_x
    x0, y0 = -quads_x * step / 2, -quads_y * step / 2

    def height(x, y):
        r = math.hypot(x, y)
        return (2.6 * math.sin(0.23 * x + 0.4) * math.cos(0.19 * y)
                + 1.4 * math.sin(0.11 * (x - 1.7 * y) + 1.0)
                + 4.0 * math.exp(-(r / 9.0) ** 2))

    points = {}
    for gy in range(quads_y + 1):
        for gx in range(quads_x + 1):
            x, y = x0 + gx * step, y0 + gy * step
            points[gx, gy] = (x, y, height(x, y))
    # Heights shifted so the box around the surface is centred on the origin too.
    heights = [p[2] for p in points.values()]
    lift = (min(heights) + max(heights)) / 2
    for ty in range(tiles_y):
        for tx in range(tiles_x):
            first = len(mesh.vertices)
            for b in range(4):
                for a in range(3):
                    gx, gy = 2 * tx + a, 3 * ty + b
                    x, y, z = points[gx, gy]
                    # The small ground texture repeats four times across.
                    mesh.add((x, y, z - lift), (4 * gx / quads_x, 4 * gy / quads_y))
            for b in range(3):
                for a in range(2):
                    v00 = first + b * 3 + a
                    v10, v01 = v00 + 1, v00 + 3
                    v11 = v01 + 1
                    mesh.faces += [(v00, v10, v11), (v00, v11, v01)]


# ---------------------------------------------------------------------------
# Images (rows top to bottom, each a bytes of R, G, B)


def png(width, height, rows):
    def part(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + part(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + part(b"IDAT", zlib.compress(raw, 9))
            + part(b"IEND", b""))


def bmp(width, height, rows):
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # stored bottom-up
        line = bytearray(row)
        line[0::3], line[2::3] = line[2::3], line[0::3]  # RGB -> BGR
        pixels += line + b"\0" * (stride - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def hash_noise(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def smooth_noise(x, y, cell, seed, period):
    """Value noise that tiles every `period` cells, so textures repeat without seams."""
    gx, gy = x / cell, y / cell
    ix, iy = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - ix, gy - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(i, j):
        return hash_noise(i % period, j % period, seed)

    top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx
    bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx
    return top + (bottom - top) * fy


def clamp_byte(v):
    return max(0, min(255, int(round(v))))


def checker_image(size=256):
    """Quadrants of different colours (red top left, green top right, blue bottom
    left, yellow bottom right), each a checkerboard with a dark grid, under rings and
    an upward-pointing triangle, so that any flip, turn or mirror shows at once."""
    quadrant = {(0, 0): (220, 60, 50), (1, 0): (60, 180, 70), (0, 1): (60, 90, 210), (1, 1): (230, 200, 50)}
    half, square = size // 2, size // 8
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r, g, b = quadrant[(x // half, y // half)]
            if ((x // square) + (y // square)) % 2:
                r, g, b = r * 0.6, g * 0.6, b * 0.6
            dx, dy = x - half + 0.5, y - half + 0.5
            ring = math.hypot(dx, dy) / (size / 16)
            if ring < 7 and int(ring) % 2 == 1:
                r, g, b = (r + 255) / 2, (g + 255) / 2, (b + 255) / 2
            # Triangle pointing to the top edge: apex at 1/8, base at 3/4 of the height.
            top, base = size / 8, size * 3 / 4
            if top <= y <= base and abs(dx) <= (y - top) / (base - top) * size * 0.22:
                r, g, b = 250, 250, 250
            if x % square in (0, square - 1) or y % square in (0, square - 1):
                r, g, b = 30, 30, 40
            row += bytes((clamp_byte(r), clamp_byte(g), clamp_byte(b)))
        rows.append(row)
    return rows


def marble_image(size=256):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            turbulence = 0.0
            for octave in range(4):
                cell = 64 >> octave
                turbulence += smooth_noise(x, y, cell, 11 + octave, size // cell) / (1 << octave)
            vein = abs(math.sin(2 * math.pi * (2 * x + y) / size + 4.0 * turbulence))
            t = vein ** 0.35
            row += bytes((clamp_byte(70 + 170 * t), clamp_byte(75 + 165 * t), clamp_byte(95 + 150 * t)))
        rows.append(row)
    return rows


def bumps_image(size=256):
    """Normal map of round bumps on a flat ground: flat parts are (128, 128, 255)."""
    cell, radius = size // 8, size // 8 * 0.38
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx = (x % cell) + 0.5 - cell / 2
            dy = (y % cell) + 0.5 - cell / 2
            nx = ny = 0.0
            nz = 1.0
            d2 = dx * dx + dy * dy
            if d2 < radius * radius:
                # A spherical cap: the normal leans away from the bump's centre.
                # Image rows run downwards, and so does the stored v.
                h = math.sqrt(radius * radius - d2)
                length = math.sqrt(d2 + h * h)
                nx, ny, nz = dx / length, dy / length, h / length
            row += bytes((clamp_byte(127.5 + 127.5 * nx), clamp_byte(127.5 + 127.5 * ny),
                          clamp_byte(127.5 + 127.5 * nz)))
        rows.append(row)
    return rows


def sky_image(size=256):
    """Deep blue overhead, pale at the horizon (half way down), brown ground below."""
    stops = [(0.0, (40, 80, 170)), (0.45, (150, 190, 235)), (0.5, (235, 235, 225)),
             (0.55, (150, 130, 95)), (1.0, (70, 50, 35))]
    rows = []
    for y in range(size):
        t = (y + 0.5) / size
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                f = (t - t0) / (t1 - t0)
                pixel = bytes(clamp_byte(a + (b - a) * f) for a, b in zip(c0, c1))
                break
        rows.append(pixel * size)
    return rows


def ground_image(size=64):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            n = 0.6 * smooth_noise(x, y, 16, 5, size // 16) + 0.4 * smooth_noise(x, y, 4, 6, size // 4)
            grass, dirt = (70, 130, 50), (125, 100, 65)
            t = min(1.0, max(0.0, (n - 0.35) * 2.5))
            row += bytes(clamp_byte(d + (g - d) * t) for g, d in zip(grass, dirt))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------
# The samples


NOT_A_SCENE = (b"This is a plain text file that only has a .3ds name.\r\n"
               b"It holds no 3DS scene, so opening it should show an error message.\r\n")


def build():
    """File name -> bytes."""
    files = {}

    files["checker.png"] = png(256, 256, checker_image())
    files["marble.bmp"] = bmp(256, 256, marble_image())
    files["bumps.png"] = png(256, 256, bumps_image())
    files["sky.png"] = png(256, 256, sky_image())
    files["ground.bmp"] = bmp(64, 64, ground_image())

    cube = Mesh("TexturedCube", "Checker")
    box(cube, (15, 15, 15), with_uvs=True)
    files["textured_cube.3ds"] = scene(
        [Material("Checker", (60, 60, 60), (235, 235, 235), (180, 180, 180), 40, 50,
                  texture=(100, "checker.png"))],
        [cube])

    sphere = Mesh("Sphere", "Chrome")
    uv_sphere(sphere, 20, 24, 16)
    files["mapped_sphere.3ds"] = scene(
        [Material("Chrome", (50, 50, 55), (210, 210, 220), (255, 255, 255), 80, 90,
                  texture=(100, "marble.bmp"), bump=(60, "bumps.png"), reflection=(50, "sky.png"))],
        [sphere])

    block = Mesh("Box", "Red")
    box(block, (20, 12, 9), with_uvs=False)
    spike = Mesh("Pyramid", "Green")
    pyramid(spike, 15, 15)
    ring = Mesh("Torus", "Blue")
    torus(ring, 15, 6, 32, 16)
    can = Mesh("Cylinder", "Red")
    cylinder(can, 12, 18, 24)
    files["scene.3ds"] = scene(
        [Material("Red", (60, 10, 10), (200, 30, 30), (230, 230, 230), 50, 60),
         Material("Green", (10, 50, 10), (40, 180, 60), (120, 120, 120), 20, 30, self_illum=20),
         Material("Blue", (10, 10, 60), (40, 70, 210), (255, 255, 255), 70, 80, transparency=25)],
        [block, spike, light("Light01", (60, -50, 90)), ring,
         camera("Camera01", (80, -90, 60), (0, 0, 0), 0.0, 35.0), can],
        keyframer=True)

    ground = Mesh("Terrain", "Ground")
    terrain(ground, 91, 60, 50.0)
    files["large.3ds"] = scene(
        [Material("Ground", (40, 45, 30), (190, 200, 170), (40, 40, 40), 10, 10,
                  texture=(100, "ground.bmp"))],
        [ground])

    files["not_a_scene.3ds"] = NOT_A_SCENE
    return files


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(build().items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("%-18s %9d bytes" % (name, len(data)))


if __name__ == "__main__":
    main(sys.argv)
