"""character.glb: the tennis character every player, opponent, dancer and mannequin is dressed from.

Run: blender -b --factory-startup -P tools/art/character.py -- OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mathutils import Matrix, Vector  # noqa: E402

import artkit as ak  # noqa: E402
import humanoid as hu  # noqa: E402
import character_clips  # noqa: E402

HATS = [hu.hat_cap, hu.hat_beanie, hu.hat_visor]        # Hat_0 cap, Hat_1 beanie, Hat_2 visor
HAIR = [hu.hair_short, hu.hair_long, hu.hair_ponytail]  # Hair_0 short, Hair_1 long, Hair_2 ponytail
HAT_COLOURS = ["#D7263D", "#1FA39A", "#F4F4F4"]


def racket(J):
    """Frame and strings, gripped in the right hand, pointing forward in the rest pose."""
    el, wr = J["lower_arm_R"], J["hand_R"]
    g = wr + (wr - el).normalized() * 0.05
    frame = ak.Mesh("Racket")
    strings = ak.Mesh("Strings")
    fwd = Vector((0, 0, 1))
    frame.tube([g - fwd * 0.075, g - fwd * 0.065, g + fwd * 0.10], [0.021, 0.017, 0.016], "hand_R", sides=8,
               side=(1, 0, 0), smooth=False)
    for sy in (1, -1):
        frame.tube([g + fwd * 0.09, g + Vector((0, 0.035 * sy, 0.16)), g + Vector((0, 0.085 * sy, 0.215))],
                   [0.011, 0.010, 0.010], "hand_R", sides=6, side=(1, 0, 0))
    c = g + fwd * 0.345
    n = 20
    import math
    ring = [c + Vector((0, 0.118 * math.sin(2 * math.pi * j / n), 0.15 * math.cos(2 * math.pi * j / n)))
            for j in range(n)]
    frame.tube(ring, [(0.012, 0.009)] * n, "hand_R", sides=6, closed=True, side=(1, 0, 0))
    strings.ellipsoid(c, (0.003, 0.112, 0.144), "hand_R", seg=16, rings=6)
    return frame, strings, g


def skirt(J):
    import math
    m = ak.Mesh("Skirt")
    hy = J["hips"].y
    prof = [(0.162, hy + 0.09), (0.205, hy - 0.06), (0.265, hy - 0.20), (0.253, hy - 0.207), (0.195, hy - 0.06),
            (0.152, hy + 0.09)]
    seg = 24
    rows = []
    for r, y in prof:
        row = []
        for j in range(seg):
            ph = 2 * math.pi * j / seg
            t = min(1.0, max(0.0, (hy + 0.09 - y) / 0.29))
            rr = r * (1 + 0.035 * t * math.cos(12 * ph))  # pleats open toward the hem
            p = Vector((rr * math.sin(ph), y, 0.8 * rr * math.cos(ph)))
            f = 0.6 * t
            side = max(-1.0, min(1.0, p.x / 0.2))
            w = {"hips": 1 - f * abs(side)}
            if side > 0:
                w["upper_leg_L"] = f * side
            elif side < 0:
                w["upper_leg_R"] = -f * side
            row.append(m.vert(p, w))
        rows.append(row)
    first = m._begin()
    for a, b in list(zip(rows, rows[1:])) + [(rows[-1], rows[0])]:
        for j in range(seg):
            j2 = (j + 1) % seg
            m.face((a[j], a[j2], b[j2], b[j]))
    m._orient(first)
    return m


def preview_sheets(arm, pv):
    import bpy
    optional = {"Skirt", "Glasses"} | {"Hat_%d" % i for i in range(3)} | {"Hair_%d" % i for i in range(3)}
    shown = {"Hat_0", "Hair_1", "Skirt"}
    for o in bpy.data.objects:
        if o.name in optional:
            o.hide_render = o.name not in shown
    want = os.environ.get("ART_CLIPS", "").split(",")
    for name, secs in character_clips.CLIPS.items():
        if want != [""] and name not in want:
            continue
        n = 6
        shots = [(name, name, secs * i / (n - 1), 35.0) for i in range(n)]
        if os.environ.get("ART_TIMES"):
            shots = [(name, name, float(t), 35.0) for t in os.environ["ART_TIMES"].split(",")]
        yaw = float(os.environ.get("ART_YAW", "35"))
        shots = [(a, b, c, yaw) for a, b, c, _ in shots]
        ak.sheet(os.path.join(pv, "clip_%s.png" % name.replace(" ", "_")), arm, shots, target=(0, 0.85, 0),
                 dist=2.7, size=(240, 320), cols=3)
    for o in bpy.data.objects:
        o.hide_render = False


def build(out):
    ak.reset()
    J = hu.layout()
    hs = J["head_scale"]
    arm = hu.make_armature("Character", J)
    mats = {
        "Skin": ak.material("Skin", "#F1C9A5"),
        "Shirt": ak.material("Shirt", "#3FA0FF"),
        "Pants": ak.material("Pants", "#1B2A49"),
        "Shoes": ak.material("Shoes", "#F4F4F4", roughness=0.5),
    }
    meshes = {k: ak.Mesh(k) for k in mats}
    slots = hu.Slots({k: (meshes[k], 0) for k in mats})
    detail = dict(limb=8, torso=12, head=(18, 12), face=True)
    hc, _ = hu.body(slots, J, detail)
    tris = {}
    for k, mesh in meshes.items():
        ob = mesh.to_object([mats[k]])
        hu_bones = hu.JOINTS
        ak.bind(mesh, ob, arm, hu_bones)
        tris[k] = mesh.triangles()

    sk = skirt(J)
    ob = sk.to_object([ak.material("Skirt", "#F4F4F4")])
    ak.bind(sk, ob, arm, hu.JOINTS)
    tris["Skirt"] = sk.triangles()

    # Rigid pieces hang on bones; each one's pivot is where it is placed.
    def rigid(mesh, mat, bone, origin):
        o = mesh.to_object([mat], origin=origin)
        ak.attach(o, arm, bone)
        tris[mesh.name] = mesh.triangles()
        return o

    frame, strings, grip = racket(J)
    rigid(frame, ak.material("Racket", "#303030", roughness=0.4), "hand_R", grip)
    rigid(strings, ak.material("Strings", "#E8E4D8", roughness=0.8), "hand_R", grip)

    hat_pivot = hc + Vector((0, 0.12 * hs, 0))
    for i, f in enumerate(HATS):
        m = ak.Mesh("Hat_%d" % i)
        hu.on_head(f, m, hc, hs)
        rigid(m, ak.material("Hat_%d" % i, HAT_COLOURS[i]), "head", hat_pivot)
    for i, f in enumerate(HAIR):
        m = ak.Mesh("Hair_%d" % i)
        hu.on_head(f, m, hc, hs)
        rigid(m, ak.material("Hair_%d" % i, "#5A3A22", roughness=0.8), "head", hc)
    g = ak.Mesh("Glasses")
    hu.on_head(hu.glasses, g, hc, hs)
    rigid(g, ak.material("Glasses", "#111111", roughness=0.25), "head", hc)
    e = ak.Mesh("Eyes")
    pivot = hu.on_head(hu.eyes, e, hc, hs)
    eyes_ob = rigid(e, ak.material("Eyes", "#1A1A22", roughness=0.2), "head", pivot)
    mo = ak.Mesh("Mouth")
    mpivot = hu.on_head(hu.mouth, mo, hc, hs)
    rigid(mo, ak.material("Mouth", "#8C2F2F"), "head", mpivot)

    character_clips.add(arm, eyes_ob, J)
    total = sum(tris.values())
    print("triangles", tris, "total", total)
    if os.environ.get("ART_PREVIEW"):
        preview_sheets(arm, os.environ["ART_PREVIEW"])
    ak.export(os.path.join(out, "character.glb"))


build(ak.out_dir())
