#!/usr/bin/env python3
"""Writes the opponents' looks, assets/resources/Outfit_<n>.json, for every
outfit number the results scene's ladder can draw (0 to 199).

The first twelve are hand-made and kept as they are; the rest come from a
fixed seed, so running this again writes the same files. No two looks share
their shirt, pants, shoes, hat, hair, skirt and glasses together, and a shirt
never matches the pants beside it, so each rung of a ladder reads as a person
of their own.

    tools/outfits/generate.py            write the files
    tools/outfits/generate.py --check    exit 1 if a file differs from what it would write
"""
import json
import os
import random
import sys

COUNT = 200
HAND_MADE = 12
SEED = 20261225

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "resources")
CLOTH = "Materials/Cloth/"
COLOURS = ["Beige", "Black", "Brown", "Green", "Grey", "Lime", "Navy", "Orange", "Pink", "Purple", "Red",
           "Sky", "Teal", "White", "Yellow"]
SKINS = ["Skin light", "Skin medium", "Skin tan", "Skin dark"]
HAIR = ["Hair black", "Hair blond", "Hair brown", "Hair grey", "Hair red"]
HATS = [-1, -1, 0, 1]  # the models carry a cap (0) and a beanie (1); -1 is bare-headed
HAIR_TYPES = [-1, 0, 1]  # short (0), long (1), none


def path(n):
    return os.path.join(ROOT, "Outfit_%d.json" % n)


def key(f):
    return (f["shirt"], f["pants"], f["shoes"], f["hatType"] if f["hatType"] in (0, 1) else -1,
            f["hairType"] if f["hairType"] in (0, 1) else -1, f["female"], f["glasses"])


def text(fields):
    return json.dumps({"asset": "Outfit", "fields": fields}, indent=1, ensure_ascii=False) + "\n"


def looks():
    out = {}
    seen = set()
    for n in range(HAND_MADE):
        with open(path(n), encoding="utf-8") as f:
            fields = json.load(f)["fields"]
        out[n] = None  # left as it is
        seen.add(key(fields))
    rng = random.Random(SEED)
    n = HAND_MADE
    while n < COUNT:
        shirt, pants = rng.sample(COLOURS, 2)
        female = rng.random() < 0.5
        fields = {
            "shirt": CLOTH + shirt,
            "pants": CLOTH + pants,
            "shoes": CLOTH + rng.choice(COLOURS),
            "skin": CLOTH + rng.choice(SKINS),
            "hair": CLOTH + rng.choice(HAIR),
            "hairType": rng.choice(HAIR_TYPES[:2] if female else HAIR_TYPES),
            "hatType": rng.choice(HATS),
            "hatMat": CLOTH + rng.choice(COLOURS),
            "glasses": rng.random() < 0.3,
            "female": female,
            "racket": CLOTH + rng.choice(COLOURS),
        }
        if key(fields) in seen:
            continue
        seen.add(key(fields))
        out[n] = fields
        n += 1
    return out


def main(argv):
    check = "--check" in argv[1:]
    differ = []
    for n, fields in looks().items():
        if fields is None:
            continue
        want = text(fields)
        have = None
        if os.path.exists(path(n)):
            with open(path(n), encoding="utf-8") as f:
                have = f.read()
        if have == want:
            continue
        if check:
            differ.append(path(n))
        else:
            with open(path(n), "w", encoding="utf-8") as f:
                f.write(want)
    if differ:
        print("outfits differ from the generator's: " + ", ".join(os.path.basename(p) for p in differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
