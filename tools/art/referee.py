"""referee.glb: the umpire, seated at the height of umpire_chair.glb's seat (0.9).

Run: blender -b --factory-startup -P tools/art/referee.py -- OUTDIR

The origin is on the ground under the seat, so the umpire and the chair share a
place; the umpire faces +z. The game turns the whole umpire toward the ball;
"Head turn" adds the head following a rally on top of that.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mathutils import Vector  # noqa: E402

import artkit as ak  # noqa: E402
import humanoid as hu  # noqa: E402
from character_clips import P, aim, mix, seq  # noqa: E402

CLIPS = {}


def build(out):
    ak.reset()
    J = hu.layout(hip_y=0.99, seated=True, thigh=0.31, shin=0.395)  # soles on the chair's foot rest
    arm = hu.make_armature("Referee", J)
    mats = {"Skin": ak.material("Skin", "#E8B89A"), "Shirt": ak.material("Shirt", "#1B2A49"),
            "Pants": ak.material("Pants", "#D9D2C0"), "Shoes": ak.material("Shoes", "#222222")}
    meshes = {k: ak.Mesh(k) for k in mats}
    slots = hu.Slots({k: (meshes[k], 0) for k in mats})
    hc, _ = hu.body(slots, J, dict(limb=7, torso=10, head=(14, 9), face=True, long_sleeves=True), shorts=False)
    tris = {}
    for k, mesh in meshes.items():
        ob = mesh.to_object([mats[k]])
        ak.bind(mesh, ob, arm, hu.JOINTS)
        tris[k] = mesh.triangles()
    hs = J["head_scale"]

    def rigid(mesh, mat, origin):
        o = mesh.to_object([mat], origin=origin)
        ak.attach(o, arm, "head")
        tris[mesh.name] = mesh.triangles()
        return o

    hat = ak.Mesh("Hat")
    hu.on_head(lambda m, c: hu.hat_cap(m, c, seg=14), hat, hc, hs)
    rigid(hat, ak.material("Hat", "#F4F4F4"), hc + Vector((0, 0.12 * hs, 0)))
    hair = ak.Mesh("Hair")
    hu.on_head(lambda m, c: hu.hair_short(m, c, seg=14), hair, hc, hs)
    rigid(hair, ak.material("Hair", "#8A8A8A", roughness=0.8), hc)
    e = ak.Mesh("Eyes")
    eyes = rigid(e, ak.material("Eyes", "#1A1A22", roughness=0.2), hu.on_head(hu.eyes, e, hc, hs))
    mo = ak.Mesh("Mouth")
    rigid(mo, ak.material("Mouth", "#8C2F2F"), hu.on_head(hu.mouth, mo, hc, hs))

    rest = {"upper_arm_L": J["lower_arm_L"] - J["upper_arm_L"], "upper_arm_R": J["lower_arm_R"] - J["upper_arm_R"]}

    def A(name, *frames):
        ak.clip(arm, name, seq(*frames), hu.JOINTS, rest)
        CLIPS[name] = frames[-1][0]

    # Upright, hands resting on the thighs.
    sit = P(spine=(-2, 0, 0), head=(4, 0, 0),
            upper_arm_L=aim(0.25, -1, 0.5), lower_arm_L=(-60, 0, 0),
            upper_arm_R=aim(-0.25, -1, 0.5), lower_arm_R=(-60, 0, 0))
    A("Idle", (0.0, sit), (1.25, mix(sit, P(spine=(0, 0, 0), chest=(-2, 0, 0), head=(2, 3, 0)))), (2.5, sit))
    left = mix(sit, P(neck=(0, 15, 0), head=(4, 40, 0), chest=(-2, 6, 0)))
    right = mix(sit, P(neck=(0, -15, 0), head=(4, -40, 0), chest=(-2, -6, 0)))
    A("Head turn", (0.0, sit), (0.5, left), (1.5, left), (2.0, sit), (2.5, right), (3.5, right), (4.0, sit))
    ak.object_clip(eyes, "Blink", [(0.0, (1, 1, 1)), (2.7, (1, 1, 1)), (2.8, (1, 0.1, 1)), (2.9, (1, 1, 1)),
                                   (3.0, (1, 1, 1))])
    CLIPS["Blink"] = 3.0
    print("triangles", tris, "total", sum(tris.values()))
    if os.environ.get("ART_PREVIEW"):
        shots = [("Idle", "Idle", 0.0, 30.0), ("left", "Head turn", 1.0, 30.0), ("right", "Head turn", 3.0, 30.0)]
        ak.sheet(os.path.join(os.environ["ART_PREVIEW"], "referee.png"), arm, shots, target=(0, 1.2, 0), dist=2.8,
                 size=(240, 320), cols=3)
    ak.export(os.path.join(out, "referee.glb"))


build(ak.out_dir())
