# A small skinned, textured character made the way an artist would in Blender, for the model
# reader's tests: a body of three stacked boxes weighted to a three-bone armature, unwrapped,
# with a painted base-colour texture and three clips, exported by Blender's bundled glTF
# exporter. Run: blender -b -t 1 --python tools/blender/make_fixture_character.py -- OUT.glb
import sys

import bpy
import numpy as np

out = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else "fixture_character.glb"

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 30

# The armature: Hips at the origin, Spine above it, Head on top (Blender is z up; the exporter
# turns it to glTF's y up).
arm_data = bpy.data.armatures.new("Rig")
rig = bpy.data.objects.new("Rig", arm_data)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
bones = {}
for name, head, tail, parent in (("Hips", 0.0, 0.6, None), ("Spine", 0.6, 1.2, "Hips"), ("Head", 1.2, 1.7, "Spine")):
    b = arm_data.edit_bones.new(name)
    b.head = (0, 0, head)
    b.tail = (0, 0, tail)
    if parent:
        b.parent = bones[parent]
        b.use_connect = True
    bones[name] = b
bpy.ops.object.mode_set(mode="OBJECT")

# The body: one box per bone, each weighted wholly to its bone, the seams shared half and half.
verts, faces, groups = [], [], []
def box(z0, z1, half, bone):
    base = len(verts)
    for z in (z0, z1):
        for x, y in ((-half, -half), (half, -half), (half, half), (-half, half)):
            verts.append((x, y, z))
            groups.append(bone)
    for a, b, c, d in ((0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)):
        faces.append((base + a, base + b, base + c, base + d))
box(0.0, 0.6, 0.25, "Hips")
box(0.6, 1.2, 0.3, "Spine")
box(1.2, 1.7, 0.2, "Head")
mesh = bpy.data.meshes.new("Body")
mesh.from_pydata(verts, [], faces)
mesh.update()
body = bpy.data.objects.new("Body", mesh)
scene.collection.objects.link(body)
for name in ("Hips", "Spine", "Head"):
    g = body.vertex_groups.new(name=name)
    g.add([i for i, b in enumerate(groups) if b == name], 1.0, "REPLACE")
body.parent = rig
mod = body.modifiers.new("Armature", "ARMATURE")
mod.object = rig

# UVs: each box's faces laid side by side on the texture, a band per box.
uv = mesh.uv_layers.new(name="UVMap")
for poly in mesh.polygons:
    band = poly.index // 6
    col = poly.index % 6
    corners = ((0, 0), (1, 0), (1, 1), (0, 1))
    for k, li in enumerate(poly.loop_indices):
        u, v = corners[k]
        uv.data[li].uv = ((col + 0.1 + 0.8 * u) / 6, (band + 0.1 + 0.8 * v) / 3)

# The painted texture: 64 x 32, a colour per band (legs dark red, shirt green, head pale),
# with a light stripe across each face so a texel can be checked.
w, h = 64, 32
pixels = np.zeros((h, w, 4), dtype=np.float32)
colours = ((0.45, 0.08, 0.06), (0.15, 0.4, 0.12), (0.8, 0.75, 0.6))
for y in range(h):
    band = min(2, y * 3 // h)
    pixels[y, :, :3] = colours[band]
    pixels[y, :, 3] = 1
pixels[:, ::8, :3] = (0.95, 0.95, 0.9)
image = bpy.data.images.new("BodyPaint", width=w, height=h, alpha=True)
image.pixels = pixels.ravel()
image.file_format = "PNG"
image.pack()

mat = bpy.data.materials.new("BodyMaterial")
mat.use_nodes = True
nodes = mat.node_tree.nodes
bsdf = nodes["Principled BSDF"]
tex = nodes.new("ShaderNodeTexImage")
tex.image = image
tex.interpolation = "Closest"
mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
mesh.materials.append(mat)

# Three clips, each an action on its own NLA track so the exporter writes each.
def clip(name, frames):
    action = bpy.data.actions.new(name)
    rig.animation_data_create()
    rig.animation_data.action = action
    for frame, bone, angle in frames:
        pb = rig.pose.bones[bone]
        pb.rotation_mode = "XYZ"
        pb.rotation_euler = (angle, 0, 0)
        pb.keyframe_insert("rotation_euler", frame=frame)
    track = rig.animation_data.nla_tracks.new()
    track.name = name
    track.strips.new(name, int(action.frame_range[0]), action)
    rig.animation_data.action = None
    for pb in rig.pose.bones:
        pb.rotation_euler = (0, 0, 0)

clip("Idle", ((1, "Spine", 0.0), (16, "Spine", 0.1), (31, "Spine", 0.0)))
clip("Nod", ((1, "Head", 0.0), (11, "Head", 0.6), (21, "Head", 0.0)))
clip("Lean", ((1, "Spine", 0.0), (16, "Spine", 0.8), (31, "Spine", 0.0), (1, "Hips", 0.0), (31, "Hips", 0.2)))

bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_skins=True, export_animations=True,
                          export_yup=True, export_nla_strips=True)
print("wrote", out)
