"""The tennis character's clips.

Angles are degrees in model axes (x = the model's left, y up, z forward):
+x tips a bone's top forward (spine leans in, head nods, knee bends, toes
point down), -x lifts a hanging forearm; +y turns toward the model's left;
+z tips a bone's top toward the model's right. Arms and thighs are given as
("aim", direction in the parent's axes, twist).

Timing the game relies on: "Hit right" and "Hit left" meet the ball 0.1 s in
(the ball leaves as the swing starts), "Serve" and "Power serve" 0.28 s in (the
serve launches the ball 0.28 s after its trigger).
"""
import math

from mathutils import Vector

import artkit as ak
import humanoid as hu

PREVIEWS = [("rest", 0, 25.0), ("back", 0, 200.0)]

CLIPS = {}  # name -> seconds, filled by add()


def aim(x, y, z, twist=0.0):
    return ("aim", (x, y, z), twist)


def R(x, y, z, twist=0.0):
    """Where the racket points, in the model's axes."""
    return ("world", (x, y, z), twist)


def mix(*poses):
    """Later poses override earlier ones bone by bone."""
    rot, loc = {}, {}
    for p in poses:
        rot.update(p[0])
        loc.update(p[1])
    return rot, loc


def P(loc=None, **rot):
    return rot, (loc or {})


def mirror(pose):
    """The same pose for the other side: swap _L and _R, mirror across x."""
    rot, loc = pose
    out_r, out_l = {}, {}
    racket = {}
    for b, v in rot.items():
        nb = b[:-1] + ("R" if b.endswith("L") else "L") if b[-2:] in ("_L", "_R") else b
        if v and v[0] == "world":
            # The racket stays in its hand, only its direction is mirrored.
            racket[b] = ("world", (-v[1][0], v[1][1], v[1][2]), -(v[2] if len(v) > 2 else 0))
        elif v and v[0] == "aim":
            d = v[1]
            out_r[nb] = (v[0], (-d[0], d[1], d[2]), -(v[2] if len(v) > 2 else 0))
        else:
            out_r[nb] = (v[0], -v[1], -v[2])
    for b, d in loc.items():
        out_l[b] = (-d[0], d[1], d[2])
    out_r.update(racket)
    return out_r, out_l


# Knees a little bent, leaning in, racket up in front: the ready stance.
LEGS_READY = P(loc={"hips": (0, -0.025, 0)},
               upper_leg_L=aim(0.06, -1, 0.32), lower_leg_L=(32, 0, 0), foot_L=(-14, 0, 0),
               upper_leg_R=aim(-0.06, -1, 0.32), lower_leg_R=(32, 0, 0), foot_R=(-14, 0, 0))
READY = mix(LEGS_READY, P(
    spine=(9, 0, 0), chest=(4, 0, 0), neck=(-5, 0, 0), head=(-6, 0, 0),
    upper_arm_R=aim(-0.45, -0.8, 0.45), lower_arm_R=(-62, 0, 0), hand_R=R(0.3, 0.65, 0.7),
    upper_arm_L=aim(0.35, -0.7, 0.6), lower_arm_L=(-85, 0, 0), hand_L=(0, -10, 0)))


def seq(*frames):
    """[(seconds, pose)] -> key list for ak.clip."""
    return [(t, p[0], p[1]) for t, p in frames]


def add_clip(arm, name, frames, rest):
    ak.clip(arm, name, seq(*frames), hu.JOINTS, rest)
    CLIPS[name] = frames[-1][0]


def add(arm, eyes, J):
    rest = {
        "upper_arm_L": J["lower_arm_L"] - J["upper_arm_L"], "lower_arm_L": J["hand_L"] - J["lower_arm_L"],
        "upper_arm_R": J["lower_arm_R"] - J["upper_arm_R"], "lower_arm_R": J["hand_R"] - J["lower_arm_R"],
        "upper_leg_L": J["lower_leg_L"] - J["upper_leg_L"], "lower_leg_L": J["foot_L"] - J["lower_leg_L"],
        "upper_leg_R": J["lower_leg_R"] - J["upper_leg_R"], "lower_leg_R": J["foot_R"] - J["lower_leg_R"],
        "hand_R": Vector((0, 0, 1)),  # the racket points forward from the grip at rest
    }
    A = lambda name, *frames: add_clip(arm, name, list(frames), rest)  # noqa: E731

    # -- standing about
    breathe = mix(READY, P(loc={"hips": (0, -0.035, 0)}, spine=(11, 0, 1.5), chest=(2, 0, 0), head=(-4, 4, 0)))
    A("Idle", (0.0, READY), (1.0, breathe), (2.0, READY))

    # -- running forward: a stride each half second
    def stride(k):
        s = 1 if k == 0 else -1  # 0: left foot forward
        lf, lb = ("L", "R") if s == 1 else ("R", "L")
        return P(loc={"hips": (0, -0.04, 0.0)},
                 spine=(16, 8 * s, 0), chest=(2, 6 * s, 0), neck=(-8, -6 * s, 0), head=(-8, -6 * s, 0),
                 **{"upper_leg_" + lf: aim(0.02 if lf == "L" else -0.02, -1, 0.75),
                    "lower_leg_" + lf: (20, 0, 0), "foot_" + lf: (-5, 0, 0),
                    "upper_leg_" + lb: aim(0.02 if lb == "L" else -0.02, -1, -0.5),
                    "lower_leg_" + lb: (55, 0, 0), "foot_" + lb: (25, 0, 0),
                    "upper_arm_L": aim(0.35, -0.85, -0.5 * s), "lower_arm_L": (-80, 0, 0),
                    "upper_arm_R": aim(-0.4, -0.85, 0.45 + 0.25 * s), "lower_arm_R": (-70, 0, 0),
                    "hand_R": R(0.2, 0.7, 0.6)})

    def passing(k):
        up = "R" if k == 0 else "L"
        down = "L" if k == 0 else "R"
        return P(loc={"hips": (0, -0.005, 0.0)},
                 spine=(16, 0, 0), chest=(2, 0, 0), neck=(-8, 0, 0), head=(-8, 0, 0),
                 **{"upper_leg_" + up: aim(0.02 if up == "L" else -0.02, -1, 0.45),
                    "lower_leg_" + up: (95, 0, 0), "foot_" + up: (20, 0, 0),
                    "upper_leg_" + down: aim(0.02 if down == "L" else -0.02, -1, -0.05),
                    "lower_leg_" + down: (12, 0, 0), "foot_" + down: (0, 0, 0),
                    "upper_arm_L": aim(0.35, -0.9, 0), "lower_arm_L": (-80, 0, 0),
                    "upper_arm_R": aim(-0.4, -0.85, 0.45), "lower_arm_R": (-70, 0, 0), "hand_R": R(0.2, 0.7, 0.6)})

    A("Run", (0.0, stride(0)), (0.125, passing(0)), (0.25, stride(1)), (0.375, passing(1)), (0.5, stride(0)))

    # -- shuffling sideways, still facing the net (toward the model's left or right)
    def shuffle(side):
        s = 1 if side == "left" else -1
        apart = mix(READY, P(loc={"hips": (0.03 * s, -0.06, 0)},
                             spine=(12, 0, -7 * s), head=(-8, 0, 6 * s),
                             upper_leg_L=aim(0.45, -1, 0.25), lower_leg_L=(35, 0, 0), foot_L=(-10, 0, -10),
                             upper_leg_R=aim(-0.45, -1, 0.25), lower_leg_R=(35, 0, 0), foot_R=(-10, 0, 10)))
        together = mix(READY, P(loc={"hips": (-0.03 * s, -0.01, 0)},
                                spine=(10, 0, -4 * s), head=(-6, 0, 4 * s),
                                upper_leg_L=aim(0.02, -1, 0.2), lower_leg_L=(22, 0, 0), foot_L=(-8, 0, 0),
                                upper_leg_R=aim(-0.02, -1, 0.2), lower_leg_R=(22, 0, 0), foot_R=(-8, 0, 0)))
        return apart, together

    for side in ("left", "right"):
        ap, tg = shuffle(side)
        A("Run " + side, (0.0, ap), (0.125, tg), (0.25, ap), (0.375, tg), (0.5, ap))

    # -- forehand: racket back on the right, through the ball at 0.1 s, over the left shoulder
    fore_back = mix(READY, P(loc={"hips": (0, -0.05, 0)},
                             spine=(10, -30, 0), chest=(4, -25, 0), head=(-6, 35, 0), neck=(-4, 15, 0),
                             upper_arm_R=aim(-0.9, -0.35, -0.35), lower_arm_R=(-25, 0, 0), hand_R=R(-0.5, 0.55, -0.65),
                             upper_arm_L=aim(0.2, -0.4, 0.9), lower_arm_L=(-30, 0, 0)))
    fore_hit = mix(READY, P(loc={"hips": (0, -0.05, 0.02)},
                            spine=(12, 5, 0), chest=(6, 10, 0), head=(-8, -10, 0), neck=(-4, -5, 0),
                            upper_arm_R=aim(-0.8, -0.45, 0.55), lower_arm_R=(-20, 0, 0), hand_R=R(-0.95, 0.1, 0.3),
                            upper_arm_L=aim(0.8, -0.5, 0.2), lower_arm_L=(-40, 0, 0)))
    fore_thru = mix(READY, P(loc={"hips": (0, -0.03, 0.03)},
                             spine=(8, 30, 0), chest=(4, 25, 0), head=(-6, -35, 0), neck=(-4, -15, 0),
                             upper_arm_R=aim(0.5, 0.4, 0.9), lower_arm_R=(-60, 0, 0), hand_R=R(0.75, 0.55, -0.3),
                             upper_arm_L=aim(0.7, -0.6, -0.3), lower_arm_L=(-50, 0, 0)))
    A("Hit right", (0.0, fore_back), (0.1, fore_hit), (0.25, fore_thru), (0.6, READY))

    # -- backhand: racket across to the left, out to the right through the ball
    back_back = mix(READY, P(loc={"hips": (0, -0.05, 0)},
                             spine=(10, 35, 0), chest=(4, 25, 0), head=(-6, -40, 0), neck=(-4, -15, 0),
                             upper_arm_R=aim(0.55, -0.6, 0.35), lower_arm_R=(-45, 0, 0), hand_R=R(0.8, 0.3, -0.5),
                             upper_arm_L=aim(0.4, -0.7, 0.5), lower_arm_L=(-80, 0, 0)))
    back_hit = mix(READY, P(loc={"hips": (0, -0.05, 0.02)},
                            spine=(12, 0, 0), chest=(6, -5, 0), head=(-8, 5, 0),
                            upper_arm_R=aim(0.45, -0.45, 0.75), lower_arm_R=(-10, 0, 0), hand_R=R(0.9, 0.1, 0.4),
                            upper_arm_L=aim(0.6, -0.75, -0.2), lower_arm_L=(-30, 0, 0)))
    back_thru = mix(READY, P(loc={"hips": (0, -0.03, 0.02)},
                             spine=(8, -25, 0), chest=(4, -20, 0), head=(-6, 25, 0),
                             upper_arm_R=aim(-0.85, 0.4, 0.35), lower_arm_R=(-20, 0, 0), hand_R=R(-0.6, 0.75, 0.2),
                             upper_arm_L=aim(0.75, -0.6, -0.3), lower_arm_L=(-30, 0, 0)))
    A("Hit left", (0.0, back_back), (0.1, back_hit), (0.25, back_thru), (0.6, READY))

    # -- serve: toss with the left hand, racket behind the head, up through the ball at 0.28 s
    def serve(jump, length):
        toss = mix(READY, P(loc={"hips": (0, -0.07, -0.02)},
                            spine=(-4, -25, -4), chest=(-6, -15, 0), head=(-12, 25, 0),
                            upper_arm_L=aim(0.15, 1, 0.25), lower_arm_L=(-5, 0, 0),
                            upper_arm_R=aim(-0.9, 0.2, -0.4), lower_arm_R=(-110, 0, 0), hand_R=R(-0.2, -0.6, -0.75),
                            upper_leg_L=aim(0.06, -1, 0.35), lower_leg_L=(45, 0, 0), foot_L=(-20, 0, 0),
                            upper_leg_R=aim(-0.06, -1, 0.35), lower_leg_R=(45, 0, 0), foot_R=(-20, 0, 0)))
        hit = mix(READY, P(loc={"hips": (0, 0.02 + jump, 0.04)},
                           spine=(2, 0, -4), chest=(0, 5, 0), head=(-15, -5, 0),
                           upper_arm_R=aim(-0.25, 1, 0.2), lower_arm_R=(-10, 0, 0), hand_R=R(-0.1, 1, 0.15),
                           upper_arm_L=aim(0.5, -0.3, 0.5), lower_arm_L=(-60, 0, 0),
                           upper_leg_L=aim(0.05, -1, 0.05 + jump), lower_leg_L=(8 + 60 * jump, 0, 0),
                           foot_L=(30, 0, 0),
                           upper_leg_R=aim(-0.05, -1, -0.1), lower_leg_R=(10 + 100 * jump, 0, 0), foot_R=(30, 0, 0)))
        down = mix(READY, P(loc={"hips": (0, -0.05 + jump * 0.3, 0.06)},
                            spine=(25, 25, 0), chest=(8, 15, 0), head=(-10, -20, 0),
                            upper_arm_R=aim(0.45, -0.75, 0.45), lower_arm_R=(-40, 0, 0), hand_R=R(0.4, -0.7, 0.55),
                            upper_arm_L=aim(0.45, -0.8, 0.1), lower_arm_L=(-50, 0, 0)))
        return [(0.0, READY), (0.14, toss), (0.28, hit), (0.45, down), (length, READY)]

    A("Serve", *serve(0.0, 0.9))
    A("Power serve", *serve(0.12, 1.0))

    # -- after a point
    arms_up = mix(READY, P(loc={"hips": (0, 0.1, 0)},
                           spine=(-4, 0, 0), chest=(-6, 0, 0), head=(-15, 0, 0),
                           upper_arm_L=aim(0.5, 1, 0.1), lower_arm_L=(-10, 0, 0),
                           upper_arm_R=aim(-0.5, 1, 0.1), lower_arm_R=(-10, 0, 0), hand_R=R(-0.2, 1, 0.1),
                           upper_leg_L=aim(0.05, -1, 0.1), lower_leg_L=(30, 0, 0), foot_L=(25, 0, 0),
                           upper_leg_R=aim(-0.05, -1, 0.1), lower_leg_R=(30, 0, 0), foot_R=(25, 0, 0)))
    pump = mix(READY, P(loc={"hips": (0, -0.06, 0)},
                        spine=(14, 0, 0), head=(-4, 0, 0),
                        upper_arm_L=aim(0.6, -0.3, 0.6), lower_arm_L=(-120, 0, 0), hand_L=(0, 0, 0),
                        upper_arm_R=aim(-0.6, -0.5, 0.3), lower_arm_R=(-60, 0, 0),
                        upper_leg_L=aim(0.08, -1, 0.4), lower_leg_L=(50, 0, 0), foot_L=(-20, 0, 0),
                        upper_leg_R=aim(-0.08, -1, 0.4), lower_leg_R=(50, 0, 0), foot_R=(-20, 0, 0)))
    A("Point won", (0.0, READY), (0.2, pump), (0.45, arms_up), (0.7, pump), (0.95, arms_up), (1.2, READY))

    slump = mix(READY, P(loc={"hips": (0, -0.01, 0)},
                         spine=(10, 0, 0), chest=(6, 0, 0), neck=(10, 0, 0), head=(14, 0, 0),
                         upper_arm_L=aim(0.1, -1, 0.05), lower_arm_L=(-10, 0, 0),
                         upper_arm_R=aim(-0.1, -1, 0.1), lower_arm_R=(-15, 0, 0), hand_R=R(0.1, -1, 0.25),
                         upper_leg_L=aim(0.04, -1, 0.05), lower_leg_L=(5, 0, 0), foot_L=(0, 0, 0),
                         upper_leg_R=aim(-0.04, -1, 0.05), lower_leg_R=(5, 0, 0), foot_R=(0, 0, 0)))
    shake_l = mix(slump, P(head=(14, 22, 0), neck=(10, 8, 0)))
    shake_r = mix(slump, P(head=(14, -22, 0), neck=(10, -8, 0)))
    A("Point lost", (0.0, READY), (0.3, slump), (0.5, shake_l), (0.7, shake_r), (0.9, slump), (1.2, READY))

    # -- the seven dances of the results scene (loops; lengths as the dance states)
    stand = P(upper_arm_L=aim(0.35, -1, 0.1), lower_arm_L=(-20, 0, 0),
              upper_arm_R=aim(-0.35, -1, 0.1), lower_arm_R=(-30, 0, 0), hand_R=R(-0.15, -0.6, 0.8))
    crouch = P(loc={"hips": (0, -0.08, 0)},
               upper_leg_L=aim(0.1, -1, 0.5), lower_leg_L=(55, 0, 0), foot_L=(-25, 0, 0),
               upper_leg_R=aim(-0.1, -1, 0.5), lower_leg_R=(55, 0, 0), foot_R=(-25, 0, 0), spine=(12, 0, 0))
    # 1: hops on the spot, arms up on each hop
    hop_up = mix(stand, P(loc={"hips": (0, 0.16, 0)}, upper_arm_L=aim(0.6, 1, 0), upper_arm_R=aim(-0.6, 1, 0),
                          lower_arm_L=(-10, 0, 0), lower_arm_R=(-10, 0, 0), foot_L=(30, 0, 0), foot_R=(30, 0, 0),
                          lower_leg_L=(25, 0, 0), lower_leg_R=(25, 0, 0), head=(-10, 0, 0)))
    hop_down = mix(stand, crouch, P(upper_arm_L=aim(0.5, -0.6, 0.3), upper_arm_R=aim(-0.5, -0.6, 0.3)))
    A("Dance 1", (0.0, hop_down), (0.2, hop_up), (0.4, hop_down), (0.6, hop_up), (0.8, hop_down))
    # 2: a full turn with arms out
    out = mix(stand, P(upper_arm_L=aim(1, 0.15, 0), upper_arm_R=aim(-1, 0.15, 0), lower_arm_L=(-15, 0, 0),
                       lower_arm_R=(-15, 0, 0)))
    turn = [(0.4 * i, mix(out, P(loc={"hips": (0, 0.04 * (i % 2), 0)}, root=(0, 90 * i, 0),
                                 head=(-6, 0, 6 * (1 if i % 2 else -1))))) for i in range(5)]
    A("Dance 2", *turn)
    # 3: sways side to side, arms waving overhead
    sway_l = mix(stand, P(loc={"hips": (0.06, -0.02, 0)}, spine=(0, 0, -12), chest=(0, 0, -6), head=(0, 0, 8),
                          upper_arm_L=aim(0.3, 1, 0), upper_arm_R=aim(-0.7, 1, 0), lower_arm_L=(-20, 0, 0),
                          lower_arm_R=(-10, 0, 0),
                          upper_leg_L=aim(0.2, -1, 0), upper_leg_R=aim(-0.05, -1, 0)))
    A("Dance 3", (0.0, sway_l), (0.6, mirror(sway_l)), (1.2, sway_l))
    # 4: bows with a sweep of the arm
    upright = mix(stand, P(upper_arm_L=aim(0.9, 0.4, 0.2), upper_arm_R=aim(-0.9, 0.4, 0.2)))
    bow = mix(stand, P(loc={"hips": (0, -0.02, -0.03)}, spine=(35, 0, 0), chest=(12, 0, 0), head=(10, 0, 0),
                       upper_arm_R=aim(-0.2, -0.3, 0.9), lower_arm_R=(-80, 0, 0), upper_arm_L=aim(0.7, 0.2, -0.7),
                       upper_leg_L=aim(0.04, -1, -0.1), upper_leg_R=aim(-0.04, -1, -0.1)))
    A("Dance 4", (0.0, upright), (0.5, bow), (1.0, upright))
    # 5: pumps a fist up and down, bouncing
    p_up = mix(stand, P(loc={"hips": (0, 0.03, 0)}, upper_arm_R=aim(-0.3, 1, 0.2), lower_arm_R=(-20, 0, 0),
                        upper_arm_L=aim(0.6, -0.4, 0.3), lower_arm_L=(-100, 0, 0), head=(-12, 0, 0)))
    p_dn = mix(stand, crouch, P(upper_arm_R=aim(-0.6, 0.3, 0.4), lower_arm_R=(-120, 0, 0),
                                upper_arm_L=aim(0.6, -0.4, 0.3), lower_arm_L=(-100, 0, 0)))
    A("Dance 5", (0.0, p_dn), (0.175, p_up), (0.35, p_dn), (0.525, p_up), (0.7, p_dn))
    # 6: twists quickly, arms bent like a runner
    tw = mix(stand, crouch, P(hips=(0, 30, 0), spine=(10, -20, 0), chest=(0, -15, 0), head=(-6, 5, 0),
                              upper_arm_L=aim(0.5, -0.5, 0.4), lower_arm_L=(-100, 0, 0),
                              upper_arm_R=aim(-0.5, -0.5, -0.3), lower_arm_R=(-100, 0, 0),
                              foot_L=(-25, -20, 0), foot_R=(-25, -20, 0)))
    tw2 = mirror(tw)
    A("Dance 6", (0.0, tw), (0.225, tw2), (0.45, tw), (0.675, tw2), (0.9, tw))
    # 7: slides forward and back, leaning, one arm pointing up
    fwd = mix(stand, P(loc={"hips": (0, -0.02, 0.12)}, spine=(-10, 0, 0), head=(-12, 0, 0),
                       upper_arm_R=aim(-0.4, 1, 0.4), lower_arm_R=(-5, 0, 0),
                       upper_arm_L=aim(0.4, -0.8, -0.2), lower_arm_L=(-40, 0, 0),
                       upper_leg_L=aim(0.06, -1, -0.35), lower_leg_L=(5, 0, 0), foot_L=(20, 0, 0),
                       upper_leg_R=aim(-0.06, -1, -0.35), lower_leg_R=(5, 0, 0), foot_R=(20, 0, 0)))
    bwd = mix(stand, P(loc={"hips": (0, -0.05, -0.12)}, spine=(14, 0, 0), head=(-6, 0, 0),
                       upper_arm_R=aim(-0.6, -0.8, 0.2), lower_arm_R=(-30, 0, 0),
                       upper_arm_L=aim(0.4, 1, 0.3), lower_arm_L=(-5, 0, 0),
                       upper_leg_L=aim(0.06, -1, 0.45), lower_leg_L=(45, 0, 0), foot_L=(-15, 0, 0),
                       upper_leg_R=aim(-0.06, -1, 0.45), lower_leg_R=(45, 0, 0), foot_R=(-15, 0, 0)))
    A("Dance 7", (0.0, fwd), (0.7, bwd), (1.4, fwd))

    # -- the eyes blink once every three seconds (played over any body clip)
    ak.object_clip(eyes, "Blink", [(0.0, (1, 1, 1)), (2.7, (1, 1, 1)), (2.8, (1, 0.1, 1)), (2.9, (1, 1, 1)),
                                   (3.0, (1, 1, 1))])
    CLIPS["Blink"] = 3.0
