"""The props: four tournament cups, the bonus target, the umpire's chair, a net post.

Run: blender -b --factory-startup -P tools/art/props.py -- OUTDIR
Each file is one still model, origin on the ground at its centre, front toward +z.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mathutils import Matrix, Vector  # noqa: E402

import artkit as ak  # noqa: E402

BUILT = {}


def M(*a, **k):
    """A material to make once the scene is fresh (see ak.material)."""
    return a, k


def save(out, name, pieces):
    """pieces: [(Mesh, [M(...)])]; writes OUTDIR/name."""
    ak.reset()
    for mesh, mats in pieces:
        mesh.to_object([ak.material(*a, **k) for a, k in mats])
    path = os.path.join(out, name)
    ak.export(path)
    BUILT[name] = sum(m.triangles() for m, _ in pieces)


def handle(m, side, y0, y1, reach, thick, seg=10):
    """A loop handle on the bowl's side (side +1 = +x)."""
    pts = []
    for i in range(seg + 1):
        a = math.pi * i / seg
        pts.append(Vector((side * (0.0 + reach * math.sin(a)), y0 + (y1 - y0) * (1 - math.cos(a)) / 2, 0)))
    return pts


def cup(out, index, metal, colour, shape):
    plinth = ak.Mesh("Plinth")
    plinth.box((0, 0.15, 0), (0.9, 0.3, 0.9), "root")
    plinth.box((0, 0.315, 0), (0.78, 0.03, 0.78), "root")
    c = ak.Mesh("Cup")
    y = 0.33
    foot = [(0.0, y), (0.24, y), (0.24, y + 0.04), (0.16, y + 0.07), (0.07, y + 0.10)]
    if shape == "round":        # Sunrise: a round bowl on a short stem
        bowl = [(0.05, y + 0.32), (0.13, y + 0.45), (0.29, y + 0.62), (0.35, y + 0.8), (0.33, y + 0.98),
                (0.35, y + 1.02), (0.32, y + 1.02), (0.3, y + 0.95), (0.31, y + 0.8), (0.25, y + 0.64),
                (0.0, y + 0.55)]
        handles = (y + 0.62, y + 0.95, 0.16)
        seg, smooth = 28, True
    elif shape == "tall":       # Harbour: a tall beaker with straight sides
        bowl = [(0.05, y + 0.30), (0.12, y + 0.40), (0.22, y + 0.45), (0.24, y + 0.6), (0.27, y + 1.05),
                (0.30, y + 1.08), (0.26, y + 1.08), (0.24, y + 1.02), (0.21, y + 0.6), (0.0, y + 0.55)]
        handles = (y + 0.55, y + 0.98, 0.14)
        seg, smooth = 28, True
    elif shape == "facet":      # Emerald: a cut-glass cone, no handles
        bowl = [(0.04, y + 0.28), (0.06, y + 0.36), (0.36, y + 0.95), (0.38, y + 1.0), (0.33, y + 1.0),
                (0.31, y + 0.95), (0.0, y + 0.40)]
        handles = None
        seg, smooth = 8, False
    else:                       # Crown: a round bowl with a crowned lid
        bowl = [(0.05, y + 0.32), (0.14, y + 0.42), (0.32, y + 0.58), (0.36, y + 0.75), (0.31, y + 0.88),
                (0.33, y + 0.9), (0.0, y + 0.9)]
        handles = (y + 0.5, y + 0.85, 0.15)
        seg, smooth = 28, True
    stem = [(0.05, y + 0.12), (0.045, y + 0.2), (0.07, y + 0.24), (0.045, y + 0.28)]
    c.lathe(foot + stem + bowl, "root", seg=seg, smooth=smooth)
    if shape == "crown":
        lid_y = y + 0.9
        c.lathe([(0.0, lid_y), (0.3, lid_y), (0.27, lid_y + 0.06), (0.12, lid_y + 0.12), (0.0, lid_y + 0.13)],
                "root", seg=seg)
        for k in range(8):
            a = 2 * math.pi * k / 8
            p = Vector((0.26 * math.sin(a), lid_y + 0.03, 0.26 * math.cos(a)))
            c.lathe([(0.0, p.y), (0.035, p.y + 0.02), (0.0, p.y + 0.13)], "root", seg=6,
                    m=Matrix.Translation((p.x, 0, p.z)))
        c.ellipsoid((0, lid_y + 0.17, 0), (0.05, 0.05, 0.05), "root", seg=10, rings=6)
    if shape == "facet":
        c.ellipsoid((0, y + 1.02 - 0.45, 0), (0.09, 0.12, 0.09), "root", seg=6, rings=3, smooth=False)
    if handles:
        y0, y1, reach = handles
        bowl_r = 0.31 if shape != "tall" else 0.24
        for side in (1, -1):
            pts = handle(c, side, y0, y1, reach, 0.03)
            pts = [p + Vector((side * bowl_r * 0.92, 0, 0)) for p in pts]
            c.tube(pts, [0.028] * len(pts), "root", sides=8, side=(0, 0, 1))
    mat = M(metal, colour, metallic=1.0 if metal in ("Gold", "Silver") else 0.0,
                      roughness=0.25 if metal in ("Gold", "Silver") else 0.1)
    save(out, "trophy_%d.glb" % index, [(plinth, [M("Plinth", "#2B2F3A", roughness=0.5)]), (c, [mat])])


def target(out):
    """A round target 0.5 across and 0.05 thick, facing +z and -z, centred on its origin."""
    rings = ak.Mesh("Target")
    turn = Matrix.Rotation(math.radians(90), 4, "X")
    edges = [0.0, 0.05, 0.1, 0.15, 0.2, 0.235]
    h = 0.025
    for i in range(len(edges) - 1):
        r0, r1 = edges[i], edges[i + 1]
        mat = 0 if i % 2 == 0 else 1
        if r0 == 0:
            rings.lathe([(0.0, -h), (r1, -h), (r1, h), (0.0, h)], "root", seg=32, mat=mat, m=turn)
        else:
            rings.lathe([(r0, -h), (r1, -h), (r1, h), (r0, h)], "root", seg=32, mat=mat, m=turn, loop=True)
    rings.lathe([(0.233, -h - 0.006), (0.25, -h - 0.006), (0.25, h + 0.006), (0.233, h + 0.006)], "root", seg=32,
                mat=2, m=turn, loop=True)
    for f in range(len(rings.faces)):
        idx, m_, _ = rings.faces[f]
        rings.faces[f] = (idx, m_, False)
    save(out, "bonus_target.glb", [(rings, [M("Target red", "#E23B3B"), M("Target white", "#F4F4F4"),
                                            M("Target rim", "#2B2F3A")])])


def umpire_chair(out):
    """A tall chair; the seat's top is 0.9 up, the ladder behind (-z)."""
    frame = ak.Mesh("Frame", round_caps=False)  # flat feet on the ground
    seat = ak.Mesh("Seat")
    for sx in (1, -1):
        for sz in (1, -1):
            base = Vector((0.26 * sx, 0, 0.26 * sz))
            top = Vector((0.21 * sx, 0.86, 0.21 * sz))
            frame.tube([base, top], [0.025, 0.022], "root", sides=6, side=(0, 0, 1))
    for y in (0.3, 0.5):
        for a, b in (((0.25, -0.25), (-0.25, -0.25)), ((0.25, 0.25), (-0.25, 0.25)),
                     ((0.25, -0.25), (0.25, 0.25)), ((-0.25, -0.25), (-0.25, 0.25))):
            s = 1 - y / 0.86 * (0.05 / 0.26)
            frame.tube([Vector((a[0] * s, y, a[1] * s)), Vector((b[0] * s, y, b[1] * s))], [0.014] * 2, "root",
                       sides=5, side=(0, 1, 0))
    seat.box((0, 0.88, 0), (0.5, 0.04, 0.48), "root")
    seat.box((0, 1.15, -0.23), (0.5, 0.34, 0.04), "root")
    for sx in (1, -1):
        frame.tube([Vector((0.23 * sx, 0.88, -0.22)), Vector((0.23 * sx, 1.05, -0.22)),
                    Vector((0.23 * sx, 1.08, 0.0)), Vector((0.23 * sx, 1.06, 0.2))], [0.016] * 4, "root",
                   sides=5, side=(1, 0, 0))
        frame.tube([Vector((0.23 * sx, 0.88, 0.2)), Vector((0.23 * sx, 1.06, 0.2))], [0.014] * 2, "root", sides=5,
                   side=(0, 0, 1))
    # Foot rest in front, ladder behind.
    seat.box((0, 0.5, 0.3), (0.5, 0.03, 0.14), "root")
    for sx in (1, -1):
        frame.tube([Vector((0.18 * sx, 0, -0.55)), Vector((0.18 * sx, 0.86, -0.24))], [0.02] * 2, "root", sides=5,
                   side=(1, 0, 0))
    for i in range(1, 5):
        t = i / 5
        p = Vector((0, 0.86 * t, -0.55 + 0.31 * t))
        frame.tube([p + Vector((0.18, 0, 0)), p + Vector((-0.18, 0, 0))], [0.013] * 2, "root", sides=5,
                   side=(0, 1, 0))
    save(out, "umpire_chair.glb", [(frame, [M("Chair frame", "#E8E8E8", metallic=0.6, roughness=0.4)]),
                                   (seat, [M("Chair seat", "#2E7D4F")])])


def net_post(out):
    """A net post 0.46 tall (the net's top band is 0.42 up) with a winder on its outer side (+x)."""
    post = ak.Mesh("Post")
    post.lathe([(0.0, 0.0), (0.05, 0.0), (0.05, 0.02), (0.03, 0.03), (0.03, 0.44), (0.036, 0.445),
                (0.036, 0.46), (0.0, 0.465)], "root", seg=12)
    post.box((0.045, 0.3, 0), (0.03, 0.05, 0.03), "root")
    post.tube([Vector((0.06, 0.3, 0)), Vector((0.06, 0.3, 0.05)), Vector((0.06, 0.26, 0.06))], [0.007] * 3, "root",
              sides=5, side=(1, 0, 0))
    save(out, "net_post.glb", [(post, [M("Post", "#3A3A3A", metallic=0.5, roughness=0.4)])])


def build(out):
    cup(out, 0, "Gold", "#F5C542", "round")
    cup(out, 1, "Silver", "#D9DEE6", "tall")
    cup(out, 2, "Emerald", "#2ECC8F", "facet")
    cup(out, 3, "Ruby", "#E0455A", "crown")
    target(out)
    umpire_chair(out)
    net_post(out)
    print("triangles", BUILT)


build(ak.out_dir())
