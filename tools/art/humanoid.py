"""The people of the game: one skeleton layout and the body pieces built on it.

The player and opponent, the umpire and the spectators share the joint names,
so a clip written for one reads on the others. Positions are in metres in model
axes (x = the model's left, y up, z forward); the rest pose stands (or sits)
facing +z with the arms hanging a little away from the body.
"""
import math

from mathutils import Matrix, Vector

import artkit as ak

JOINTS = [
    "root", "hips", "spine", "chest", "neck", "head",
    "shoulder_L", "upper_arm_L", "lower_arm_L", "hand_L",
    "shoulder_R", "upper_arm_R", "lower_arm_R", "hand_R",
    "upper_leg_L", "lower_leg_L", "foot_L",
    "upper_leg_R", "lower_leg_R", "foot_R",
]

PARENT = {
    "root": None, "hips": "root", "spine": "hips", "chest": "spine", "neck": "chest", "head": "neck",
    "shoulder_L": "chest", "upper_arm_L": "shoulder_L", "lower_arm_L": "upper_arm_L", "hand_L": "lower_arm_L",
    "shoulder_R": "chest", "upper_arm_R": "shoulder_R", "lower_arm_R": "upper_arm_R", "hand_R": "lower_arm_R",
    "upper_leg_L": "hips", "lower_leg_L": "upper_leg_L", "foot_L": "lower_leg_L",
    "upper_leg_R": "hips", "lower_leg_R": "upper_leg_R", "foot_R": "lower_leg_R",
}


def layout(hip_y=0.72, seated=False, k=1.0, thigh=0.31, shin=0.33, head=1.25):
    """Joint positions. k scales the torso and arms; `head` the head (1 = HEAD_R)."""
    J = {"root": Vector((0, 0, 0)), "hips": Vector((0, hip_y, 0))}
    up = lambda d: Vector((0, hip_y + d * k, 0))
    J["spine"] = up(0.13)
    J["chest"] = up(0.28)
    J["neck"] = up(0.47)
    J["head"] = up(0.56)
    J["head_centre"] = Vector((0, hip_y + 0.56 * k + 0.75 * HEAD_R[1] * head, 0))
    J["head_scale"] = head
    for s, sx in (("L", 1), ("R", -1)):
        J["shoulder_" + s] = Vector((0.05 * sx * k, hip_y + 0.43 * k, 0))
        J["upper_arm_" + s] = Vector((0.165 * sx * k, hip_y + 0.435 * k, 0))
        J["lower_arm_" + s] = Vector((0.225 * sx * k, hip_y + 0.205 * k, -0.01))
        J["hand_" + s] = Vector((0.275 * sx * k, hip_y - 0.015 * k, 0.0))
        hx = 0.085 * sx * k
        J["upper_leg_" + s] = Vector((hx, hip_y - 0.01, 0))
        if seated:
            J["lower_leg_" + s] = Vector((hx + 0.01 * sx, hip_y - 0.01, thigh))
            J["foot_" + s] = Vector((hx + 0.015 * sx, hip_y - 0.01 - shin, thigh + 0.02))
        else:
            J["lower_leg_" + s] = Vector((hx + 0.01 * sx, hip_y - 0.01 - thigh, 0.01))
            J["foot_" + s] = Vector((hx + 0.015 * sx, hip_y - 0.01 - thigh - shin, -0.01))
    return J


def make_armature(name, J):
    return ak.armature(name, [(n, PARENT[n], J[n]) for n in JOINTS])


def lerp(a, b, t):
    return a + (b - a) * t


def blend(a, b, t):
    return {a: 1 - t, b: t} if a != b else {a: 1.0}


HEAD_R = (0.175, 0.185, 0.17)


# ---------------------------------------------------------------- body pieces

class Slots:
    """Where each garment goes: slot name -> (Mesh, material index)."""

    def __init__(self, mapping):
        self.map = mapping

    def __getitem__(self, k):
        return self.map[k]


def body(slots, J, detail, shape=None, sleeves=True, shorts=True):
    """Skin, shirt, pants and shoes over the skeleton J.

    detail: dict(limb=sides, torso=sides, head=(seg, rings), face=bool)
    shape: dict(width, belly, limb, head) factors for the spectators' figures."""
    sh = dict(width=1.0, belly=1.0, limb=1.0, head=1.0)
    sh.update(shape or {})
    ls, ts = detail["limb"], detail["torso"]
    hy = J["hips"].y
    k = (J["neck"].y - hy) / 0.47
    W, B, Lf = sh["width"], sh["belly"], sh["limb"]

    # Shirt: the torso, closed at the waist and round the neck.
    skin_m, skin_i = slots["Skin"]
    shirt_m, shirt_i = slots["Shirt"]
    pants_m, pants_i = slots["Pants"]
    shoes_m, shoes_i = slots["Shoes"]
    ys = [-0.03, 0.10, 0.25, 0.37, 0.44, 0.485]
    rad = [(0.150 * W * B, 0.100 * B), (0.154 * W * B, 0.108 * B), (0.166 * W, 0.110), (0.170 * W, 0.106),
           (0.150 * W, 0.092), (0.080, 0.062)]
    ws = ["hips", blend("hips", "spine", 0.6), blend("spine", "chest", 0.5), "chest", "chest",
          blend("chest", "neck", 0.3)]
    shirt_m.tube([(0, hy + y * k, 0.0) for y in ys], [(a * k, b * k) for a, b in rad], ws, sides=ts,
                 side=(1, 0, 0), mat=shirt_i, round_caps=False)

    # Neck and head.
    hc = J["head_centre"]
    skin_m.tube([J["neck"] - Vector((0, 0.04, 0)), J["head"], J["head"] + Vector((0, 0.06, 0))],
                [0.046 * W ** 0.5, 0.046, 0.044], [blend("chest", "neck", 0.5), "neck", "head"],
                sides=ls, side=(0, 0, 1), mat=skin_i, round_caps=False)
    hs = J["head_scale"] * sh["head"]
    hr = tuple(r * hs for r in HEAD_R)
    start = len(skin_m.verts)
    skin_m.ellipsoid(hc, HEAD_R, "head", seg=detail["head"][0], rings=detail["head"][1], mat=skin_i)
    if detail.get("face"):
        for sx in (1, -1):
            skin_m.ellipsoid(hc + Vector((0.170 * sx, -0.01, -0.01)), (0.022, 0.040, 0.030), "head",
                             seg=8, rings=5, mat=skin_i)
        skin_m.ellipsoid(hc + Vector((0, -0.03, 0.163)), (0.021, 0.022, 0.02), "head", seg=8, rings=5, mat=skin_i)
    skin_m.scale_since(start, hc, hs)

    for s, sx in (("L", 1), ("R", -1)):
        sa, el, wr = J["upper_arm_" + s], J["lower_arm_" + s], J["hand_" + s]
        ua, la, hd = "upper_arm_" + s, "lower_arm_" + s, "hand_" + s
        root = sa + Vector((-0.03 * sx, 0.0, 0))
        # Sleeve over the top of the arm.
        if detail.get("long_sleeves"):
            shirt_m.tube([root, lerp(sa, el, 0.85), el, lerp(el, wr, 0.15), wr + (wr - el).normalized() * 0.01],
                         [0.062 * Lf, 0.056 * Lf, 0.054 * Lf, 0.052 * Lf, 0.046 * Lf],
                         [blend("chest", ua, 0.6), ua, blend(ua, la, 0.5), la, blend(la, hd, 0.3)],
                         sides=ls, side=(0, 0, 1), mat=shirt_i)
            a0 = None
        elif sleeves:
            shirt_m.tube([root, lerp(sa, el, 0.45)], [0.068 * Lf * W ** 0.5, 0.062 * Lf],
                         [blend("chest", ua, 0.6), ua], sides=ls, side=(0, 0, 1), mat=shirt_i)
            a0 = lerp(sa, el, 0.3)
        else:
            a0 = root
        if a0 is not None:
            skin_m.tube([a0, lerp(sa, el, 0.85), el, lerp(el, wr, 0.15), wr + (wr - el).normalized() * 0.01],
                        [0.050 * Lf, 0.046 * Lf, 0.044 * Lf, 0.042 * Lf, 0.036 * Lf],
                        [ua, ua, blend(ua, la, 0.5), la, blend(la, hd, 0.3)], sides=ls, side=(0, 0, 1),
                        mat=skin_i)
        d = (wr - el).normalized()
        hand_c = wr + d * 0.055
        rot = Vector((0, -1, 0)).rotation_difference(d).to_matrix().to_4x4()
        m = Matrix.Translation(hand_c) @ rot @ Matrix.Translation(-hand_c)
        skin_m.ellipsoid(hand_c, (0.044, 0.058, 0.048), hd, seg=detail.get("hand_seg", max(6, ls)),
                         rings=detail.get("hand_rings", 5),
                         mat=skin_i, m=m)

        # Legs: shorts to above the knee, bare shin, shoes.
        hp, kn, an = J["upper_leg_" + s], J["lower_leg_" + s], J["foot_" + s]
        ul, ll, ft = "upper_leg_" + s, "lower_leg_" + s, "foot_" + s
        leg_side = (1, 0, 0)
        if shorts:
            pants_m.tube([hp + Vector((0, 0.04, 0)), lerp(hp, kn, 0.62)], [0.100 * Lf * W ** 0.5, 0.092 * Lf],
                         [blend("hips", ul, 0.5), ul], sides=ls, side=leg_side, mat=pants_i)
            l0 = lerp(hp, kn, 0.5)
        else:
            l0 = None
        if l0 is not None:
            skin_m.tube([l0, lerp(hp, kn, 0.9), kn, lerp(kn, an, 0.15), lerp(an, kn, -0.05)],
                        [0.078 * Lf, 0.071 * Lf, 0.067 * Lf, 0.063 * Lf, 0.047 * Lf],
                        [ul, ul, blend(ul, ll, 0.5), ll, blend(ll, ft, 0.2)], sides=ls, side=leg_side,
                        mat=skin_i)
        else:
            pants_m.tube([hp + Vector((0, 0.04, 0)), lerp(hp, kn, 0.9), kn, lerp(kn, an, 0.15),
                          lerp(an, kn, -0.04)],
                         [0.080 * Lf, 0.066 * Lf, 0.060 * Lf, 0.058 * Lf, 0.046 * Lf],
                         [blend("hips", ul, 0.5), ul, blend(ul, ll, 0.5), ll, blend(ll, ft, 0.2)],
                         sides=ls, side=leg_side, mat=pants_i)
        shoe_c = an + Vector((0.003 * sx, -0.03, 0.05))
        if detail.get("shoe_box"):
            shoes_m.box(shoe_c, (0.10, 0.085, 0.21), ft, mat=shoes_i)
        else:
            shoes_m.ellipsoid(shoe_c, (0.064, 0.058, 0.13), ft, seg=max(8, ls), rings=6, mat=shoes_i,
                              flat_below=an.y - 0.07)  # the sole: on the ground for the standing figure

    # Pelvis of the shorts / trousers.
    pants_m.tube([(0, hy + 0.08 * k, 0), (0, hy - 0.02, 0), (0, hy - 0.085, 0)],
                 [(0.146 * W * B, 0.098 * B), (0.156 * W * B, 0.106 * B), (0.150 * W, 0.10)],
                 "hips", sides=ts, side=(1, 0, 0), mat=pants_i, round_caps=False)
    return hc, hr


# ---------------------------------------------------------------- head wear

def hair_line(front, side, back):
    """Polar angle of the edge of a dome by direction (phi 0 = forward)."""
    return lambda ph: side + (front - side) * max(0.0, math.cos(ph)) + (back - side) * max(0.0, -math.cos(ph))


def on_head(fn, m, hc, s, **kw):
    """Builds a piece of head wear for the unit head and scales it to a head of size s."""
    start = len(m.verts)
    r = fn(m, hc, **kw)
    m.scale_since(start, hc, s)
    return hc + (r - hc) * s if r is not None else None


def hair_short(m, hc, mat=0, seg=18):
    m.dome(hc + Vector((0, 0.004, -0.006)), (0.186, 0.198, 0.184), "head", hair_line(0.92, 1.38, 1.9),
           seg=seg, rings=6, mat=mat, tuck=0.95, closed=False)


def hair_long(m, hc, mat=0, seg=18):
    m.dome(hc + Vector((0, 0.004, -0.006)), (0.188, 0.2, 0.186), "head", hair_line(0.95, 1.5, 1.95),
           seg=seg, rings=6, mat=mat, tuck=0.95, closed=False)
    m.tube([hc + Vector((0, 0.08, -0.10)), hc + Vector((0, -0.05, -0.16)), hc + Vector((0, -0.2, -0.15)),
            hc + Vector((0, -0.33, -0.13))],
           [(0.165, 0.075), (0.185, 0.068), (0.18, 0.055), (0.15, 0.035)], "head", sides=14, side=(1, 0, 0),
           mat=mat)
    for sx in (1, -1):
        m.tube([hc + Vector((0.15 * sx, 0.06, 0.03)), hc + Vector((0.17 * sx, -0.08, 0.02)),
                hc + Vector((0.16 * sx, -0.2, 0.0))],
               [(0.03, 0.045), (0.035, 0.05), (0.02, 0.03)], "head", sides=6, side=(1, 0, 0), mat=mat)


def hair_ponytail(m, hc, mat=0, seg=18):
    m.dome(hc + Vector((0, 0.004, -0.006)), (0.186, 0.198, 0.184), "head", hair_line(0.95, 1.4, 1.8),
           seg=seg, rings=6, mat=mat, tuck=0.95, closed=False)
    base = hc + Vector((0, 0.07, -0.185))
    m.ellipsoid(base, (0.045, 0.045, 0.035), "head", seg=8, rings=5, mat=mat)
    m.tube([base + Vector((0, 0, -0.02)), base + Vector((0, -0.03, -0.09)), base + Vector((0, -0.14, -0.12)),
            base + Vector((0, -0.27, -0.09))],
           [0.045, 0.055, 0.042, 0.012], "head", sides=8, side=(1, 0, 0), mat=mat)


def hat_cap(m, hc, mat=0, seg=18, rings=5, brim=(14, 4), button=True):
    """A peaked cap; the spectators' far-off copy takes fewer rings, a coarser brim and no button."""
    m.dome(hc + Vector((0, 0.02, 0)), (0.195, 0.19, 0.19), "head", lambda ph: 1.28, seg=seg, rings=rings,
           mat=mat, closed=True)
    tilt = Matrix.Rotation(math.radians(12), 4, "X")
    c = hc + Vector((0, 0.075, 0.165))
    m.ellipsoid(c, (0.135, 0.011, 0.105), "head", seg=brim[0], rings=brim[1], mat=mat,
                m=Matrix.Translation(c) @ tilt @ Matrix.Translation(-c))
    if button:
        m.ellipsoid(hc + Vector((0, 0.205, 0)), (0.018, 0.012, 0.018), "head", seg=6, rings=3, mat=mat)


def hat_beanie(m, hc, mat=0, seg=18):
    m.dome(hc + Vector((0, 0.015, -0.005)), (0.197, 0.215, 0.192), "head", hair_line(1.3, 1.4, 1.6),
           seg=seg, rings=6, mat=mat, closed=True)
    ring = []
    for j in range(seg):
        a = 2 * math.pi * j / seg
        back = max(0.0, -math.cos(a))
        ring.append(hc + Vector((0.198 * math.sin(a), 0.05 - 0.055 * back, 0.193 * math.cos(a) - 0.005)))
    m.tube(ring, [0.024] * seg, "head", sides=6, closed=True, side=(0, 1, 0), mat=mat)
    m.ellipsoid(hc + Vector((0, 0.245, -0.01)), (0.052, 0.05, 0.052), "head", seg=10, rings=6, mat=mat)


def hat_visor(m, hc, mat=0, seg=18):
    y0, y1 = 0.06, 0.105
    sc = Matrix.Diagonal((1, 1, 0.97, 1))
    m.lathe([(0.172, hc.y + y0), (0.175, hc.y + y1), (0.160, hc.y + y1), (0.160, hc.y + y0)], "head", seg=seg,
            mat=mat, loop=True, m=Matrix.Translation((0, 0, hc.z)) @ sc)
    tilt = Matrix.Rotation(math.radians(16), 4, "X")
    c = hc + Vector((0, 0.075, 0.16))
    m.ellipsoid(c, (0.145, 0.01, 0.12), "head", seg=14, rings=4, mat=mat,
                m=Matrix.Translation(c) @ tilt @ Matrix.Translation(-c))


def glasses(m, hc, mat=0):
    for sx in (1, -1):
        c = hc + Vector((0.064 * sx, 0.02, 0.178))
        m.ellipsoid(c, (0.040, 0.031, 0.007), "head", seg=12, rings=4, mat=mat)
        loop = [c + Vector((0.043 * math.cos(2 * math.pi * j / 12), 0.034 * math.sin(2 * math.pi * j / 12), 0))
                for j in range(12)]
        m.tube(loop, [0.0055] * 12, "head", sides=5, closed=True, side=(0, 0, 1), mat=mat)
        m.tube([c + Vector((0.043 * sx, 0.01, -0.004)), hc + Vector((0.168 * sx, 0.025, 0.09)),
                hc + Vector((0.181 * sx, 0.02, -0.01))], [0.005] * 3, "head", sides=4, side=(0, 1, 0), mat=mat)
    m.tube([hc + Vector((0.024, 0.028, 0.183)), hc + Vector((0, 0.034, 0.186)), hc + Vector((-0.024, 0.028, 0.183))],
           [0.005] * 3, "head", sides=4, side=(0, 0, 1), mat=mat)


def eyes(m, hc, mat=0, seg=10, size=1.0, rings=None):
    """Both eyes; returns their middle, the pivot a blink squashes them about."""
    c = hc + Vector((0, 0.02, 0.150))
    for sx in (1, -1):
        m.ellipsoid(c + Vector((0.062 * sx, 0, 0)), (0.024 * size, 0.034 * size, 0.017), "head",
                    seg=seg, rings=rings or max(4, seg // 2), mat=mat)
    return c


def mouth(m, hc, mat=0):
    pts = []
    for i in range(7):
        x = -0.042 + 0.084 * i / 6
        y = -0.072 + 0.02 * (x / 0.042) ** 2
        rx, ry, rz = HEAD_R
        z = rz * math.sqrt(max(0.0, 1 - (x / rx) ** 2 - (y / ry) ** 2)) - 0.001
        pts.append(hc + Vector((x, y, z)))
    m.tube(pts, [(0.009, 0.006)] * 7, "head", sides=6, side=(0, 1, 0), mat=mat)
    return hc + Vector((0, -0.065, 0.16))
