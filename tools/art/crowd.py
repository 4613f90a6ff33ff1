"""crowd.glb: one low-detail spectator, seated, with three figures to choose from.

Run: blender -b --factory-startup -P tools/art/crowd.py -- OUTDIR

The origin is on the seat, where the spectator sits; the feet rest 0.3 below
and a little in front (the stand's tiers step 0.3 up and 0.6 back). Each figure
(Body_0 average, Body_1 broad, Body_2 slight) is one skinned mesh whose four
materials come in the spectator's slot order: Pants, Shirt, Skin, Shoes.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mathutils import Vector  # noqa: E402

import artkit as ak  # noqa: E402
import humanoid as hu  # noqa: E402
from character_clips import P, aim, mix, mirror, seq  # noqa: E402

FIGURES = [dict(), dict(width=1.3, belly=1.4, limb=1.2), dict(width=0.84, belly=0.85, limb=0.82, head=1.06)]
SLOTS = ["Pants", "Shirt", "Skin", "Shoes"]
CLIPS = {}


def clips(arm, eyes, J):
    rest = {
        "upper_arm_L": J["lower_arm_L"] - J["upper_arm_L"], "upper_arm_R": J["lower_arm_R"] - J["upper_arm_R"],
        "upper_leg_L": J["lower_leg_L"] - J["upper_leg_L"], "upper_leg_R": J["lower_leg_R"] - J["upper_leg_R"],
    }

    def A(name, *frames):
        ak.clip(arm, name, seq(*frames), hu.JOINTS, rest)
        CLIPS[name] = frames[-1][0]

    sit = P(spine=(6, 0, 0), head=(-4, 0, 0),
            upper_arm_L=aim(0.25, -1, 0.45), lower_arm_L=(-55, 0, 0),
            upper_arm_R=aim(-0.25, -1, 0.45), lower_arm_R=(-55, 0, 0))
    A("Sit", (0.0, sit), (1.0, sit))

    # Five idle variants ("Type" 0..4), each a loop of its own length.
    A("Idle 0", (0.0, sit), (1.2, mix(sit, P(loc={"hips": (0, 0.01, 0)}, spine=(3, 0, 0), head=(-7, 0, 0)))),
      (2.4, sit))
    look_l = mix(sit, P(head=(-4, 35, 0), neck=(0, 10, 0)))
    A("Idle 1", (0.0, sit), (0.8, look_l), (1.5, look_l), (2.2, mirror(look_l)), (2.7, mirror(look_l)), (3.0, sit))
    lean = mix(sit, P(spine=(22, 0, 0), chest=(8, 0, 0), head=(-25, 0, 0),
                      upper_arm_L=aim(0.2, -0.8, 0.7), lower_arm_L=(-45, 0, 0),
                      upper_arm_R=aim(-0.2, -0.8, 0.7), lower_arm_R=(-45, 0, 0)))
    A("Idle 2", (0.0, lean), (1.0, mix(lean, P(spine=(25, 0, 0), head=(-28, 0, 0)))), (2.0, lean))
    sway = mix(sit, P(spine=(6, 0, 5), head=(-4, 0, -4)))
    A("Idle 3", (0.0, sway), (1.3, mirror(sway)), (2.6, sway))
    chat = mix(sit, P(spine=(6, 20, 0), chest=(0, 10, 0), head=(-4, 30, 0)))
    nod = mix(chat, P(head=(8, 30, 0)))
    A("Idle 4", (0.0, chat), (0.4, nod), (0.8, chat), (1.2, nod), (1.6, chat), (2.2, chat))

    # Cheers ("CheeringType" 0, 0.5, 1): arms up and bounce, clapping, up on the feet waving.
    up = mix(sit, P(loc={"hips": (0, 0.05, 0)}, spine=(-5, 0, 0), head=(-15, 0, 0),
                    upper_arm_L=aim(0.45, 1, 0.1), lower_arm_L=(-15, 0, 0),
                    upper_arm_R=aim(-0.45, 1, 0.1), lower_arm_R=(-15, 0, 0)))
    down = mix(sit, P(upper_arm_L=aim(0.6, 0.6, 0.3), lower_arm_L=(-40, 0, 0),
                      upper_arm_R=aim(-0.6, 0.6, 0.3), lower_arm_R=(-40, 0, 0), head=(-10, 0, 0)))
    A("Cheer 0", (0.0, sit), (0.2, up), (0.4, down), (0.6, up), (0.8, down), (1.0, up), (1.2, sit))
    open_ = mix(sit, P(spine=(2, 0, 0), head=(-10, 0, 0), upper_arm_L=aim(0.5, -0.3, 0.8), lower_arm_L=(-50, 0, 0),
                       upper_arm_R=aim(-0.5, -0.3, 0.8), lower_arm_R=(-50, 0, 0)))
    shut = mix(open_, P(upper_arm_L=aim(0.1, -0.3, 1), lower_arm_L=(-45, 0, 0),
                        upper_arm_R=aim(-0.1, -0.3, 1), lower_arm_R=(-45, 0, 0)))
    A("Cheer 1", (0.0, sit), *[(0.1 + 0.1 * i, shut if i % 2 == 0 else open_) for i in range(10)], (1.2, sit))
    stand = P(loc={"hips": (0, 0.2, 0.12)}, spine=(-4, 0, 0), head=(-12, 0, 0),
              upper_leg_L=aim(0.03, -1, 0.35), lower_leg_L=(-55, 0, 0),
              upper_leg_R=aim(-0.03, -1, 0.35), lower_leg_R=(-55, 0, 0),
              upper_arm_L=aim(0.3, -1, 0.1), lower_arm_L=(-20, 0, 0))
    wave_a = mix(sit, stand, P(upper_arm_R=aim(-0.6, 1, 0.1), lower_arm_R=(-20, 0, 0)))
    wave_b = mix(sit, stand, P(upper_arm_R=aim(-0.1, 1, 0.1), lower_arm_R=(-30, 0, 0)))
    A("Cheer 2", (0.0, sit), (0.25, wave_a), (0.45, wave_b), (0.65, wave_a), (0.85, wave_b), (1.2, sit))

    # Disbelief ("SadType" 0, 0.5, 1): hands on the head, a hand over the eyes, a slump.
    on_head = mix(sit, P(spine=(-4, 0, 0), head=(-12, 0, 0),
                         upper_arm_L=aim(0.75, 0.65, 0.2), lower_arm_L=(-125, 0, 0),
                         upper_arm_R=aim(-0.75, 0.65, 0.2), lower_arm_R=(-125, 0, 0)))
    A("Sad 0", (0.0, sit), (0.3, on_head), (0.9, mix(on_head, P(spine=(-8, 0, 0), head=(-18, 0, 0)))), (1.2, sit))
    palm = mix(sit, P(spine=(14, 0, 0), head=(22, 0, 0),
                      upper_arm_R=aim(-0.35, -0.2, 0.9), lower_arm_R=(-120, 0, 0)))
    A("Sad 1", (0.0, sit), (0.3, palm), (0.6, mix(palm, P(head=(22, 12, 0)))),
      (0.9, mix(palm, P(head=(22, -12, 0)))), (1.2, sit))
    slump = mix(sit, P(loc={"hips": (0, -0.01, 0)}, spine=(18, 0, 0), chest=(10, 0, 0), head=(25, 0, 0),
                       upper_arm_L=aim(0.55, -0.6, 0.5), lower_arm_L=(-70, 0, 0),
                       upper_arm_R=aim(-0.55, -0.6, 0.5), lower_arm_R=(-70, 0, 0)))
    A("Sad 2", (0.0, sit), (0.35, slump), (0.9, slump), (1.2, sit))

    ak.object_clip(eyes, "Blink", [(0.0, (1, 1, 1)), (2.6, (1, 1, 1)), (2.7, (1, 0.1, 1)), (2.8, (1, 1, 1)),
                                   (3.0, (1, 1, 1))])
    CLIPS["Blink"] = 3.0


def build(out):
    ak.reset()
    J = hu.layout(hip_y=0.09, seated=True, k=1.0, thigh=0.30, shin=0.30, head=1.15)
    arm = hu.make_armature("Spectator", J)
    mats = [ak.material("Pants", "#2B3A67"), ak.material("Shirt", "#D9D9D9"), ak.material("Skin", "#E8B89A"),
            ak.material("Shoes", "#222222")]
    # Seen across the court a spectator is a few dozen pixels tall: three-sided limbs,
    # a coarse head and mitten hands read the same there, and a software
    # rasteriser pays for every triangle of every copy.
    detail = dict(limb=3, torso=5, head=(7, 4), face=False, shoe_box=True, hand_rings=2, hand_seg=4)
    tris = {}
    hc = None
    for i, shape in enumerate(FIGURES):
        m = ak.Mesh("Body_%d" % i, round_caps=False)
        slots = hu.Slots({s: (m, k) for k, s in enumerate(SLOTS)})
        hc, _ = hu.body(slots, J, detail, shape=shape, shorts=False)
        ob = m.to_object(mats)
        ak.bind(m, ob, arm, hu.JOINTS)
        tris[m.name] = m.triangles()
    hs = J["head_scale"] * 1.05
    hat = ak.Mesh("Hat")
    hu.on_head(lambda mm, c: hu.hat_cap(mm, c, seg=6, rings=3, brim=(6, 3), button=False), hat, hc, hs)
    ob = hat.to_object([ak.material("Hat", "#C0392B")], origin=hc + Vector((0, 0.12 * hs, 0)))
    ak.attach(ob, arm, "head")
    tris["Hat"] = hat.triangles()
    e = ak.Mesh("Eyes")
    pivot = hu.on_head(lambda mm, c: hu.eyes(mm, c, seg=6, size=1.1, rings=3), e, hc, J["head_scale"])
    eyes = e.to_object([ak.material("Eyes", "#1A1A22", roughness=0.2)], origin=pivot)
    ak.attach(eyes, arm, "head")
    tris["Eyes"] = e.triangles()
    clips(arm, eyes, J)
    print("triangles", tris)
    if os.environ.get("ART_PREVIEW"):
        import bpy
        for o in bpy.data.objects:
            o.hide_render = o.name in ("Body_1", "Body_2")
        shots = [(n, n, s * 0.4, 30.0) for n, s in CLIPS.items() if n != "Blink"]
        ak.sheet(os.path.join(os.environ["ART_PREVIEW"], "crowd.png"), arm, shots, target=(0, 0.35, 0), dist=2.4,
                 size=(200, 240), cols=7)
        for o in bpy.data.objects:
            o.hide_render = False
    ak.export(os.path.join(out, "crowd.glb"), frame_step=2)


build(ak.out_dir())
