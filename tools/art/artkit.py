"""Shared helpers for the art scripts (run inside Blender: blender -b -P script.py -- OUTDIR).

Everything is authored in the model axes of the exported file: x is the model's
own left, y is up, z is forward (where the face looks). `to_blender` turns such a
point into Blender's z-up space; the glTF exporter turns it back, so the numbers
written here are the numbers the engine reads.

Nothing here draws random numbers: the same script gives the same file.
"""
import math
import os
import sys

import bmesh
import bpy
from mathutils import Euler, Matrix, Quaternion, Vector

FPS = 30


def to_blender(p):
    x, y, z = p
    return Vector((x, -z, y))


def out_dir():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    d = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..", "assets", "models")
    os.makedirs(d, exist_ok=True)
    return d


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    sc = bpy.context.scene
    sc.render.fps = FPS
    sc.frame_start = 0
    sc.frame_end = 0
    return sc


# ---------------------------------------------------------------- materials

def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def material(name, hexcolor, metallic=0.0, roughness=0.7, emission=None):
    """A plain principled material; glTF gets baseColorFactor/metallic/roughness."""
    m = bpy.data.materials.get(name)
    if m:
        return m
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    h = hexcolor.lstrip("#")
    rgb = [srgb_to_linear(int(h[i:i + 2], 16) / 255.0) for i in (0, 2, 4)]
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    if emission:
        e = emission.lstrip("#")
        bsdf.inputs["Emission"].default_value = (
            *[srgb_to_linear(int(e[i:i + 2], 16) / 255.0) for i in (0, 2, 4)], 1.0)
    m.diffuse_color = (*rgb, 1.0)
    return m


# ---------------------------------------------------------------- mesh building

def V(*a):
    return Vector(a[0] if len(a) == 1 else a)


def _w(w, p):
    if callable(w):
        return w(p)
    if isinstance(w, str):
        return {w: 1.0}
    return dict(w)


class Mesh:
    """Vertices in model axes with bone weights, faces with a material index.

    Each closed primitive is checked after it is built and turned inside out if
    its signed volume is negative, so every face winds counter-clockwise seen
    from outside (the engine culls back faces).
    """

    def __init__(self, name, round_caps=True):
        self.name = name
        self.round_caps = round_caps  # tube ends domed (True) or flat
        self.verts = []
        self.weights = []
        self.faces = []  # (indices, material index, smooth)

    def vert(self, p, w):
        self.verts.append(Vector(p))
        self.weights.append(_w(w, Vector(p)))
        return len(self.verts) - 1

    def face(self, idx, mat=0, smooth=True):
        if len(set(idx)) >= 3:
            self.faces.append((tuple(idx), mat, smooth))

    def _begin(self):
        return len(self.faces)

    def _orient(self, first):
        vol = 0.0
        for idx, _, _ in self.faces[first:]:
            a = self.verts[idx[0]]
            for i in range(1, len(idx) - 1):
                vol += a.dot(self.verts[idx[i]].cross(self.verts[idx[i + 1]]))
        if vol < 0:
            self.faces[first:] = [(tuple(reversed(i)), m, s) for i, m, s in self.faces[first:]]

    def scale_since(self, start, centre, s):
        """Scales the points made since vertex `start` about `centre` (s > 0: windings hold)."""
        c = Vector(centre)
        for i in range(start, len(self.verts)):
            self.verts[i] = c + (self.verts[i] - c) * s

    def triangles(self):
        return sum(len(i) - 2 for i, _, _ in self.faces)

    # -- primitives (m: optional 4x4 matrix in model axes applied to the points)

    def ellipsoid(self, c, r, w, seg=12, rings=8, mat=0, m=None, smooth=True, flat_below=None):
        """Closed ellipsoid; flat_below squashes points under that height onto it."""
        first = self._begin()
        c = Vector(c)
        m = m or Matrix.Identity(4)

        def pt(d):
            p = c + Vector((d.x * r[0], d.y * r[1], d.z * r[2]))
            if flat_below is not None and p.y < flat_below:
                p.y = flat_below
            return m @ p

        top = self.vert(pt(Vector((0, 1, 0))), w if not callable(w) else w(pt(Vector((0, 1, 0)))))
        ringsi = []
        for k in range(1, rings):
            th = math.pi * k / rings
            row = []
            for j in range(seg):
                ph = 2 * math.pi * j / seg
                d = Vector((math.sin(th) * math.sin(ph), math.cos(th), math.sin(th) * math.cos(ph)))
                p = pt(d)
                row.append(self.vert(p, w))
            ringsi.append(row)
        bot = self.vert(pt(Vector((0, -1, 0))), w)
        for j in range(seg):
            self.face((top, ringsi[0][(j + 1) % seg], ringsi[0][j]), mat, smooth)
        for a, b in zip(ringsi, ringsi[1:]):
            for j in range(seg):
                j2 = (j + 1) % seg
                self.face((a[j], a[j2], b[j2], b[j]), mat, smooth)
        for j in range(seg):
            self.face((bot, ringsi[-1][j], ringsi[-1][(j + 1) % seg]), mat, smooth)
        self._orient(first)

    def dome(self, c, r, w, theta_max, seg=16, rings=6, mat=0, m=None, tuck=1.0, closed=True):
        """Top part of an ellipsoid down to polar angle theta_max(phi) (phi 0 = forward).

        The last ring is pulled in by `tuck` so the edge meets what it sits on;
        `closed` adds a flat cap over the opening (hidden inside a head)."""
        first = self._begin()
        c = Vector(c)
        m = m or Matrix.Identity(4)
        top = self.vert(m @ (c + Vector((0, r[1], 0))), w)
        rows = []
        for k in range(1, rings + 1):
            row = []
            for j in range(seg):
                ph = 2 * math.pi * j / seg
                th = theta_max(ph) * k / rings
                s = tuck if k == rings else 1.0
                d = Vector((math.sin(th) * math.sin(ph) * s, math.cos(th), math.sin(th) * math.cos(ph) * s))
                row.append(self.vert(m @ (c + Vector((d.x * r[0], d.y * r[1], d.z * r[2]))), w))
            rows.append(row)
        for j in range(seg):
            self.face((top, rows[0][(j + 1) % seg], rows[0][j]), mat)
        for a, b in zip(rows, rows[1:]):
            for j in range(seg):
                j2 = (j + 1) % seg
                self.face((a[j], a[j2], b[j2], b[j]), mat)
        # Orient with the opening capped, then drop the cap if it is not wanted.
        self.face(tuple(rows[-1]), mat)
        self._orient(first)
        if not closed:
            self.faces.pop()

    def tube(self, path, radii, w, sides=8, side=(0, 0, 1), closed=False, caps=(True, True),
             mat=0, m=None, smooth=True, round_caps=None):
        """A tube along `path`; radii per point, a number or (across, other) pair.

        `side` is the direction the first radius runs along (kept square to the
        path). `w` is one weight for all, or a list with one entry per point.
        """
        first = self._begin()
        m = m or Matrix.Identity(4)
        if round_caps is None:
            round_caps = self.round_caps
        pts = [m @ Vector(p) for p in path]
        n = len(pts)
        ws = w if isinstance(w, list) else [w] * n
        rr = [(r, r) if isinstance(r, (int, float)) else r for r in radii]
        sidev = (m.to_3x3() @ Vector(side)).normalized()

        def tangent(i):
            if closed:
                t = pts[(i + 1) % n] - pts[(i - 1) % n]
            elif i == 0:
                t = pts[1] - pts[0]
            elif i == n - 1:
                t = pts[-1] - pts[-2]
            else:
                t = (pts[i + 1] - pts[i]).normalized() + (pts[i] - pts[i - 1]).normalized()
            return t.normalized()

        rings = []
        frames = []
        for i, p in enumerate(pts):
            t = tangent(i)
            s = sidev - t * sidev.dot(t)
            if s.length < 1e-6:
                s = Vector((1, 0, 0)) - t * t.x
            s.normalize()
            o = t.cross(s)
            frames.append((t, s, o))
            row = []
            for j in range(sides):
                a = 2 * math.pi * j / sides
                q = p + s * (rr[i][0] * math.cos(a)) + o * (rr[i][1] * math.sin(a))
                row.append(self.vert(q, ws[i]))
            rings.append(row)
        pairs = list(zip(rings, rings[1:]))
        if closed:
            pairs.append((rings[-1], rings[0]))
        for a, b in pairs:
            for j in range(sides):
                j2 = (j + 1) % sides
                self.face((a[j], a[j2], b[j2], b[j]), mat, smooth)
        if not closed:
            for end, k, sign in ((0, 0, -1), (1, n - 1, 1)):
                if not caps[end]:
                    continue
                t, s, o = frames[k]
                ring = rings[k]
                if round_caps:
                    inner = []
                    for j in range(sides):
                        a = 2 * math.pi * j / sides
                        q = pts[k] + t * (sign * 0.55 * min(rr[k])) + s * (0.7 * rr[k][0] * math.cos(a)) + \
                            o * (0.7 * rr[k][1] * math.sin(a))
                        inner.append(self.vert(q, ws[k]))
                    for j in range(sides):
                        j2 = (j + 1) % sides
                        f = (ring[j], ring[j2], inner[j2], inner[j])
                        self.face(f if end else f[::-1], mat, smooth)
                    ring = inner
                    tip = self.vert(pts[k] + t * (sign * 0.8 * min(rr[k])), ws[k])
                else:
                    tip = self.vert(pts[k], ws[k])
                # Rings run counter-clockwise about the path: the far end's cap keeps
                # that order to face outward, the near end's cap reverses it.
                for j in range(sides):
                    f = (tip, ring[j], ring[(j + 1) % sides])
                    self.face(f if end else f[::-1], mat, smooth)
        if closed or all(caps):
            self._orient(first)

    def lathe(self, profile, w, seg=16, mat=0, m=None, smooth=True, loop=False):
        """Surface of revolution about y. profile: [(radius, height)] from bottom up.

        A radius of 0 at an end closes it with a pole; `loop` joins the last
        point back to the first (a shell with an inside, like a cup)."""
        first = self._begin()
        m = m or Matrix.Identity(4)
        rows = []
        for r, y in profile:
            if r <= 1e-9:
                rows.append([self.vert(m @ Vector((0, y, 0)), w)])
                continue
            row = []
            for j in range(seg):
                ph = 2 * math.pi * j / seg
                row.append(self.vert(m @ Vector((r * math.sin(ph), y, r * math.cos(ph))), w))
            rows.append(row)
        pairs = list(zip(rows, rows[1:]))
        if loop:
            pairs.append((rows[-1], rows[0]))
        for a, b in pairs:
            if len(a) == 1 and len(b) == 1:
                continue
            for j in range(seg):
                j2 = (j + 1) % seg
                if len(a) == 1:
                    self.face((a[0], b[j2], b[j]), mat, smooth)
                elif len(b) == 1:
                    self.face((a[j], a[j2], b[0]), mat, smooth)
                else:
                    self.face((a[j], a[j2], b[j2], b[j]), mat, smooth)
        if not loop:
            if len(rows[0]) > 1:
                self.face(tuple(reversed(rows[0])), mat, smooth)
            if len(rows[-1]) > 1:
                self.face(tuple(rows[-1]), mat, smooth)
        self._orient(first)

    def box(self, c, size, w, mat=0, m=None, bevel=0.0):
        first = self._begin()
        m = m or Matrix.Identity(4)
        c = Vector(c)
        hx, hy, hz = (s / 2 for s in size)
        idx = []
        for sx in (-1, 1):
            for sy in (-1, 1):
                for sz in (-1, 1):
                    idx.append(self.vert(m @ (c + Vector((sx * hx, sy * hy, sz * hz))), w))
        # index = ix*4 + iy*2 + iz
        for f in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)):
            self.face(tuple(idx[i] for i in f), mat, False)
        self._orient(first)

    # -- into Blender

    def to_object(self, materials, parent=None, origin=(0, 0, 0)):
        """Makes the object; `origin` (model axes) becomes its pivot."""
        me = bpy.data.meshes.new(self.name)
        bm = bmesh.new()
        o = Vector(origin)
        bv = [bm.verts.new(to_blender(p - o)) for p in self.verts]
        bm.verts.ensure_lookup_table()
        for idx, mat, smooth in self.faces:
            try:
                f = bm.faces.new([bv[i] for i in idx])
            except ValueError:
                continue  # a face already there (a collapsed pole)
            f.material_index = mat
            f.smooth = smooth
        bm.to_mesh(me)
        bm.free()
        for mt in materials:
            me.materials.append(mt)
        ob = bpy.data.objects.new(self.name, me)
        bpy.context.scene.collection.objects.link(ob)
        ob.location = to_blender(o)
        return ob


# ---------------------------------------------------------------- rigging

def armature(name, bones):
    """bones: [(name, parent or None, head position)] in model axes.

    Every bone points straight up with no roll, so each joint's rest rotation is
    the identity and a joint's local axes are the model's axes."""
    data = bpy.data.armatures.new(name)
    ob = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(ob)
    bpy.context.view_layer.objects.active = ob
    bpy.ops.object.mode_set(mode="EDIT")
    for bname, parent, head in bones:
        eb = data.edit_bones.new(bname)
        h = Vector(head)
        eb.head = to_blender(h)
        eb.tail = to_blender(h + Vector((0, 0.06, 0)))
        eb.roll = 0.0
        if parent:
            eb.parent = data.edit_bones[parent]
            eb.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in ob.pose.bones:
        pb.rotation_mode = "XYZ"
    return ob


def skin(ob, arm):
    """Binds a mesh object to the armature by its vertex weights (set by bind_weights)."""
    ob.parent = arm
    mod = ob.modifiers.new("Armature", "ARMATURE")
    mod.object = arm


def bind(mesh, ob, arm, bone_names):
    groups = {n: ob.vertex_groups.new(name=n) for n in bone_names}
    for i, w in enumerate(mesh.weights):
        tot = sum(w.values())
        for b, v in w.items():
            if v > 0:
                groups[b].add([i], v / tot, "REPLACE")
    skin(ob, arm)


def attach(ob, arm, bone):
    """Hangs a rigid object on a bone, keeping where it stands in the rest pose."""
    bpy.context.view_layer.update()
    mw = ob.matrix_world.copy()
    ob.parent = arm
    ob.parent_type = "BONE"
    ob.parent_bone = bone
    bpy.context.view_layer.update()
    ob.matrix_world = mw


# ---------------------------------------------------------------- animation

def _rot(value, rest_dir):
    """A pose value as a quaternion in the bone's local axes (= model axes).

    (rx, ry, rz): degrees, applied x, then y, then z.
    ("aim", (dx, dy, dz), twist): turn the bone's rest direction (`rest_dir`, e.g.
    shoulder to elbow) onto that direction in its parent's axes by the shortest
    arc, then twist about it; easier to read for arms and legs.
    ("world", (dx, dy, dz), twist): the same in the model's axes (see clip)."""
    if value and value[0] == "aim":
        d = Vector(value[1]).normalized()
        q = rest_dir.normalized().rotation_difference(d)
        if len(value) > 2 and value[2]:
            q = Quaternion(d, math.radians(value[2])) @ q
        return q
    return Euler([math.radians(a) for a in (value or (0, 0, 0))], "XYZ").to_quaternion()


def clip(arm, name, keys, bones, rest_dirs=None, moving=("root", "hips")):
    """Keys a clip on the armature and files it as an NLA track of that name.

    keys: [(seconds, {bone: rotation}, {bone: (dx, dy, dz)})], rotations as in
    _rot. Every bone is keyed at every key time (missing ones at rest) so a clip
    sets the whole pose; locations only on the `moving` bones."""
    rest_dirs = rest_dirs or {}
    ad = arm.animation_data or arm.animation_data_create()
    act = bpy.data.actions.new(name)
    act.use_fake_user = True
    ad.action = act
    last = {}
    for t, rot, loc in keys:
        f = round(t * FPS)
        world = {}
        for b in bones:
            pb = arm.pose.bones[b]
            pb.rotation_mode = "QUATERNION"
            v = rot.get(b)
            parent = pb.parent.name if pb.parent else None
            wp = world.get(parent, Quaternion())
            rd = Vector(rest_dirs.get(b, (0, 1, 0)))
            if v and v[0] == "world":
                # Point the bone's rest direction this way in the model, whatever its parents do.
                q = wp.inverted() @ _rot(("aim",) + tuple(v[1:]), rd)
            else:
                q = _rot(v, rd)
            world[b] = wp @ q
            if b in last and last[b].dot(q) < 0:
                q.negate()  # stay on one side so the keys blend the short way
            last[b] = q
            pb.rotation_quaternion = q
            pb.keyframe_insert("rotation_quaternion", frame=f, group=b)
            if b in moving:
                d = loc.get(b, (0, 0, 0))
                pb.location = Vector((d[0], d[1], d[2]))  # bone axes = model axes
                pb.keyframe_insert("location", frame=f, group=b)
    ad.action = None
    tr = ad.nla_tracks.new()
    tr.name = name
    st = tr.strips.new(name, int(act.frame_range[0]), act)
    st.name = name
    for pb in arm.pose.bones:
        pb.rotation_quaternion = Quaternion()
        pb.location = Vector((0, 0, 0))
    return act


def object_clip(ob, name, keys):
    """keys: [(seconds, scale (x, y, z) in model axes)] on a rigid object."""
    ad = ob.animation_data or ob.animation_data_create()
    act = bpy.data.actions.new(name)
    act.use_fake_user = True
    ad.action = act
    base = ob.scale.copy()
    for t, s in keys:
        ob.scale = Vector((base.x * s[0], base.y * s[2], base.z * s[1]))
        ob.keyframe_insert("scale", frame=round(t * FPS))
    ob.scale = base
    ad.action = None
    tr = ad.nla_tracks.new()
    tr.name = name
    tr.strips.new(name, int(act.frame_range[0]), act)
    return act


# ---------------------------------------------------------------- output

def export(path, frame_step=1):
    bpy.context.scene.frame_set(0)
    bpy.ops.export_scene.gltf(
        filepath=path,
        check_existing=False,
        export_format="GLB",
        export_texcoords=False,
        export_normals=True,
        export_colors=False,
        export_materials="EXPORT",
        export_cameras=False,
        export_lights=False,
        export_extras=False,
        export_yup=True,
        export_apply=False,
        export_skins=True,
        export_all_influences=False,
        export_animations=True,
        export_frame_range=False,
        export_frame_step=frame_step,
        export_force_sampling=True,
        export_nla_strips=True,
        export_anim_single_armature=False,
        export_def_bones=False,
        export_reset_pose_bones=True,
        export_optimize_animation_size=True,
        export_morph=False,
    )
    print("wrote", path, os.path.getsize(path), "bytes")


def preview(path, frame=0, size=(360, 480), target=(0, 0.9, 0), dist=3.2, yaw=25.0, pitch=8.0, lens=50):
    """A small Cycles still to look at (not shipped); only when ART_PREVIEW is set."""
    sc = bpy.context.scene
    sc.frame_set(frame)
    cam_data = bpy.data.cameras.new("PreviewCam")
    cam_data.lens = lens
    cam = bpy.data.objects.new("PreviewCam", cam_data)
    sc.collection.objects.link(cam)
    tgt = Vector(target)
    yr, pr = math.radians(yaw), math.radians(pitch)
    pos = tgt + Vector((math.sin(yr) * math.cos(pr), math.sin(pr), math.cos(yr) * math.cos(pr))) * dist
    cam.location = to_blender(pos)
    d = to_blender(tgt) - cam.location
    cam.rotation_euler = d.to_track_quat("-Z", "Y").to_euler()
    sc.camera = cam
    light_data = bpy.data.lights.new("PreviewSun", "SUN")
    light_data.energy = 3.0
    light = bpy.data.objects.new("PreviewSun", light_data)
    light.rotation_euler = Euler((math.radians(40), math.radians(10), math.radians(30)))
    sc.collection.objects.link(light)
    world = bpy.data.worlds.new("PreviewWorld")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs[0].default_value = (0.55, 0.6, 0.7, 1)
    world.node_tree.nodes["Background"].inputs[1].default_value = 0.8
    sc.world = world
    sc.render.engine = "CYCLES"
    sc.cycles.samples = 12
    sc.cycles.use_denoising = False
    sc.render.resolution_x, sc.render.resolution_y = size
    sc.render.resolution_percentage = 100
    sc.render.filepath = path
    bpy.ops.render.render(write_still=True)
    for ob in (cam, light):
        bpy.data.objects.remove(ob)
    bpy.data.cameras.remove(cam_data)
    bpy.data.lights.remove(light_data)
    sc.world = None


def sheet(path, arm, shots, size=(200, 260), cols=6, **kw):
    """Renders [(label, clip name or None, seconds, yaw)] into one picture (for looking, not shipped)."""
    import numpy as np
    tmp = []
    ad = arm.animation_data
    for i, (label, clipname, secs, yaw) in enumerate(shots):
        for tr in ad.nla_tracks:
            tr.mute = True
        ad.action = bpy.data.actions[clipname] if clipname else None
        f = os.path.join(os.path.dirname(path), "_shot%02d.png" % i)
        for ob in bpy.data.objects:
            if ob.animation_data and ob is not arm:
                for tr in ob.animation_data.nla_tracks:
                    tr.mute = True
        preview(f, frame=round(secs * FPS), size=size, yaw=yaw, **kw)
        tmp.append(f)
    ad.action = None
    for tr in ad.nla_tracks:
        tr.mute = False
    rows = (len(tmp) + cols - 1) // cols
    W, H = size
    out = np.zeros((rows * H, cols * W, 4), dtype=np.float32)
    for i, f in enumerate(tmp):
        im = bpy.data.images.load(f)
        px = np.array(im.pixels[:], dtype=np.float32).reshape(H, W, 4)
        r, c = i // cols, i % cols
        out[(rows - 1 - r) * H:(rows - r) * H, c * W:(c + 1) * W] = px
        bpy.data.images.remove(im)
        os.remove(f)
    img = bpy.data.images.new("sheet", cols * W, rows * H, alpha=True)
    img.pixels.foreach_set(out.ravel())
    img.filepath_raw = path
    img.file_format = "PNG"
    img.save()
    bpy.data.images.remove(img)
