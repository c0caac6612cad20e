# The six guns of the gun list and the flashbang hand, modelled, unwrapped onto one painted
# texture and animated in Blender, each exported as the .glb the game ships.
# Run: blender -b -t 1 --python tools/blender/guns.py -- OUT_DIR [MODEL...]
# (OUT_DIR is normally assets/models; the models default to all seven.)
#
# Shapes are written in the game's axes (+x right, +y up, +z where the muzzle points, metres,
# the grip at the origin) and turned into Blender's (+y forward, +z up) as they are made, so the
# numbers here read like the weapon table's. The muzzle point and every clip's length come from
# the weapon table, assets/110_DataFile/weapon_models.json, which the firing cycle also reads.
import json
import math
import os
import sys

import bpy
import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ARGS = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
OUT = ARGS[0] if ARGS else os.path.join(ROOT, "assets", "models")
FPS = 100  # every 0.01 s lands on a frame; the clips' keys may fall between frames

with open(os.path.join(ROOT, "assets", "110_DataFile", "weapon_models.json")) as f:
    TABLE = {row["Model"]: row for row in json.load(f)}


# ---- Game-space maths: vectors are tuples, quaternions (w, x, y, z).

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def length(a):
    return math.sqrt(a[0] ** 2 + a[1] ** 2 + a[2] ** 2)


def norm(a):
    return mul(a, 1 / length(a))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


IDENTITY = (1.0, 0.0, 0.0, 0.0)


def qmul(a, b):
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw)


def angle_axis(degrees, axis):
    h = math.radians(degrees) / 2
    x, y, z = norm(axis)
    return (math.cos(h), x * math.sin(h), y * math.sin(h), z * math.sin(h))


def rotate(q, v):
    w, x, y, z = qmul(qmul(q, (0.0,) + tuple(v)), (q[0], -q[1], -q[2], -q[3]))
    return (x, y, z)


# Turns picked by what they do, as the other weapon models' are.
def turn_toward(axis, degrees, frm, toward):
    q = angle_axis(degrees, axis)
    return q if dot(rotate(q, frm), toward) >= 0 else angle_axis(-degrees, axis)


def muzzle_up(degrees):
    if degrees < 0:
        return turn_toward((1, 0, 0), -degrees, (0, 0, 1), (0, -1, 0))
    return turn_toward((1, 0, 0), degrees, (0, 0, 1), (0, 1, 0))


def roll_left(degrees):
    return turn_toward((0, 0, 1), degrees, (0, 1, 0), (-1, 0, 0))


def spin(degrees):
    return angle_axis(degrees, (0, 0, 1))


# The game's axes against Blender's: x stays, the game's y (up) is Blender's z and its z
# (forward) Blender's y. It is a mirror, so faces turn round and a turn runs the other way.
def to_blender(v):
    return (v[0], v[2], v[1])


def quat_to_blender(q):
    return (q[0], -q[1], -q[3], -q[2])


# ---- The paint: one 256 x 256 texture of 4 x 4 swatches. Every face is laid over the whole of
# its swatch, so a swatch's border is the face's edges: worn, lighter edges on metal, a darker
# seam on polymer and wood, which reads as a bevel from the few boxes a gun is made of.

CELL, GRID = 64, 4
SIZE = CELL * GRID
MARGIN = 3  # texels left round each swatch so its mipmaps do not bleed into the next

SWATCHES = {
    # name: (cell, colour, kind)
    "gun_metal": (0, (0.23, 0.235, 0.25), "metal"),
    "steel": (1, (0.5, 0.51, 0.53), "metal"),
    "polymer": (2, (0.17, 0.17, 0.175), "polymer"),
    "tan": (3, (0.6, 0.5, 0.34), "polymer"),
    "olive": (4, (0.3, 0.33, 0.19), "paint"),
    "walnut": (5, (0.42, 0.22, 0.1), "wood"),
    "grip": (6, (0.14, 0.14, 0.145), "stipple"),
    "brass": (7, (0.82, 0.64, 0.26), "metal"),
    "shell_red": (8, (0.7, 0.1, 0.07), "paint"),
    "glove": (9, (0.2, 0.18, 0.16), "cloth"),
    "sleeve": (10, (0.26, 0.3, 0.2), "cloth"),
    "lens": (11, (0.12, 0.26, 0.4), "glass"),
    "dot": (12, (1.0, 0.55, 0.1), "flat"),
    "tan_grip": (13, (0.56, 0.46, 0.31), "stipple"),
    "flashbang": (14, (0.36, 0.4, 0.32), "paint"),
    "blued": (15, (0.13, 0.135, 0.15), "metal"),
}


def paint():
    rng = np.random.default_rng(7)
    img = np.ones((SIZE, SIZE, 4), dtype=np.float32)
    yy, xx = np.mgrid[0:CELL, 0:CELL].astype(np.float32)
    inner = CELL - 2 * MARGIN
    # Distance in texels from the face's edge (the mapped area's border).
    u = np.clip(xx - MARGIN, 0, inner - 1)
    v = np.clip(yy - MARGIN, 0, inner - 1)
    edge = np.minimum(np.minimum(u, inner - 1 - u), np.minimum(v, inner - 1 - v))
    for name, (cell, colour, kind) in SWATCHES.items():
        c = np.array(colour, dtype=np.float32)
        grain = rng.normal(0, 1, (CELL, CELL)).astype(np.float32)
        blot = rng.normal(0, 1, (CELL // 8, CELL // 8)).astype(np.float32)
        blot = np.kron(blot, np.ones((8, 8), dtype=np.float32))
        shade = np.ones((CELL, CELL), dtype=np.float32)
        if kind == "metal":
            shade += 0.05 * grain * (np.sin(yy * 1.8) * 0.5 + 0.5) + 0.04 * blot
            shade += np.where(edge < 2, 0.7, 0.0) + np.where((edge >= 2) & (edge < 3), 0.25, 0.0)
        elif kind in ("polymer", "paint"):
            shade += 0.035 * grain + 0.05 * blot
            shade -= np.where(edge < 2, 0.3, 0.0)
            shade += np.where((edge >= 2) & (edge < 3), 0.2, 0.0)
        elif kind == "stipple":
            shade += 0.25 * ((xx.astype(int) // 2 + yy.astype(int) // 2) % 2) - 0.1 + 0.04 * grain
            shade -= np.where(edge < 2, 0.35, 0.0)
        elif kind == "wood":
            wave = np.sin(yy * 0.7 + 3 * np.sin(xx * 0.08) + 0.8 * blot)
            shade += 0.18 * wave + 0.05 * grain
            shade -= np.where(edge < 2, 0.35, 0.0)
        elif kind == "cloth":
            shade += 0.12 * ((xx.astype(int) + yy.astype(int)) % 2 < 1) + 0.05 * grain
            shade -= np.where(edge < 2, 0.3, 0.0)
        elif kind == "glass":
            shade += 0.6 * np.exp(-((xx - 22) ** 2 + (yy - 42) ** 2) / 75.0)
        cx, cy = cell % GRID, cell // GRID
        block = np.clip(c[None, None, :] * shade[:, :, None], 0, 1)
        img[cy * CELL:(cy + 1) * CELL, cx * CELL:(cx + 1) * CELL, :3] = block
    return img


# ---- Parts: a mesh of boxes and tubes in game space, each face on its swatch.

class Part:
    def __init__(self):
        self.verts, self.faces, self.cells, self.smooth = [], [], [], []

    def _face(self, idx, swatch, smooth=False):
        self.faces.append(idx)
        self.cells.append(SWATCHES[swatch][0])
        self.smooth.append(smooth)

    def box(self, swatch, centre, size, turn=IDENTITY, taper=1.0):
        """A box `size` across round `centre`, turned by `turn`; `taper` narrows its +z end."""
        base = len(self.verts)
        sx, sy, sz = (s / 2 for s in size)
        for z in (-1, 1):
            k = taper if z > 0 else 1.0
            for x, y in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                self.verts.append(add(centre, rotate(turn, (x * sx * k, y * sy * k, z * sz))))
        for a, b, c, d in ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)):
            self._face([base + a, base + b, base + c, base + d], swatch)

    def beam(self, swatch, a, b, w, h):
        d = sub(b, a)
        self.box(swatch, mul(add(a, b), 0.5), (w, h, length(d)), look(d))

    def tube(self, swatch, start, length_, radius, sides=10, turn=IDENTITY, end_radius=None, caps=True):
        """A cylinder from `start` along +z (turned by `turn`), `end_radius` at its far end."""
        r1 = radius if end_radius is None else end_radius
        base = len(self.verts)
        for i in range(sides):
            a = 2 * math.pi * (i + 0.5) / sides
            for r, z in ((radius, 0.0), (r1, length_)):
                self.verts.append(add(start, rotate(turn, (r * math.cos(a), r * math.sin(a), z))))
        for i in range(sides):
            j = (i + 1) % sides
            self._face([base + 2 * i, base + 2 * j, base + 2 * j + 1, base + 2 * i + 1], swatch, True)
        if caps:
            self._face([base + 2 * i for i in reversed(range(sides))], swatch)
            self._face([base + 2 * i + 1 for i in range(sides)], swatch)

    def hand(self, grip, elbow, size=(0.05, 0.075, 0.08), left=False):
        """A gloved hand closed round a grip at `grip`: palm, four fingers, thumb, then the
        forearm in its sleeve running off toward `elbow`."""
        w, h, d = size
        side = -1 if left else 1
        self.box("glove", add(grip, (side * w * 0.3, 0, -d * 0.15)), (w * 0.55, h, d * 0.75))  # palm
        for i in range(4):
            y = h * (0.36 - 0.24 * i)
            self.box("glove", add(grip, (-side * w * 0.05, y, d * 0.38)), (w * 1.05, h * 0.2, d * 0.3))
        self.box("glove", add(grip, (-side * w * 0.42, h * 0.3, d * 0.15)), (w * 0.22, h * 0.22, d * 0.55),
                 muzzle_up(12))  # thumb
        wrist = add(grip, mul(norm(sub(elbow, grip)), d * 0.45))
        self.tube("sleeve", wrist, length(sub(elbow, wrist)), 0.034, 10, look(sub(elbow, wrist)), 0.042)
        self.tube("glove", add(grip, mul(norm(sub(elbow, grip)), d * 0.3)), d * 0.2, 0.032, 10,
                  look(sub(elbow, grip)), 0.034)


def look(d):
    """The turn that lays +z along d, keeping +y as near up as it can."""
    z = norm(d)
    up = (0, 1, 0) if abs(z[1]) < 0.95 else (1, 0, 0)
    x = norm(cross(up, z))
    y = cross(z, x)
    m = ((x[0], y[0], z[0]), (x[1], y[1], z[1]), (x[2], y[2], z[2]))
    tr = m[0][0] + m[1][1] + m[2][2]
    if tr > 0:
        s = math.sqrt(tr + 1) * 2
        return (s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s)
    if m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = math.sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2
        return ((m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s)
    if m[1][1] > m[2][2]:
        s = math.sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2
        return ((m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s)
    s = math.sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2
    return ((m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4)


ALONG_X = turn_toward((0, 1, 0), 90, (0, 0, 1), (1, 0, 0))
ALONG_Y = turn_toward((1, 0, 0), 90, (0, 0, 1), (0, 1, 0))


# ---- The Blender side: objects under "Weapon", and the clips.

class Rig:
    def __init__(self, model):
        self.row = TABLE[model]
        self.model = model
        self.muzzle = tuple(self.row["Shot_Start_Position"])
        self.weapon = self.empty("Weapon", None, (0, 0, 0))
        self.rest = [(self.weapon, (0, 0, 0), False)]
        self.parts = {}
        self.kick = 1.0

    def empty(self, name, parent, at):
        o = bpy.data.objects.new(name, None)
        bpy.context.scene.collection.objects.link(o)
        o.parent = parent
        o.location = to_blender(at)
        o.rotation_mode = "QUATERNION"
        return o

    def mesh_object(self, name, part, parent, at):
        me = bpy.data.meshes.new(name)
        verts = [to_blender(v) for v in part.verts]
        faces = [list(reversed(f)) for f in part.faces]  # the mirror turned them inside out
        me.from_pydata(verts, [], faces)
        uv = me.uv_layers.new(name="UVMap")
        for poly, cell, smooth in zip(me.polygons, part.cells, part.smooth):
            poly.use_smooth = smooth
            lay_face(me, uv, poly, cell)
        me.materials.append(MATERIAL)
        me.validate()
        me.update()
        o = bpy.data.objects.new(name, me)
        bpy.context.scene.collection.objects.link(o)
        o.parent = parent if parent is not None else self.weapon
        o.location = to_blender(at)
        o.rotation_mode = "QUATERNION"
        return o

    def fixed(self, name, part, at=(0, 0, 0)):
        return self.mesh_object(name, part, None, at)

    def moving(self, name, part, at, parent=None, scales=False):
        o = self.mesh_object(name, part, parent, at)
        self.rest.append((o, at, scales))
        self.parts[name] = o
        return o

    def muzzle_node(self):
        self.empty("Shot_Start", self.weapon, self.muzzle)

    def clip_length(self, name):
        return float(self.row["Clips"][name])


def lay_face(me, uv, poly, cell):
    """Lays the face over its swatch: projected along its normal's main axis, its longer side
    along the swatch's u, stretched to fill the swatch inside the margin."""
    pts = [me.vertices[me.loops[li].vertex_index].co for li in poly.loop_indices]
    n = poly.normal
    axis = max(range(3), key=lambda i: abs(n[i]))
    a, b = [i for i in range(3) if i != axis]
    pa = [p[a] for p in pts]
    pb = [p[b] for p in pts]
    if max(pb) - min(pb) > max(pa) - min(pa):
        pa, pb = pb, pa
    def unit(vals, v):
        lo, hi = min(vals), max(vals)
        return 0.5 if hi - lo < 1e-9 else (v - lo) / (hi - lo)
    cx, cy = cell % GRID, cell // GRID
    inner = (CELL - 2 * MARGIN) / SIZE
    for k, li in enumerate(poly.loop_indices):
        uv.data[li].uv = ((cx * CELL + MARGIN) / SIZE + unit(pa, pa[k]) * inner,
                          (cy * CELL + MARGIN) / SIZE + unit(pb, pb[k]) * inner)


class Clip:
    """One clip keyed at fractions of its length, as the other weapon models' clips are: a key
    sets a node's offset from rest, its turn and its scale; a node without keys rests throughout,
    one whose first key is late starts from rest, and its last key holds to the end."""

    def __init__(self, rig, name):
        self.rig, self.name, self.length, self.keys = rig, name, rig.clip_length(name), []

    def key(self, node, f, move=(0, 0, 0), turn=IDENTITY, size=(1, 1, 1)):
        if node is not None:
            self.keys.append((node, f, move, turn, size))
        return self

    def take(self):
        for obj, at, scales in self.rig.rest:
            keys = sorted([k for k in self.keys if k[0] is obj], key=lambda k: k[1])
            if not keys or keys[0][1] > 0:
                keys.insert(0, (obj, 0.0, (0, 0, 0), IDENTITY, (1, 1, 1)))
            if keys[-1][1] < 1:
                keys.append((obj, 1.0) + keys[-1][2:])
            action = bpy.data.actions.new(self.name + "_" + obj.name)
            obj.animation_data_create()
            obj.animation_data.action = action
            last = -1.0
            for _, f, move, turn, size in keys:
                frame = round(f * self.length * FPS, 3)
                if frame <= last:
                    continue  # keys must rise strictly
                last = frame
                obj.location = to_blender(add(at, move))
                obj.rotation_quaternion = quat_to_blender(turn)
                obj.keyframe_insert("location", frame=frame)
                obj.keyframe_insert("rotation_quaternion", frame=frame)
                if scales:
                    obj.scale = to_blender(size)
                    obj.keyframe_insert("scale", frame=frame)
            for fc in action.fcurves:
                for kp in fc.keyframe_points:
                    kp.interpolation = "LINEAR"
            track = obj.animation_data.nla_tracks.new()
            track.name = self.name
            # Muted, so the scene stays at rest where the exporter reads each node's placement
            # (the exporter still writes the track; the clip's times are its keys').
            track.strips.new(self.name, 0, action)
            track.mute = True
            obj.animation_data.action = None
            obj.location = to_blender(at)
            obj.rotation_quaternion = IDENTITY
            obj.scale = (1, 1, 1)


# ---- The clips, kept in step with the other weapon models' so the guns handle alike.

def settle(r, name, dip):
    Clip(r, name).key(r.weapon, 0, (0, -dip, -dip), muzzle_up(-dip * 200)).key(r.weapon, 1).take()


def fire(r, name, k):
    p = r.parts.get
    c = Clip(r, name)
    c.key(r.weapon, 0.12, (0, 0.006 * k, -0.025 * k), muzzle_up(5 * k))
    c.key(r.weapon, 0.5, (0, 0.001 * k, -0.006 * k), muzzle_up(1.2 * k)).key(r.weapon, 1)
    for n in ("Slide", "Bolt"):
        c.key(p(n), 0.04).key(p(n), 0.15, (0, 0, -0.03)).key(p(n), 0.4)
    c.key(p("Pump"), 0.35).key(p("Pump"), 0.55, (0, 0, -0.08)).key(p("Pump"), 0.8)
    c.key(p("Barrels"), 1, (0, 0, 0), spin(60))
    c.take()


def reload(r):
    p = r.parts.get
    c = Clip(r, "Reload")
    tip = qmul(roll_left(22), muzzle_up(12))
    c.key(r.weapon, 0.15, (0, -0.03, 0), tip).key(r.weapon, 0.85, (0, -0.03, 0), tip).key(r.weapon, 1)
    m = p("Magazine")
    c.key(m, 0.2).key(m, 0.35, (0, -0.25, 0)).key(m, 0.6, (0, -0.25, 0)).key(m, 0.75)
    cover = p("Cover")
    open_ = turn_toward((1, 0, 0), 70, (0, 0, 1), (0, 1, 0))
    c.key(cover, 0.15).key(cover, 0.25, (0, 0, 0), open_).key(cover, 0.8, (0, 0, 0), open_).key(cover, 0.88)
    for n in ("Slide", "Bolt"):
        c.key(p(n), 0.8).key(p(n), 0.84, (0, 0, -0.03)).key(p(n), 0.9)
    c.take()


def pump_reload(r):
    pump, shell = r.parts["Pump"], r.parts["Shell"]
    tip = qmul(roll_left(-35), muzzle_up(8))
    low, below = (0, -0.04, 0), (0, -0.09, 0.01)
    Clip(r, "Reload_1").key(r.weapon, 1, low, tip).take()
    two = Clip(r, "Reload_2").key(r.weapon, 0, low, tip)
    for f in (0.0, 0.5):
        two.key(shell, f + 0.02, below).key(shell, f + 0.4)
    two.take()
    three = Clip(r, "Reload_3").key(r.weapon, 0, low, tip).key(r.weapon, 0.45)
    three.key(pump, 0.5).key(pump, 0.7, (0, 0, -0.08)).key(pump, 0.92).take()


# ---- The guns.

def trigger_group(p, y, z, swatch="polymer"):
    """Trigger guard and trigger in front of a grip whose top is at height y, z."""
    p.box(swatch, (0, y - 0.034, z + 0.03), (0.01, 0.006, 0.06))  # guard's bottom
    p.box(swatch, (0, y - 0.017, z + 0.058), (0.01, 0.034, 0.006))  # its front
    p.box("steel", (0, y - 0.014, z + 0.026), (0.006, 0.022, 0.006), muzzle_up(-15))  # trigger


def standard_pistol(r):
    m = r.muzzle
    w = 0.03
    rake = muzzle_up(-16)
    frame = Part()
    frame.box("tan", (0, m[1] - 0.03, 0.06), (w * 0.95, 0.022, 0.17))  # dust cover with its rail
    for i in range(3):
        frame.box("tan", (w * 0.48, m[1] - 0.034, 0.1 + 0.02 * i), (0.004, 0.008, 0.01))  # rail slots
    frame.box("tan_grip", (0, -0.045, -0.03), (w, 0.11, 0.052), rake)  # grip
    frame.box("tan", (0, -0.004, -0.052), (w * 0.9, 0.018, 0.03), muzzle_up(20))  # beavertail
    trigger_group(frame, m[1] - 0.02, 0.0, "tan")
    r.fixed("Body", frame)
    slide = Part()
    slide.box("gun_metal", (0, 0, m[2] - 0.1), (w * 1.05, 0.032, 0.2), taper=0.96)
    for i in range(6):  # cocking serrations, front and rear
        slide.box("blued", (0, 0.0, m[2] - 0.185 + 0.008 * i), (w * 1.1, 0.026, 0.003))
        slide.box("blued", (0, 0.0, m[2] - 0.035 + 0.006 * i), (w * 1.1, 0.02, 0.0025))
    slide.box("blued", (w * 0.4, 0.012, m[2] - 0.11), (0.008, 0.012, 0.045))  # ejection port
    slide.tube("steel", (0, 0, m[2] - 0.012), 0.012, 0.0075, 10)  # barrel at the mouth
    slide.tube("blued", (0, 0, m[2] - 0.0005), 0.001, 0.0045, 10)  # the bore
    slide.box("gun_metal", (0, 0.019, m[2] - 0.012), (0.005, 0.008, 0.01))  # front sight
    slide.box("dot", (0, 0.021, m[2] - 0.0175), (0.003, 0.003, 0.001))
    for x in (-0.008, 0.008):
        slide.box("gun_metal", (x, 0.019, m[2] - 0.19), (0.006, 0.008, 0.01))  # rear sight
        slide.box("dot", (x, 0.02, m[2] - 0.1955), (0.003, 0.003, 0.001))
    r.moving("Slide", slide, (0, m[1], 0))
    mag = Part()
    mag.box("gun_metal", (0, 0.05, 0), (w * 0.8, 0.1, 0.036), rake)
    mag.box("polymer", (0, -0.006, -0.003), (w * 1.08, 0.012, 0.05), rake)  # base plate
    r.moving("Magazine", mag, (0, -0.1, -0.045))
    h = Part()
    h.hand((0.003, -0.048, -0.032), (0.07, -0.2, -0.3), (0.052, 0.085, 0.07))
    r.fixed("Hand_R", h)
    r.kick = 1.2


def pistol_grip_and_stock(r, body, swatch="grip"):
    body.box(swatch, (0, -0.05, -0.03), (0.032, 0.1, 0.046), muzzle_up(-15))
    trigger_group(body, 0.022, 0.0)
    h = Part()
    h.hand((0.002, -0.048, -0.03), (0.09, -0.22, -0.3))
    r.fixed("Hand_R", h)


def rapid_smg(r):
    m = r.muzzle
    body = Part()
    body.box("gun_metal", (0, m[1] - 0.008, 0.05), (0.04, 0.05, 0.24))  # receiver
    body.box("polymer", (0, m[1] - 0.042, 0.11), (0.038, 0.022, 0.13))  # lower
    body.box("polymer", (0, m[1] - 0.022, 0.19), (0.044, 0.04, 0.06))  # handguard
    body.tube("steel", (0, m[1], 0.17), m[2] - 0.19, 0.008)
    body.tube("gun_metal", (0, m[1], m[2] - 0.03), 0.03, 0.013, 8)  # muzzle nut
    body.box("blued", (0, m[1] + 0.019, 0.06), (0.018, 0.008, 0.2))  # top rail
    for i in range(8):
        body.box("gun_metal", (0, m[1] + 0.024, -0.02 + 0.022 * i), (0.02, 0.003, 0.008))
    body.box("gun_metal", (0, m[1] + 0.032, 0.155), (0.008, 0.02, 0.008))  # front post
    body.box("dot", (0, m[1] + 0.043, 0.15), (0.003, 0.003, 0.001))
    body.box("gun_metal", (0, m[1] + 0.03, -0.05), (0.02, 0.014, 0.014))  # rear sight
    for x in (-0.016, 0.016):  # the folding wire stock, folded out
        body.beam("steel", (x, m[1] - 0.01, -0.07), (x, m[1] - 0.03, -0.27), 0.007, 0.007)
    body.box("polymer", (0, m[1] - 0.04, -0.275), (0.042, 0.085, 0.014))
    pistol_grip_and_stock(r, body)
    r.fixed("Body", body)
    bolt = Part()
    bolt.box("steel", (0, 0, 0), (0.01, 0.012, 0.016))
    r.moving("Bolt", bolt, (0, m[1] + 0.022, 0.02))
    mag = Part()
    mag.box("gun_metal", (0, -0.065, 0.004), (0.022, 0.14, 0.032), muzzle_up(-6))
    mag.box("polymer", (0, -0.135, 0.012), (0.027, 0.012, 0.037), muzzle_up(-6))
    r.moving("Magazine", mag, (0, m[1] - 0.03, 0.08))
    h = Part()
    h.hand((0, m[1] - 0.1, 0.08), (-0.2, -0.25, -0.15), (0.045, 0.06, 0.07), left=True)
    r.fixed("Hand_L", h)
    r.kick = 0.5


def assault_rifle(r):
    m = r.muzzle
    body = Part()
    body.box("tan", (0, m[1] - 0.035, 0.02), (0.036, 0.05, 0.2))  # lower receiver
    body.box("tan", (0, m[1] - 0.02, 0.07), (0.03, 0.03, 0.08))  # magazine well
    body.box("gun_metal", (0, m[1] + 0.005, 0.05), (0.04, 0.045, 0.28))  # upper receiver
    body.box("blued", (0, m[1] + 0.033, 0.1), (0.02, 0.012, 0.38))  # top rail
    for i in range(16):
        body.box("gun_metal", (0, m[1] + 0.04, -0.07 + 0.024 * i), (0.022, 0.003, 0.01))
    body.box("gun_metal", (0, m[1] + 0.05, -0.06), (0.02, 0.022, 0.026))  # rear sight
    body.tube("gun_metal", (0, m[1] + 0.005, -0.21), 0.12, 0.014)  # buffer tube
    body.box("tan", (0, m[1] - 0.012, -0.25), (0.042, 0.075, 0.16), taper=0.9)  # stock
    body.box("polymer", (0, m[1] - 0.012, -0.335), (0.044, 0.085, 0.014))  # butt pad
    body.box("tan", (0, m[1], m[2] - 0.15), (0.05, 0.052, 0.17))  # handguard
    for i in range(5):
        body.box("polymer", (0.0, m[1] - 0.027, m[2] - 0.21 + 0.03 * i), (0.04, 0.004, 0.014))
    body.tube("gun_metal", (0, m[1], m[2] - 0.07), 0.05, 0.008)
    body.tube("blued", (0, m[1], m[2] - 0.028), 0.028, 0.012, 6)  # flash hider
    body.box("gun_metal", (0, m[1] + 0.04, m[2] - 0.07), (0.006, 0.035, 0.008))  # front sight
    body.box("dot", (0, m[1] + 0.056, m[2] - 0.075), (0.003, 0.003, 0.001))
    pistol_grip_and_stock(r, body)
    r.fixed("Body", body)
    bolt = Part()
    bolt.box("steel", (0, 0, 0), (0.02, 0.008, 0.014))
    r.moving("Bolt", bolt, (0.028, m[1] + 0.01, -0.02))
    mag = Part()
    mag.box("gun_metal", (0, -0.04, 0), (0.024, 0.08, 0.05))
    mag.box("gun_metal", (0, -0.11, 0.02), (0.024, 0.08, 0.05), muzzle_up(-18))  # the curve
    for i in range(4):
        mag.box("blued", (0, -0.02 - 0.02 * i, 0.0), (0.026, 0.004, 0.046))
    r.moving("Magazine", mag, (0, m[1] - 0.05, 0.07))
    h = Part()
    h.hand((0, m[1] - 0.035, m[2] - 0.16), (-0.2, -0.25, -0.2), left=True)
    r.fixed("Hand_L", h)
    r.kick = 0.7


def tactical_pump_shotgun(r):
    m = r.muzzle
    body = Part()
    body.box("gun_metal", (0, m[1] - 0.02, 0.02), (0.045, 0.06, 0.2))  # receiver
    body.box("blued", (0.0225, m[1] - 0.012, 0.04), (0.003, 0.022, 0.07))  # ejection port
    body.tube("gun_metal", (0, m[1], 0.12), m[2] - 0.12, 0.011)
    body.tube("blued", (0, m[1], m[2] - 0.002), 0.002, 0.008)
    body.tube("gun_metal", (0, m[1] - 0.026, 0.12), m[2] - 0.18, 0.01)  # magazine tube
    body.tube("steel", (0, m[1] - 0.026, m[2] - 0.06), 0.012, 0.0115)  # its cap
    body.box("gun_metal", (0, m[1] + 0.016, m[2] - 0.01), (0.006, 0.008, 0.01))  # bead
    body.box("dot", (0, m[1] + 0.021, m[2] - 0.015), (0.003, 0.003, 0.001))
    body.box("blued", (0, m[1] + 0.016, 0.0), (0.02, 0.01, 0.14))  # rail
    for i in range(4):  # spare shells on the side
        z = -0.05 + 0.022 * i
        body.box("polymer", (0.025, m[1] - 0.02, z), (0.006, 0.06, 0.02))
        body.tube("shell_red", (0.029, m[1] - 0.045, z), 0.042, 0.009, 8, ALONG_Y)
        body.tube("brass", (0.029, m[1] - 0.057, z), 0.012, 0.0095, 8, ALONG_Y)
    body.box("polymer", (0, m[1] - 0.02, -0.21), (0.04, 0.075, 0.28), taper=0.92)  # stock, up to the receiver
    body.box("grip", (0, m[1] - 0.02, -0.355), (0.044, 0.088, 0.014))  # recoil pad
    pistol_grip_and_stock(r, body)
    r.fixed("Body", body)
    pump = Part()
    pump.box("polymer", (0, 0, 0), (0.05, 0.045, 0.13))
    for i in range(6):
        pump.box("grip", (0, -0.023, -0.055 + 0.022 * i), (0.052, 0.006, 0.01))
    pump_object = r.moving("Pump", pump, (0, m[1] - 0.024, m[2] - 0.16))
    # The hand on the pump rides with it, as a node of its own so that a picture of the gun alone
    # can leave it out.
    h = Part()
    h.hand((0, -0.03, 0.0), (-0.2, -0.26, -0.2), (0.06, 0.05, 0.08), left=True)
    r.mesh_object("Hand_L", h, pump_object, (0, 0, 0))
    shell = Part()
    shell.tube("shell_red", (0, 0, -0.025), 0.05, 0.0095)
    shell.tube("brass", (0, 0, -0.033), 0.012, 0.01)
    r.moving("Shell", shell, (0, m[1] - 0.03, 0.03))  # inside the receiver until loaded
    r.kick = 2.2


def auto_shotgun(r):
    m = r.muzzle
    body = Part()
    body.box("olive", (0, m[1] - 0.02, 0.0), (0.058, 0.08, 0.3))  # receiver
    body.box("olive", (0, m[1] - 0.04, -0.25), (0.05, 0.09, 0.2), taper=0.95)  # fixed stock
    body.box("polymer", (0, m[1] - 0.04, -0.355), (0.052, 0.1, 0.014))
    body.box("gun_metal", (0, m[1] + 0.05, -0.02), (0.02, 0.02, 0.2))  # carry handle
    for z in (-0.11, 0.07):
        body.box("gun_metal", (0, m[1] + 0.03, z), (0.02, 0.03, 0.02))
    body.box("olive", (0, m[1] - 0.01, 0.24), (0.055, 0.055, 0.18))  # handguard
    for i in range(4):
        body.box("blued", (0.028, m[1] - 0.01, 0.18 + 0.04 * i), (0.003, 0.02, 0.025))  # vents
    body.tube("gun_metal", (0, m[1], 0.15), m[2] - 0.15, 0.014)
    body.tube("blued", (0, m[1], m[2] - 0.03), 0.03, 0.02, 6)  # choke
    body.box("dot", (0, m[1] + 0.062, 0.07), (0.004, 0.004, 0.002))
    pistol_grip_and_stock(r, body)
    r.fixed("Body", body)
    bolt = Part()
    bolt.box("steel", (0, 0, 0), (0.014, 0.014, 0.02))
    r.moving("Bolt", bolt, (0.034, m[1], -0.02))
    mag = Part()
    mag.box("gun_metal", (0, -0.06, 0), (0.045, 0.12, 0.08))
    for i in range(3):
        mag.box("blued", (0, -0.03 - 0.03 * i, 0), (0.047, 0.006, 0.082))
    r.moving("Magazine", mag, (0, m[1] - 0.06, 0.08))
    h = Part()
    h.hand((0, m[1] - 0.05, 0.25), (-0.2, -0.25, -0.15), left=True)
    r.fixed("Hand_L", h)
    r.kick = 1.2


def heavy_machine_gun(r):
    m = r.muzzle
    ring, br, start = 0.022, 0.006, 0.16
    body = Part()
    body.box("olive", (0, m[1], -0.02), (0.09, 0.1, 0.26))  # receiver
    body.box("blued", (0.046, m[1] + 0.01, 0.0), (0.003, 0.03, 0.12))  # ejection port
    body.tube("gun_metal", (0, m[1], -0.17), 0.04, 0.045, 12)  # motor
    body.box("gun_metal", (0, m[1] + 0.075, -0.02), (0.02, 0.02, 0.2))  # carry handle
    for z in (-0.1, 0.06):
        body.box("gun_metal", (0, m[1] + 0.06, z), (0.02, 0.02, 0.02))
    body.tube("gun_metal", (0, m[1], start - 0.05), 0.05, ring + br + 0.008, 12)  # barrel housing
    body.box("grip", (0, m[1] - 0.08, 0.04), (0.03, 0.1, 0.032))  # front handle
    body.beam("steel", (0.05, m[1] - 0.02, 0.0), (0.16, m[1] - 0.12, -0.25), 0.04, 0.03)  # feed chute
    body.box("grip", (0, m[1] - 0.05, -0.12), (0.032, 0.1, 0.046), muzzle_up(-15))  # rear grip
    r.fixed("Body", body)
    barrels = Part()
    for i in range(6):
        a = math.pi / 3 * i
        barrels.tube("gun_metal", (ring * math.cos(a), ring * math.sin(a), 0), m[2] - start, br, 8)
    barrels.tube("steel", (0, 0, 0), m[2] - start, 0.008, 8)
    for z in (0.3, 0.95):
        barrels.tube("steel", (0, 0, (m[2] - start) * z), 0.012, ring + br + 0.004, 12)
    r.moving("Barrels", barrels, (0, m[1], start))
    box = Part()
    box.box("olive", (0, -0.06, 0), (0.08, 0.11, 0.16))
    box.box("gun_metal", (0, -0.004, 0), (0.084, 0.008, 0.164))
    box.box("steel", (0.041, -0.06, 0), (0.004, 0.03, 0.05))  # latch
    r.moving("Magazine", box, (-0.02, m[1] - 0.06, -0.02))
    cover = Part()
    cover.box("gun_metal", (0, 0.0, 0.07), (0.06, 0.01, 0.14))
    r.moving("Cover", cover, (0, m[1] + 0.052, -0.12))
    right, left = Part(), Part()
    right.hand((0.002, m[1] - 0.05, -0.12), (0.1, -0.25, -0.35))
    r.fixed("Hand_R", right)
    left.hand((0, m[1] - 0.09, 0.04), (-0.2, -0.28, -0.15), left=True)
    r.fixed("Hand_L", left)
    r.kick = 0.4


def flashbang(r):
    h = Part()
    h.hand((0.004, 0.0, 0.0), (0.08, -0.22, -0.3), (0.055, 0.08, 0.07))
    r.fixed("Hand_R", h)
    can = Part()
    can.tube("flashbang", (0, -0.05, 0), 0.095, 0.022, 14, ALONG_Y)
    for i in range(3):  # the holes the flash leaves by, rows round the can
        for k in range(8):
            a = 2 * math.pi * k / 8
            can.box("blued", (0.0215 * math.cos(a), -0.03 + 0.025 * i, 0.0215 * math.sin(a)), (0.006, 0.008, 0.006))
    can.tube("gun_metal", (0, 0.045, 0), 0.012, 0.012, 10, ALONG_Y)  # fuse
    can.box("gun_metal", (0, 0.062, 0), (0.016, 0.012, 0.016))
    can.box("steel", (0.016, 0.035, 0), (0.005, 0.06, 0.014))  # spoon
    r.moving("Grenade", can, (0, 0.01, 0.02), scales=True)
    pin = Part()
    pin.tube("steel", (0, 0, -0.0015), 0.003, 0.012, 10, caps=False)
    pin.tube("steel", (0, 0, -0.0015), 0.003, 0.009, 10, caps=False)
    r.moving("Pin", pin, (-0.025, 0.065, 0), parent=r.parts["Grenade"], scales=True)
    r.kick = 0.2


def hold(r):
    pin = r.parts["Pin"]
    c = Clip(r, "Hold").key(r.weapon, 1, (0.02, 0.06, -0.06), muzzle_up(25))
    c.key(pin, 0.4).key(pin, 0.8, (-0.08, 0.03, 0)).key(pin, 0.82, (-0.08, 0.03, 0), IDENTITY, (0, 0, 0)).take()


def throw(r, name):
    g, pin = r.parts["Grenade"], r.parts["Pin"]
    c = Clip(r, name)
    c.key(r.weapon, 0, (0.02, 0.06, -0.06), muzzle_up(25)).key(r.weapon, 0.3, (-0.02, 0.1, 0.12), muzzle_up(-30))
    c.key(r.weapon, 1, (0, -0.08, 0.05), muzzle_up(-40))
    c.key(g, 0.25).key(g, 0.6, (0, 0.3, 2.5)).key(g, 0.62, (0, 0.3, 2.5), IDENTITY, (0, 0, 0))
    c.key(pin, 0, (-0.08, 0.03, 0), IDENTITY, (0, 0, 0)).take()


def next_one(r):
    Clip(r, "Reload").key(r.weapon, 0, (0, -0.2, 0), muzzle_up(-30)).key(r.weapon, 1).take()


MODELS = {
    "weapon_standard_pistol": standard_pistol,
    "weapon_rapid_smg": rapid_smg,
    "weapon_tactical_pump_shotgun": tactical_pump_shotgun,
    "weapon_assault_rifle": assault_rifle,
    "weapon_auto_shotgun": auto_shotgun,
    "weapon_heavy_machine_gun": heavy_machine_gun,
    "weapon_flashbang": flashbang,
}


def build(model):
    global MATERIAL
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.context.preferences.edit.keyframe_new_interpolation_type = "LINEAR"
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.frame_start = 0
    image = bpy.data.images.new("GunPaint", width=SIZE, height=SIZE, alpha=False)
    image.pixels = PAINT.ravel()
    image.file_format = "PNG"
    image.pack()
    MATERIAL = bpy.data.materials.new("GunPaint")
    MATERIAL.use_nodes = True
    bsdf = MATERIAL.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Roughness"].default_value = 0.55
    bsdf.inputs["Metallic"].default_value = 0.0
    tex = MATERIAL.node_tree.nodes.new("ShaderNodeTexImage")
    tex.image = image
    MATERIAL.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])

    r = Rig(model)
    MODELS[model](r)
    r.muzzle_node()
    kind = r.row["Weapon_Type"]
    for name in r.row["Clips"]:
        if name == "Idle":
            settle(r, name, 0.012)
        elif name == "Idle_Zoom":
            settle(r, name, 0.006)
        elif kind == "Grenade":
            if name in ("Fire", "Fire_Zoom"):
                throw(r, name)
            elif name == "Reload":
                next_one(r)
            elif name == "Hold":
                hold(r)
        elif name == "Fire":
            fire(r, name, r.kick)
        elif name == "Fire_Zoom":
            fire(r, name, r.kick * 0.5)
        elif name == "Reload":
            reload(r)
    if kind == "PUMPSHOTGUN":
        pump_reload(r)
    path = os.path.join(OUT, model + ".glb")
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_yup=True, export_animations=True,
                              export_nla_strips=True, export_force_sampling=False, export_apply=False,
                              export_cameras=False, export_lights=False)
    print("wrote", path)


PAINT = paint()
MATERIAL = None
os.makedirs(OUT, exist_ok=True)
for name in ARGS[1:] or list(MODELS):
    if name not in MODELS:
        sys.exit("guns.py: no model " + name + "; these are made here: " + ", ".join(MODELS))
    build(name)
