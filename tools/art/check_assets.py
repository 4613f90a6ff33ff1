#!/usr/bin/env python3
"""Lists what each model and sound holds and fails when an expected name is missing.

    tools/art/check_assets.py [--models DIR] [--sounds DIR] [--expected FILE] [-v]

For every .glb: meshes (with triangles), materials, skin joints, rigid nodes on
joints, animation clips (with length), and the model's height. The names the
engine relies on are in expected.json beside this script. For every .ogg: its
length and peak, read with sox. Exit status 1 on any missing name or bad file.
Standard library only (the GLB is parsed here: header, JSON chunk, BIN chunk).
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

COMPONENT = {5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


class GlbError(Exception):
    pass


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        raise GlbError("too short for a GLB header")
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    if magic != b"glTF" or version != 2:
        raise GlbError("not a glTF 2.0 binary")
    if length != len(data):
        raise GlbError("header length %d, file %d" % (length, len(data)))
    off = 12
    doc, binary = None, b""
    while off + 8 <= len(data):
        clen, ctype = struct.unpack_from("<I4s", data, off)
        body = data[off + 8: off + 8 + clen]
        if len(body) != clen:
            raise GlbError("chunk runs past the end")
        if ctype == b"JSON":
            doc = json.loads(body.decode("utf-8"))
        elif ctype == b"BIN\0":
            binary = body
        off += 8 + clen
    if doc is None:
        raise GlbError("no JSON chunk")
    return doc, binary


def accessor(doc, binary, index):
    a = doc["accessors"][index]
    fmt, size = COMPONENT[a["componentType"]]
    n = WIDTH[a["type"]]
    bv = doc["bufferViews"][a["bufferView"]]
    base = bv.get("byteOffset", 0) + a.get("byteOffset", 0)
    stride = bv.get("byteStride", size * n)
    out = []
    for i in range(a["count"]):
        vals = struct.unpack_from("<%d%s" % (n, fmt), binary, base + i * stride)
        out.append(vals if n > 1 else vals[0])
    return out


# -- transforms (column-major 4x4 as flat lists, like glTF)

def mat_mul(a, b):
    return [sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4)) for c in range(4) for r in range(4)]


def trs(node):
    if "matrix" in node:
        return list(node["matrix"])
    tx, ty, tz = node.get("translation", (0, 0, 0))
    x, y, z, w = node.get("rotation", (0, 0, 0, 1))
    sx, sy, sz = node.get("scale", (1, 1, 1))
    r = [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
         2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
         2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)]
    return [r[0] * sx, r[1] * sx, r[2] * sx, 0, r[3] * sy, r[4] * sy, r[5] * sy, 0,
            r[6] * sz, r[7] * sz, r[8] * sz, 0, tx, ty, tz, 1]


def apply(m, p):
    return tuple(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(3))


def world_matrices(doc):
    nodes = doc.get("nodes", [])
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    cache = {}

    def world(i):
        if i not in cache:
            local = trs(nodes[i])
            cache[i] = mat_mul(world(parent[i]), local) if i in parent else local
        return cache[i]

    return [world(i) for i in range(len(nodes))], parent


def bounds_of(meshes):
    meshes = list(meshes)
    if not meshes:
        return [[0, 0, 0], [0, 0, 0]]
    return [[min(m["bounds"][0][k] for m in meshes) for k in range(3)],
            [max(m["bounds"][1][k] for m in meshes) for k in range(3)]]


def summarise(path):
    doc, binary = read_glb(path)
    nodes = doc.get("nodes", [])
    worlds, parent = world_matrices(doc)
    info = {"file": os.path.basename(path), "bytes": os.path.getsize(path)}
    meshes = {}
    for i, n in enumerate(nodes):
        if "mesh" not in n:
            continue
        mesh = doc["meshes"][n["mesh"]]
        tris = 0
        mats = []
        lo, hi = [1e9] * 3, [-1e9] * 3
        for p in mesh["primitives"]:
            if p.get("mode", 4) != 4:
                raise GlbError("mesh %s is not triangles" % mesh.get("name"))
            cnt = doc["accessors"][p["indices"]]["count"] if "indices" in p else \
                doc["accessors"][p["attributes"]["POSITION"]]["count"]
            tris += cnt // 3
            mats.append(doc["materials"][p["material"]]["name"] if "material" in p else None)
            pos = accessor(doc, binary, p["attributes"]["POSITION"])
            m = worlds[i] if "skin" not in n else None
            for v in pos:
                w = apply(m, v) if m else v  # skinned: bind pose is in model space
                for k in range(3):
                    lo[k] = min(lo[k], w[k])
                    hi[k] = max(hi[k], w[k])
        on = nodes[parent[i]]["name"] if i in parent else None
        # Signed volume about the node's own origin: positive when the faces wind
        # counter-clockwise seen from outside (every piece is closed or a shell
        # around its pivot), which is what back-face culling keeps.
        vol = 0.0
        for p in mesh["primitives"]:
            pos = accessor(doc, binary, p["attributes"]["POSITION"])
            idx = accessor(doc, binary, p["indices"]) if "indices" in p else list(range(len(pos)))
            for t in range(0, len(idx) - 2, 3):
                a, b, c = pos[idx[t]], pos[idx[t + 1]], pos[idx[t + 2]]
                vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
        meshes[n.get("name", mesh.get("name"))] = {
            "triangles": tris, "materials": mats, "skinned": "skin" in n, "parent": on,
            "origin": [round(c, 3) for c in apply(worlds[i], (0, 0, 0))],
            "bounds": [[round(c, 3) for c in lo], [round(c, 3) for c in hi]], "volume": vol}
    info["meshes"] = meshes
    info["materials"] = [m.get("name") for m in doc.get("materials", [])]
    joints = []
    for s in doc.get("skins", []):
        joints += [nodes[j].get("name") for j in s["joints"]]
    info["joints"] = joints
    info["joint_rest"] = {nodes[j].get("name"): {
        "rotation": nodes[j].get("rotation", [0, 0, 0, 1]),
        "world": [round(c, 3) for c in apply(worlds[j], (0, 0, 0))]}
        for s in doc.get("skins", []) for j in s["joints"]}
    clips = {}
    for a in doc.get("animations", []):
        end = 0.0
        targets = set()
        for ch in a["channels"]:
            smp = a["samplers"][ch["sampler"]]
            mx = doc["accessors"][smp["input"]].get("max", [0])[0]
            end = max(end, mx)
            targets.add(nodes[ch["target"]["node"]].get("name"))
        clips[a.get("name")] = {"seconds": round(end, 3), "targets": sorted(targets)}
    info["clips"] = clips
    info["bounds"] = bounds_of(meshes.values())
    info["triangles"] = sum(m["triangles"] for m in meshes.values())
    info["extras_present"] = {"cameras": bool(doc.get("cameras")), "lights": "KHR_lights_punctual" in
                              json.dumps(doc.get("extensions", {}))}
    return info, doc, worlds


def sound_stats(path):
    """(seconds, peak amplitude 0..1) by sox."""
    secs = float(subprocess.run(["soxi", "-D", path], capture_output=True, text=True, check=True).stdout)
    r = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    if r.returncode != 0:
        raise GlbError(r.stderr.strip())
    vals = {}
    for line in r.stderr.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            try:
                vals[k.strip()] = float(v.split()[0])
            except (ValueError, IndexError):
                pass
    peak = max(abs(vals.get("Maximum amplitude", 0)), abs(vals.get("Minimum amplitude", 0)))
    return secs, peak, vals.get("RMS     amplitude", 0.0)


def check_model(name, want, info, worlds, doc, errors):
    def need(kind, have, names):
        for n in names:
            if n not in have:
                errors.append("%s: missing %s %r" % (name, kind, n))

    need("mesh", info["meshes"], want.get("meshes", []))
    need("material", info["materials"], want.get("materials", []))
    need("joint", info["joints"], want.get("joints", []))
    need("clip", info["clips"], want.get("clips", []))
    for mesh, mats in want.get("mesh_materials", {}).items():
        if mesh in info["meshes"] and info["meshes"][mesh]["materials"] != mats:
            errors.append("%s: mesh %s has materials %s, want %s" % (name, mesh, info["meshes"][mesh]["materials"], mats))
    for mesh, bone in want.get("rigid_on", {}).items():
        got = info["meshes"].get(mesh, {}).get("parent")
        if mesh in info["meshes"] and got != bone:
            errors.append("%s: %s hangs on %r, want %r" % (name, mesh, got, bone))
    for mesh, d in info["meshes"].items():
        if d["volume"] <= 0:
            errors.append("%s: %s is inside out (signed volume %.5f)" % (name, mesh, d["volume"]))
    for mesh in want.get("skinned", []):
        if mesh in info["meshes"] and not info["meshes"][mesh]["skinned"]:
            errors.append("%s: %s is not skinned" % (name, mesh))
    for clip, secs in want.get("clip_seconds", {}).items():
        got = info["clips"].get(clip, {}).get("seconds")
        if got is not None and abs(got - secs) > 0.02:
            errors.append("%s: clip %s lasts %.3f s, want %.3f" % (name, clip, got, secs))
    lo, hi = want.get("triangles", [0, 1 << 30])
    if not lo <= info["triangles"] <= hi:
        errors.append("%s: %d triangles, want %d..%d" % (name, info["triangles"], lo, hi))
    if "height" in want:
        of = [info["meshes"][m] for m in want.get("height_of", info["meshes"]) if m in info["meshes"]]
        b = bounds_of(of)
        h = b[1][1] - b[0][1]
        if abs(h - want["height"][0]) > want["height"][1]:
            errors.append("%s: %.3f m tall, want %.2f +- %.2f" % (name, h, *want["height"]))
    if want.get("identity_joints"):
        for j, r in info["joint_rest"].items():
            if any(abs(a - b) > 1e-4 for a, b in zip(r["rotation"], (0, 0, 0, 1))):
                errors.append("%s: joint %s rests turned %s" % (name, j, r["rotation"]))
    # Points that show the model is put together the right way round.
    for label, place in want.get("places", {}).items():
        node, axis, op, value = place
        idx = [i for i, n in enumerate(doc.get("nodes", [])) if n.get("name") == node]
        if not idx:
            errors.append("%s: no node %s for %s" % (name, node, label))
            continue
        p = apply(worlds[idx[0]], (0, 0, 0))["xyz".index(axis)]
        if not (p > value if op == ">" else p < value):
            errors.append("%s: %s: %s.%s = %.3f, want %s %.3f" % (name, label, node, axis, p, op, value))
    if info["extras_present"]["cameras"] or info["extras_present"]["lights"]:
        errors.append("%s: holds cameras or lights" % name)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--models", default=os.path.join(ROOT, "assets", "models"))
    ap.add_argument("--sounds", default=os.path.join(ROOT, "assets", "sounds"))
    ap.add_argument("--expected", default=os.path.join(HERE, "expected.json"))
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    with open(args.expected) as f:
        expected = json.load(f)
    errors = []
    for name, want in sorted(expected["models"].items()):
        path = os.path.join(args.models, name)
        if not os.path.exists(path):
            errors.append("%s: missing file" % name)
            continue
        try:
            info, doc, worlds = summarise(path)
        except (GlbError, KeyError, IndexError, ValueError, TypeError, AttributeError, RecursionError,
                struct.error) as e:
            errors.append("%s: unreadable: %s" % (name, e))
            continue
        print("%s  %d bytes  %d triangles  bounds %s" % (name, info["bytes"], info["triangles"], info["bounds"]))
        for m, d in info["meshes"].items():
            how = "skinned" if d["skinned"] else "on %s at %s" % (d["parent"], d["origin"])
            print("  mesh %-10s %5d tris  %-32s %s" % (m, d["triangles"], ",".join(map(str, d["materials"])), how))
        if info["joints"]:
            print("  joints:", ", ".join(info["joints"]))
        if info["clips"]:
            print("  clips:", ", ".join("%s (%.2fs)" % (c, d["seconds"]) for c, d in info["clips"].items()))
        if args.verbose:
            print(json.dumps(info, indent=1))
        check_model(name, want, info, worlds, doc, errors)
    sounds = sorted(expected.get("sounds", {}).items())
    if sounds and not (shutil.which("sox") and shutil.which("soxi")):
        errors.append("sox and soxi are needed to check the sounds (apt-get install sox)")
        sounds = []
    for name, want in sounds:
        path = os.path.join(args.sounds, name)
        if not os.path.exists(path):
            errors.append("%s: missing file" % name)
            continue
        try:
            secs, peak, rms = sound_stats(path)
        except (subprocess.CalledProcessError, GlbError, ValueError, OSError) as e:
            errors.append("%s: does not decode: %s" % (name, e))
            continue
        db = 20 * math.log10(peak) if peak > 0 else float("-inf")
        print("%-22s %6.2f s  peak %.3f (%.1f dBFS)  rms %.3f" % (name, secs, peak, db, rms))
        lo, hi = want.get("seconds", [0.01, 60])
        if not lo <= secs <= hi:
            errors.append("%s: %.2f s long, want %.2f..%.2f" % (name, secs, lo, hi))
        if peak < 0.2 or rms < 0.005:
            errors.append("%s: nearly silent (peak %.3f, rms %.4f)" % (name, peak, rms))
        if peak >= 0.999:
            errors.append("%s: reaches full scale (peak %.4f)" % (name, peak))
    for e in errors:
        print("FAIL", e)
    print("%d models, %d sounds checked, %d problems" % (
        len(expected["models"]), len(expected.get("sounds", {})), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
