# The five zombie kinds as an artist would make them in Blender: one skinned body per kind (tubes
# lofted along an armature of the game's 17 bones, weighted to them, unwrapped onto a painted
# base-colour texture), glowing eyes, the hit points and look-at point parented to their bones,
# and the thirteen clips, exported by Blender's bundled glTF exporter.
#
# The bones, the stance, the hit boxes and every clip's keys come from the rigs make-models
# writes, so the clip lengths and hit boxes the game plays with stay those of the game's rig;
# the body sizes and the palette are app/make_models/data/zombies.json.
#
#   build/make-models --zombie-rigs build/zombie_rigs
#   blender -b -t 1 --python tools/blender/zombies.py -- build/zombie_rigs assets/models [KIND...]
import json
import math
import os
import struct
import sys

import bpy
import numpy as np
from mathutils import Matrix, Quaternion, Vector

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "app", "make_models", "data", "zombies.json")
FPS = 30
TEX = 256  # the painted texture's side, texels


# ---- The rig file: a glb make-models writes (float accessors only).

def read_glb(path):
    blob = open(path, "rb").read()
    if blob[:4] != b"glTF":
        sys.exit(f"{path}: not a glb")
    json_len = struct.unpack_from("<I", blob, 12)[0]
    doc = json.loads(blob[20:20 + json_len])
    bin_at = 20 + json_len
    bin_data = blob[bin_at + 8:]
    sizes = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}

    def accessor(i):
        a = doc["accessors"][i]
        if a["componentType"] != 5126:
            sys.exit(f"{path}: accessor {i} is not float")
        view = doc["bufferViews"][a["bufferView"]]
        n = sizes[a["type"]]
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        stride = view.get("byteStride", 4 * n)
        out = np.empty((a["count"], n), dtype=np.float64)
        for k in range(a["count"]):
            out[k] = struct.unpack_from(f"<{n}f", bin_data, start + k * stride)
        return out

    nodes = doc["nodes"]
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    rig = {"nodes": [], "clips": []}
    for i, n in enumerate(nodes):
        rig["nodes"].append({
            "name": n["name"], "parent": nodes[parent[i]]["name"] if i in parent else None,
            "t": n.get("translation", [0, 0, 0]), "r": n.get("rotation", [0, 0, 0, 1]),
            "s": n.get("scale", [1, 1, 1]), "mesh": "mesh" in n})
    for anim in doc.get("animations", []):
        channels = []
        for ch in anim["channels"]:
            sampler = anim["samplers"][ch["sampler"]]
            channels.append((nodes[ch["target"]["node"]]["name"], ch["target"]["path"],
                             accessor(sampler["input"])[:, 0], accessor(sampler["output"])))
        rig["clips"].append((anim["name"], channels))
    return rig


def g2b(p):
    """glTF (y up, front -z) to Blender (z up, front +y)."""
    return Vector((p[0], -p[2], p[1]))


# ---- Noise and the painter's brushes, all seeded so every run paints the same texels.

def value_noise(rng, shape, cells):
    grid = rng.random((cells + 1, cells + 1))
    ys = np.linspace(0, cells, shape[0], endpoint=False)
    xs = np.linspace(0, cells, shape[1], endpoint=False)
    y0, x0 = ys.astype(int), xs.astype(int)
    fy, fx = (ys - y0)[:, None], (xs - x0)[None, :]
    fy, fx = fy * fy * (3 - 2 * fy), fx * fx * (3 - 2 * fx)
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


class Part:
    """A tube lofted through rings; its rectangle of the texture runs along (v) and around (u)."""

    def __init__(self, name, rect, y_range):
        self.name, self.rect, self.y_range = name, rect, y_range


class Body:
    def __init__(self, title):
        self.title = title
        self.verts, self.uvs, self.weights, self.faces, self.face_mat = [], [], [], [], []
        self.parts = {}

    def vertex(self, p, uv, weights):
        self.verts.append(g2b(p))
        self.uvs.append(uv)
        self.weights.append(weights)
        return len(self.verts) - 1

    def tube(self, name, rect, rings, sides, axis="y", caps=(True, True), mat=0):
        """rings: (centre, radius_a, radius_b, weights); around a vertical tube radius_a is along x
        and radius_b along z; around a tube along z (the feet) radius_b is along y. The seam is at
        the back, so the front (u = 0.5) is unbroken."""
        u0, v0, u1, v1 = rect
        lengths = [0.0]
        for a, b in zip(rings, rings[1:]):
            lengths.append(lengths[-1] + (Vector(b[0]) - Vector(a[0])).length)
        total = lengths[-1] or 1.0
        rows = []
        for (c, ra, rb, w), l in zip(rings, lengths):
            v = v0 + (v1 - v0) * l / total
            row = []
            for k in range(sides + 1):
                th = 2 * math.pi * k / sides
                if axis == "y":
                    p = (c[0] + ra * math.sin(th), c[1], c[2] + rb * math.cos(th))
                else:
                    p = (c[0] + ra * math.sin(th), c[1] + rb * math.cos(th), c[2])
                row.append(self.vertex(p, (u0 + (u1 - u0) * k / sides, v), w))
            rows.append(row)
        for r0, r1 in zip(rows, rows[1:]):
            for k in range(sides):
                self.faces.append((r0[k], r0[k + 1], r1[k + 1], r1[k]))
                self.face_mat.append(mat)
        for end, row, ring, v in ((0, rows[0], rings[0], v0), (1, rows[-1], rings[-1], v1)):
            if not caps[end]:
                continue
            centre = self.vertex(ring[0], ((u0 + u1) / 2, v), ring[3])
            for k in range(sides):
                tri = (row[k + 1], row[k], centre) if end == 0 else (row[k], row[k + 1], centre)
                self.faces.append(tri)
                self.face_mat.append(mat)
        ys = [r[0][1] for r in rings] if axis == "y" else [r[0][2] for r in rings]
        self.parts[name] = Part(name, rect, (ys[0], ys[-1]))

    def box(self, centre, size, weights, mat, uv):
        base = len(self.verts)
        hx, hy, hz = (s / 2 for s in size)
        for dx, dy, dz in ((-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1),
                           (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)):
            self.vertex((centre[0] + dx * hx, centre[1] + dy * hy, centre[2] + dz * hz), uv, weights)
        # Counter-clockwise seen from outside (g2b is a turn, so the winding holds).
        for q in ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)):
            self.faces.append(tuple(base + i for i in q))
            self.face_mat.append(mat)


# ---- One kind.

BONES = ["Hips", "Spine", "Chest", "Neck", "Head", "UpperArm_L", "LowerArm_L", "Hand_L", "UpperArm_R",
         "LowerArm_R", "Hand_R", "UpperLeg_L", "LowerLeg_L", "Foot_L", "UpperLeg_R", "LowerLeg_R", "Foot_R"]


def straight_joints(rig, s):
    """Each bone's place standing straight (the bind pose), in glTF's world space."""
    local = {n["name"]: Vector(n["t"]) for n in rig["nodes"]}
    local["Hips"] = Vector((0, s["ankle"] + s["shin"] + s["thigh"] + 0.04, 0))
    parent = {n["name"]: n["parent"] for n in rig["nodes"]}
    out = {}

    def at(name):
        if name not in out:
            p = parent[name]
            out[name] = local[name] + (at(p) if p and p != "Root" else Vector())
        return out[name]
    for n in rig["nodes"]:
        if n["name"] != "Root":
            at(n["name"])
    return out


def build_body(title, build, s, J):
    """The skin of the figure in its bind pose; returns the Body and the texture's layout."""
    b = Body(title)
    hw = s["head_w"]
    crawler_stump = build == "Crawler"
    # Texture layout: the torso and head on the left half, the limbs on the right.
    R = {
        "torso": (0.0, 0.0, 0.5, 0.5), "head": (0.0, 0.5, 0.5, 1.0),
        "arm_L": (0.5, 0.5, 0.625, 1.0), "arm_R": (0.625, 0.5, 0.75, 1.0),
        "leg_L": (0.75, 0.5, 0.875, 1.0), "leg_R": (0.875, 0.5, 1.0, 1.0),
        "foot_L": (0.5, 0.25, 0.75, 0.5), "foot_R": (0.75, 0.25, 1.0, 0.5),
        "gear": (0.5, 0.0, 0.75, 0.25), "eyes": (0.9, 0.05, 0.95, 0.1),
    }
    hips, spine, chest, neck, head = (J[n] for n in ("Hips", "Spine", "Chest", "Neck", "Head"))
    leg_y = J["UpperLeg_L"].y
    front_shift = 0.0 if build != "Brute" else -0.03  # the brute's belly hangs forward

    def ring(y, rx, rz, weights, z=0.0):
        return ((0.0, y, z), rx, rz, weights)

    torso = [
        ring(leg_y - 0.07, s["hip_w"] * 0.3, max(s["torso_d"], s["belly_d"]) * 0.3, {"Hips": 1}),
        ring(leg_y - 0.02, s["hip_w"] * 0.5, max(s["torso_d"], s["belly_d"] * 0.9) * 0.5, {"Hips": 1}),
        ring(hips.y + s["pelvis"] * 0.6, (s["hip_w"] + s["waist_w"]) * 0.25, s["belly_d"] * 0.48, {"Hips": 0.6, "Spine": 0.4}),
        ring(spine.y + s["belly"] * 0.5, s["waist_w"] * 0.5, s["belly_d"] * 0.52, {"Spine": 1}, front_shift),
        ring(chest.y + 0.01, s["chest_w"] * 0.5, s["torso_d"] * 0.5, {"Spine": 0.5, "Chest": 0.5}),
        ring(chest.y + s["chest"] * 0.5, s["chest_w"] * 0.52, s["torso_d"] * 0.52, {"Chest": 1}),
        ring(chest.y + s["chest"] * 0.85, s["shoulder_w"] * 0.46, s["torso_d"] * 0.46, {"Chest": 1}),
        ring(neck.y - 0.005, s["shoulder_w"] * 0.3, s["torso_d"] * 0.34, {"Chest": 0.8, "Neck": 0.2}),
        ring(neck.y + s["neck"] * 0.3, hw * 0.27, hw * 0.3, {"Neck": 1}),
        ring(head.y + 0.02, hw * 0.26, hw * 0.3, {"Neck": 0.4, "Head": 0.6}),
    ]
    b.tube("torso", R["torso"], torso, 14, caps=(True, False))

    h = s["head"]
    head_rings = []
    for t, f, w in ((0.0, 0.5, {"Neck": 0.3, "Head": 0.7}), (0.12, 0.78, {"Head": 1}), (0.3, 0.88, {"Head": 1}),
                    (0.5, 1.0, {"Head": 1}), (0.7, 1.0, {"Head": 1}), (0.86, 0.86, {"Head": 1}),
                    (0.96, 0.55, {"Head": 1}), (1.0, 0.1, {"Head": 1})):
        head_rings.append(ring(head.y + h * t, hw * 0.5 * f, hw * 0.56 * f, w, -0.01 * f))
    b.tube("head", R["head"], head_rings, 12, caps=(True, True))
    # The eyes glow in their sockets, a little in front of the face (front is -z).
    face = -0.01 - hw * 0.5 - 0.004
    for x in (-1, 1):
        b.box((x * hw * 0.22, head.y + h * 0.62, face), (hw * 0.13, h * 0.065, 0.012), {"Head": 1}, 1,
              ((R["eyes"][0] + R["eyes"][2]) / 2, (R["eyes"][1] + R["eyes"][3]) / 2))

    t = s["arm_t"]
    for side in ("L", "R"):
        ua, la, hand = J["UpperArm_" + side], J["LowerArm_" + side], J["Hand_" + side]
        x = ua.x
        rings = [
            ((x, ua.y + t * 0.45, 0), t * 0.4, t * 0.4, {"Chest": 0.6, "UpperArm_" + side: 0.4}),
            ((x, ua.y, 0), t * 0.52, t * 0.52, {"UpperArm_" + side: 1}),
            ((x, (ua.y + la.y) / 2, 0), t * 0.47, t * 0.47, {"UpperArm_" + side: 1}),
            ((x, la.y, 0), t * 0.4, t * 0.42, {"UpperArm_" + side: 0.5, "LowerArm_" + side: 0.5}),
            ((x, (la.y + hand.y) / 2 + 0.02, 0), t * 0.42, t * 0.4, {"LowerArm_" + side: 1}),
            ((x, hand.y + 0.01, 0), t * 0.3, t * 0.28, {"LowerArm_" + side: 0.5, "Hand_" + side: 0.5}),
            ((x, hand.y - s["hand"] * 0.45, -t * 0.05), t * 0.42, t * 0.24, {"Hand_" + side: 1}),
            ((x, hand.y - s["hand"] * 0.9, -t * 0.12), t * 0.3, t * 0.16, {"Hand_" + side: 1}),
        ]
        b.tube("arm_" + side, R["arm_" + side], rings, 8)

    t = s["leg_t"]
    for side in ("L", "R"):
        ul, ll, ft = J["UpperLeg_" + side], J["LowerLeg_" + side], J["Foot_" + side]
        x = ul.x
        rings = [
            ((x, ul.y + 0.03, 0), t * 0.5, t * 0.5, {"Hips": 0.6, "UpperLeg_" + side: 0.4}),
            ((x, ul.y - s["thigh"] * 0.3, 0), t * 0.58, t * 0.58, {"UpperLeg_" + side: 1}),
            ((x, ll.y + 0.02, 0), t * 0.44, t * 0.46, {"UpperLeg_" + side: 0.5, "LowerLeg_" + side: 0.5}),
        ]
        if crawler_stump and side == "R":
            rings += [((x, ll.y - s["shin"] * 0.25, 0), t * 0.45, t * 0.45, {"LowerLeg_R": 1}),
                      ((x, ll.y - s["shin"] * 0.45, 0), t * 0.36, t * 0.36, {"LowerLeg_R": 1})]
            b.tube("leg_" + side, R["leg_" + side], rings, 8)
            continue
        rings += [((x, ll.y - s["shin"] * 0.3, 0.01), t * 0.46, t * 0.5, {"LowerLeg_" + side: 1}),
                  ((x, ft.y + 0.02, 0), t * 0.32, t * 0.34, {"LowerLeg_" + side: 0.5, "Foot_" + side: 0.5}),
                  ((x, ft.y * 0.4, 0), t * 0.36, t * 0.36, {"Foot_" + side: 1})]
        b.tube("leg_" + side, R["leg_" + side], rings, 8, caps=(False, True))
        # The foot runs forward (-z) from the heel, its sole on the ground.
        a = s["ankle"]
        length = t * 1.9
        foot = [((x, a * 0.55, 0.05), t * 0.36, a * 0.5, {"Foot_" + side: 1}),
                ((x, a * 0.5, -length * 0.25), t * 0.48, a * 0.5, {"Foot_" + side: 1}),
                ((x, a * 0.45, -length * 0.6), t * 0.5, a * 0.45, {"Foot_" + side: 1}),
                ((x, a * 0.35, -length * 0.8), t * 0.34, a * 0.35, {"Foot_" + side: 1})]
        b.tube("foot_" + side, R["foot_" + side], foot, 8, axis="z")

    if build == "Hazmat":
        # The air tank on the back (+z).
        z = s["torso_d"] * 0.5 + 0.08
        tank = [((0, chest.y + s["chest"] * f, z), 0.085 * r, 0.085 * r, {"Chest": 1})
                for f, r in ((0.05, 0.6), (0.12, 1.0), (0.78, 1.0), (0.86, 0.6))]
        b.tube("tank", R["gear"], tank, 10)
    return b


def paint(kind, build, body, palette, outfit, s, J, seed):
    """The base colour, linear RGB, TEX x TEX, rows from the bottom as Blender keeps them."""
    rng = np.random.default_rng(seed)
    img = np.zeros((TEX, TEX, 3))
    ys, xs = np.mgrid[0:TEX, 0:TEX]
    u, v = (xs + 0.5) / TEX, (ys + 0.5) / TEX
    grime = value_noise(rng, (TEX, TEX), 24)
    fine = value_noise(rng, (TEX, TEX), 96)
    col = lambda slot: np.array(palette[outfit[slot]]["color"] if slot in outfit else palette[slot]["color"])
    skin, top, bottom, shoes, hair, gear = (col(k) for k in ("skin", "top", "bottom", "shoes", "hair", "gear"))
    flesh, blood, bone, mouth = (col(k) for k in ("Zombie_Flesh", "Zombie_Blood", "Zombie_Bone", "Zombie_Mouth"))
    img[:] = skin
    # Per part: where its texels are, how far up (world y) and round (0 back, 0.5 front, 0.25 +x).
    coords = {}
    for name, part in body.parts.items():
        u0, v0, u1, v1 = part.rect
        inside = (u >= u0) & (u < u1) & (v >= v0) & (v < v1)
        along = (v - v0) / (v1 - v0)
        y = part.y_range[0] + along * (part.y_range[1] - part.y_range[0])
        coords[name] = (inside, y, (u - u0) / (u1 - u0))

    def fill(name, colour, low=-9.0, high=9.0, ragged=0.0, around=None):
        if name not in coords:
            return
        inside, y, a = coords[name]
        edge = ragged * (fine - 0.5) * 2
        m = inside & (y >= low + edge) & (y < high + edge)
        if around:
            d = np.abs(((a - around[0]) + 0.5) % 1.0 - 0.5)
            m &= d < around[1] * (1 + 0.3 * (fine - 0.5))
        img[m] = colour

    def spot(name, y0, a0, ry, ra, colour, drip=0.0):
        if name not in coords:
            return
        inside, y, a = coords[name]
        d = ((y - y0) / ry) ** 2 + ((((a - a0) + 0.5) % 1.0 - 0.5) / ra) ** 2
        m = inside & (d < 1 + 0.6 * (fine - 0.5))
        if drip:  # runs down from the spot
            m |= inside & (y < y0) & (y > y0 - drip * (0.4 + grime)) & (np.abs(((a - a0) + 0.5) % 1.0 - 0.5) < ra * 0.25)
        img[m] = colour

    hips, spine, chest, neck, head = (J[n] for n in ("Hips", "Spine", "Chest", "Neck", "Head"))
    h, waist = s["head"], spine.y + s["belly"] * 0.15
    knee = {side: J["LowerLeg_" + side].y for side in "LR"}
    foot_y = {side: J["Foot_" + side].y for side in "LR"}
    shoulder = J["UpperArm_L"].y
    fill("head", hair, head.y + h * 0.88, ragged=0.02)
    if build == "Walker":
        fill("torso", bottom, high=waist)
        fill("torso", gear, waist - 0.035, waist + 0.01)
        fill("torso", top, waist + 0.01, neck.y, ragged=0.015)
        spot("torso", spine.y + s["belly"] * 0.55, 0.45, 0.06, 0.06, skin)
        spot("torso", spine.y + s["belly"] * 0.55, 0.45, 0.035, 0.035, flesh)
        for i in range(3):  # ribs through a rip in the side
            spot("torso", chest.y + s["chest"] * (0.2 + 0.12 * i), 0.35, 0.012, 0.05, bone)
        fill("arm_L", top, shoulder - s["upper_arm"] * 0.25, 9, ragged=0.02)
        fill("arm_R", top, shoulder - s["upper_arm"] * 0.85, 9, ragged=0.02)
        for side in "LR":
            fill("leg_" + side, bottom, foot_y[side] + s["shin"] * 0.3, ragged=0.03)
            fill("foot_" + side, shoes)
        spot("leg_L", knee["L"], 0.5, 0.05, 0.12, skin)
        spot("leg_L", knee["L"], 0.5, 0.025, 0.06, flesh)
        fill("head", hair, head.y + h * 0.5, around=(0.0, 0.3))
        spot("head", head.y + h * 0.7, 0.27, 0.05, 0.06, flesh)
    elif build == "Runner":
        fill("torso", bottom, high=waist - 0.02)
        fill("torso", top, waist - 0.02, neck.y - 0.01, ragged=0.01)
        for side in "LR":
            fill("leg_" + side, bottom, J["UpperLeg_L"].y - s["thigh"] * 0.4, ragged=0.01)
            fill("leg_" + side, gear, J["UpperLeg_L"].y - s["thigh"] * 0.4, 9, around=(0.25 if side == "R" else 0.75, 0.04))
            fill("leg_" + side, shoes, high=foot_y[side] + 0.06)
            fill("foot_" + side, shoes)
            fill("foot_" + side, gear, -9, 9, around=(0.25, 0.05))
        fill("head", hair, head.y + h * 0.2, around=(0.0, 0.36), ragged=0.03)
        fill("torso", hair, neck.y - 0.02, 9, around=(0.0, 0.3), ragged=0.02)
        spot("arm_L", shoulder - s["upper_arm"] * 0.5, 0.25, 0.06, 0.12, flesh)
        spot("head", head.y + h * 0.15, 0.55, 0.04, 0.1, blood)
    elif build == "Brute":
        fill("torso", bottom, high=waist + 0.02)
        fill("torso", bottom, waist, chest.y + s["chest"] * 0.5, around=(0.5, 0.16))
        for a in (0.4, 0.6):
            fill("torso", bottom, chest.y + s["chest"] * 0.4, neck.y, around=(a, 0.025))
            spot("torso", chest.y + s["chest"] * 0.45, a, 0.02, 0.02, gear)
        spot("torso", spine.y + s["belly"] * 0.6, 0.35, 0.06, 0.05, flesh)
        for side in "LR":
            fill("leg_" + side, bottom, foot_y[side] + s["shin"] * 0.35)
            fill("leg_" + side, shoes, high=foot_y[side] + s["shin"] * 0.38, ragged=0.01)
            fill("foot_" + side, shoes)
        # A stitched scalp: a seam from front to back with cross-stitches.
        fill("head", hair, head.y + h * 0.8, 9, around=(0.5, 0.015))
        fill("head", hair, head.y + h * 0.8, 9, around=(0.0, 0.015))
        for k in range(5):
            spot("head", head.y + h * (0.84 + 0.03 * k), 0.5, 0.006, 0.04, hair)
        spot("leg_L", J["UpperLeg_L"].y - s["thigh"] * 0.3, 0.5, 0.08, 0.1, blood, drip=0.1)
    elif build == "Crawler":
        fill("torso", top, high=neck.y - 0.01, ragged=0.02)
        for side in "LR":
            fill("leg_" + side, top, J["UpperLeg_L"].y - s["thigh"] * 0.5, ragged=0.04)
        fill("arm_L", top, shoulder - s["upper_arm"] * 0.3, ragged=0.02)
        fill("arm_R", top, shoulder - s["upper_arm"] * 0.3, ragged=0.02)
        fill("head", gear, head.y + h * 0.76, head.y + h * 0.86)  # a bandage round the head
        spot("head", head.y + h * 0.81, 0.6, 0.03, 0.06, blood)
        stump = J["LowerLeg_R"].y - s["shin"] * 0.45
        fill("leg_R", flesh, high=stump + 0.04, ragged=0.01)
        spot("leg_R", stump + 0.005, 0.5, 0.02, 0.5, bone)
        fill("head", hair, head.y + h * 0.55, around=(0.0, 0.3), ragged=0.03)
    elif build == "Hazmat":
        for name in ("torso", "arm_L", "arm_R", "leg_L", "leg_R", "head"):
            fill(name, top)
        fill("head", hair, head.y + h * 0.45, head.y + h * 0.8, around=(0.5, 0.22))  # the visor
        fill("head", shoes, head.y + h * 0.15, head.y + h * 0.42, around=(0.5, 0.12))  # the respirator
        fill("torso", shoes, chest.y, neck.y, around=(0.5, 0.015))  # the zip
        for side in "LR":
            fill("leg_" + side, shoes, high=foot_y[side] + s["shin"] * 0.4)
            fill("foot_" + side, shoes)
            fill("arm_" + side, shoes, high=J["Hand_" + side].y + 0.02)  # gloves
        fill("arm_L", skin, J["Hand_L"].y + 0.02, J["LowerArm_L"].y - 0.03, ragged=0.02)  # torn open
        spot("arm_L", (J["Hand_L"].y + J["LowerArm_L"].y) / 2, 0.5, 0.05, 0.12, flesh)
        fill("tank", gear)
        fill("tank", shoes, -9, 9, around=(0.5, 0.05))
        spot("torso", chest.y + s["chest"] * 0.7, 0.62, 0.04, 0.08, blood, drip=0.2)
    # What every kind shares: a face of dark sockets and a hanging mouth, blood down the front.
    if build != "Hazmat":
        for a in (0.44, 0.56):
            spot("head", head.y + h * 0.62, a, h * 0.07, 0.055, mouth * 2.0)
        spot("head", head.y + h * 0.28, 0.5, h * 0.06, 0.09, mouth)
        spot("head", head.y + h * 0.28, 0.5, h * 0.015, 0.07, bone)
        spot("torso", chest.y + s["chest"] * 0.75, 0.55, 0.05, 0.05, blood, drip=0.35)
        spot("torso", chest.y + s["chest"] * 0.8, 0.42, 0.05, 0.06, flesh)
    for side in "LR":
        spot("arm_" + side, J["Hand_" + side].y + 0.08, 0.45, 0.04, 0.1, blood, drip=0.08)
    fill("eyes", np.array(palette["Zombie_Eyes"]["color"]))
    # Grime: darker in patches, darker still toward the ground; a speckle of dried blood.
    for name, (inside, y, a) in coords.items():
        dirt = 0.82 + 0.3 * grime - 0.15 * np.clip(0.5 - y, 0, 0.5)
        img[inside] *= dirt[inside, None]
    speck = (fine > 0.82) & (grime > 0.55)
    img[speck] = img[speck] * 0.5 + blood * 0.5
    return np.clip(img, 0, 1)


def make_kind(kind, rig, palette, out_dir, seed):
    s, build, title, outfit = kind["Sizes"], kind["Build"], kind["Title"], kind["Outfit"]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    J = straight_joints(rig, s)
    nodes = {n["name"]: n for n in rig["nodes"]}

    # The armature: every bone points up from its joint, so its axes are the glTF node's and the
    # rig's rotations key it as they are.
    arm = bpy.data.armatures.new(title + "_Rig")
    root = bpy.data.objects.new("Root", arm)
    scene.collection.objects.link(root)
    bpy.context.view_layer.objects.active = root
    bpy.ops.object.mode_set(mode="EDIT")
    for name in BONES:
        eb = arm.edit_bones.new(name)
        eb.head = g2b(J[name])
        eb.tail = eb.head + Vector((0, 0, 0.08))
        parent = nodes[name]["parent"]
        if parent != "Root":
            eb.parent = arm.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in root.pose.bones:
        pb.rotation_mode = "QUATERNION"

    body = build_body(title, build, s, J)
    mesh = bpy.data.meshes.new(title + "_Body")
    mesh.from_pydata(body.verts, [], body.faces)
    mesh.update()
    for poly, m in zip(mesh.polygons, body.face_mat):
        poly.material_index = m
        poly.use_smooth = True
    uv = mesh.uv_layers.new(name="UVMap")
    for poly in mesh.polygons:
        for li in poly.loop_indices:
            uv.data[li].uv = body.uvs[mesh.loops[li].vertex_index]
    obj = bpy.data.objects.new(title + "_Body", mesh)
    scene.collection.objects.link(obj)
    groups = {name: obj.vertex_groups.new(name=name) for name in BONES}
    for i, w in enumerate(body.weights):
        for name, weight in w.items():
            groups[name].add([i], weight, "REPLACE")
    obj.parent = root
    obj.modifiers.new("Armature", "ARMATURE").object = root

    pixels = np.ones((TEX, TEX, 4), dtype=np.float32)
    # The palette is linear; a PNG holds sRGB, which is what Blender writes these floats as.
    lin = paint(kind["Kind"], build, body, palette, outfit, s, J, seed)
    pixels[:, :, :3] = np.where(lin <= 0.0031308, lin * 12.92, 1.055 * np.power(lin, 1 / 2.4) - 0.055)
    image = bpy.data.images.new(title + "_Paint", width=TEX, height=TEX, alpha=False)
    image.pixels = pixels.ravel()
    image.file_format = "PNG"
    image.pack()
    skin = bpy.data.materials.new(title + "_Skin")
    skin.use_nodes = True
    bsdf = skin.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Roughness"].default_value = 0.85
    tex = skin.node_tree.nodes.new("ShaderNodeTexImage")
    tex.image = image
    skin.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    eyes = bpy.data.materials.new("Zombie_Eyes")
    eyes.use_nodes = True
    e = eyes.node_tree.nodes["Principled BSDF"]
    look = palette["Zombie_Eyes"]
    e.inputs["Base Color"].default_value = (*look["color"], 1)
    e.inputs["Emission"].default_value = (*look["emissive"], 1)
    e.inputs["Roughness"].default_value = look.get("roughness", 0.5)
    for m in (skin, eyes):
        m.use_backface_culling = True  # closed surfaces: one side is enough
        mesh.materials.append(m)

    # The hit points and the look-at point, placed in the bind pose and parented to their bones.
    for n in rig["nodes"]:
        if not (n["name"].startswith("Hit_Point_") or n["name"] == "LookAt_OJ"):
            continue
        empty = bpy.data.objects.new(n["name"], None)
        empty.empty_display_type = "CUBE"
        empty.empty_display_size = 0.5
        scene.collection.objects.link(empty)
        empty.parent = root
        empty.parent_type = "BONE"
        empty.parent_bone = n["parent"]
        sx, sy, sz = n["s"]
        empty.matrix_world = Matrix.Translation(g2b(J[n["parent"]] + Vector(n["t"]))) @ Matrix.Diagonal((sx, sz, sy, 1))

    # The clips: each an action of the rig's keys, on its own NLA track.
    root.animation_data_create()
    for name, channels in rig["clips"]:
        action = bpy.data.actions.new(name)
        for bone, path, times, values in channels:
            if path == "rotation":
                data_path, rows = f'pose.bones["{bone}"].rotation_quaternion', [(q[3], q[0], q[1], q[2]) for q in values]
            elif path == "translation":
                rest = J[bone] - (J[nodes[bone]["parent"]] if nodes[bone]["parent"] != "Root" else Vector())
                data_path, rows = f'pose.bones["{bone}"].location', [tuple(Vector(p) - rest) for p in values]
            else:
                continue
            for index in range(len(rows[0])):
                curve = action.fcurves.new(data_path, index=index, action_group=bone)
                curve.keyframe_points.add(len(times))
                for k, (t, row) in enumerate(zip(times, rows)):
                    point = curve.keyframe_points[k]
                    point.co = (t * FPS, row[index])
                    point.interpolation = "LINEAR"
                curve.update()
        track = root.animation_data.nla_tracks.new()
        track.name = name
        track.strips.new(name, 0, action)
    # Standing in the rig's stance: the file's rest pose (the bind pose stays straight).
    root.animation_data.action = None
    for bone in BONES:
        pb = root.pose.bones[bone]
        r = nodes[bone]["r"]
        pb.rotation_quaternion = Quaternion((r[3], r[0], r[1], r[2]))
        if bone == "Hips":
            pb.location = Vector(nodes[bone]["t"]) - J["Hips"]
    bpy.context.view_layer.update()

    out = os.path.join(out_dir, "zombie_" + kind["Kind"] + ".glb")
    bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_skins=True, export_animations=True,
                              export_yup=True, export_nla_strips=True, export_force_sampling=False,
                              export_current_frame=True, export_reset_pose_bones=False,
                              export_colors=False, export_extras=False)
    print("wrote", out, len(body.verts), "vertices", len(body.faces), "faces")


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) < 2:
        sys.exit("usage: blender -b -t 1 --python tools/blender/zombies.py -- RIG_DIR OUT_DIR [KIND...]")
    rig_dir, out_dir, only = args[0], args[1], set(args[2:])
    data = json.load(open(DATA))
    for i, kind in enumerate(data["Kinds"]):
        if only and kind["Kind"] not in only:
            continue
        rig = read_glb(os.path.join(rig_dir, "zombie_" + kind["Kind"] + ".glb"))
        make_kind(kind, rig, data["Palette"], out_dir, seed=1000 + i)


main()
