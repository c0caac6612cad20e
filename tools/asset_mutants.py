#!/usr/bin/env python3
"""Writes damaged copies of assets/, one fault each, and plays a day headless on each.

  tools/asset_mutants.py write OUT            one folder per mutant under OUT
  tools/asset_mutants.py run OUT GAME [NAME]  plays each (or one) with the bot for one day

A run reports per mutant the exit status, how it ended (a crash is a signal, a hang is the
timeout), the number of log lines and the first error line, so a fault class shows at a glance.
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
NAN = float("nan")


# --- .glb in and out -------------------------------------------------------------------------

def read_glb(path):
    data = open(path, "rb").read()
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + length])
    rest = 20 + length
    binary = bytearray()
    if rest < len(data):
        blen = struct.unpack_from("<I", data, rest)[0]
        binary = bytearray(data[rest + 8:rest + 8 + blen])
    return doc, binary


def write_glb(path, doc, binary, json_text=None):
    text = (json_text if json_text is not None else json.dumps(doc, separators=(",", ":"))).encode()
    text += b" " * (-len(text) % 4)
    binary = bytes(binary) + b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    with open(path, "wb") as f:
        f.write(struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks)


def accessor_floats(doc, index):
    """(offset, stride, count, components) of a float accessor's elements in the binary chunk."""
    a = doc["accessors"][index]
    view = doc["bufferViews"][a["bufferView"]]
    components = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}[a["type"]]
    stride = view.get("byteStride", 4 * components)
    return view.get("byteOffset", 0) + a.get("byteOffset", 0), stride, a["count"], components


def set_floats(doc, binary, index, value, every=1):
    offset, stride, count, components = accessor_floats(doc, index)
    for i in range(0, count, every):
        for c in range(components):
            struct.pack_into("<f", binary, offset + i * stride + 4 * c, value)


def node(doc, name):
    return next(n for n in doc["nodes"] if n.get("name") == name)


def mesh_positions(doc, mesh):
    return [p["attributes"]["POSITION"] for p in doc["meshes"][mesh]["primitives"]]


# --- the mutants -------------------------------------------------------------------------------

def level(fn):
    def mutate(out):
        path = os.path.join(out, "models", "level.glb")
        doc, binary = read_glb(path)
        fn(doc, binary)
        write_glb(path, doc, binary)
    return mutate


def weapon(model, fn):
    def mutate(out):
        path = os.path.join(out, "models", model + ".glb")
        doc, binary = read_glb(path)
        fn(doc, binary)
        write_glb(path, doc, binary)
    return mutate


def text_file(rel, text):
    def mutate(out):
        with open(os.path.join(out, rel), "w") as f:
            f.write(text)
    return mutate


def deep_json_chunk(out):
    path = os.path.join(out, "models", "level.glb")
    doc, binary = read_glb(path)
    text = json.dumps(doc, separators=(",", ":"))
    deep = "[" * 60000 + "]" * 60000
    write_glb(path, doc, binary, text[:-1] + ',"extras":' + deep + "}")


def ground_positions(value, every=1):
    def fn(doc, binary):
        for a in mesh_positions(doc, node(doc, "Ground")["mesh"]):
            set_floats(doc, binary, a, value, every)
    return fn


def rename(*names):
    def fn(doc, binary):
        for n in doc["nodes"]:
            if n.get("name") in names:
                n["name"] = n["name"] + "_Gone"
    return fn


def respawns_far(doc, binary):
    for n in doc["nodes"]:
        if n.get("name", "").startswith("Respawn_Point_"):
            n["translation"] = [1e30, 0, 1e30]


def duplicate_respawn(doc, binary):
    node(doc, "Respawn_Point_2")["name"] = "Respawn_Point_1"


def node_field(name, field, value):
    def fn(doc, binary):
        node(doc, name)[field] = value
    return fn


def nan_animation(doc, binary):
    for a in doc.get("animations", []):
        for s in a["samplers"]:
            set_floats(doc, binary, s["output"], NAN)


def drop_entries(code, keep_every):
    def mutate(out):
        path = os.path.join(out, "111_LanguageFile", code, "TextData")
        for ext in ("", ".json", ".txt"):
            if os.path.exists(path + ext):
                path += ext
                break
        rows = json.load(open(path))
        json.dump(rows[::keep_every], open(path, "w"), ensure_ascii=False)
    return mutate


def remove(rel):
    return lambda out: os.remove(os.path.join(out, rel))


def settings_without(key):
    def mutate(out):
        path = os.path.join(out, "config", "game_settings.json")
        doc = json.load(open(path))
        del doc[key]
        json.dump(doc, open(path, "w"))
    return mutate


def day_table_kind(kind):
    def mutate(out):
        path = os.path.join(out, "config", "game_settings.json")
        doc = json.load(open(path))
        doc["Day_Tables"]["Day_01_10"] = [kind]
        json.dump(doc, open(path, "w"))
    return mutate


# The gun in hand on day 1 and one that is not.
FIRST_GUN = "weapon_standard_pistol"
OTHER_GUN = "weapon_minigun"

MUTANTS = {
    "language_deep_json": text_file("111_LanguageFile/en/TextData", "[" * 100000 + "]" * 100000),
    "language_deep_json_kr": text_file("111_LanguageFile/kr/TextData", "[" * 100000 + "]" * 100000),
    "level_deep_json_chunk": deep_json_chunk,
    "level_nan_positions": level(ground_positions(NAN)),
    "level_huge_positions": level(ground_positions(3e38)),
    "level_some_nan_ground": level(ground_positions(NAN, every=7)),
    "level_no_player_point": level(rename("Player_Point")),
    "level_no_death_point": level(rename("Death_Point_OJ")),
    "level_no_look_at": level(rename("Zombie_LookAt_OJ")),
    "level_no_respawns": level(rename(*["Respawn_Point_%d" % i for i in range(1, 7)])),
    "level_respawns_far": level(respawns_far),
    "level_duplicate_respawn": level(duplicate_respawn),
    "level_zero_scale": level(node_field("Ground", "scale", [0, 0, 0])),
    "level_zero_quaternion": level(node_field("Ground", "rotation", [0, 0, 0, 0])),
    "level_missing": remove("models/level.glb"),
    "level_garbage": text_file("models/level.glb", "glTF this is no model"),
    "settings_empty_object": text_file("config/game_settings.json", "{}"),
    "settings_no_day_tables": settings_without("Day_Tables"),
    "settings_unknown_kind": day_table_kind(99),
    "first_gun_nan_animation": weapon(FIRST_GUN, nan_animation),
    "other_gun_nan_animation": weapon(OTHER_GUN, nan_animation),
    "english_missing_entries": drop_entries("en", 2),
    "korean_missing_entries": drop_entries("kr", 2),
}


def write(out_root):
    for name, mutate in MUTANTS.items():
        out = os.path.join(out_root, name)
        shutil.rmtree(out, ignore_errors=True)
        shutil.copytree(ASSETS, out)
        mutate(out)
    print("wrote %d mutants under %s" % (len(MUTANTS), out_root))


def run(out_root, game, only=None):
    for name in MUTANTS:
        if only and name != only:
            continue
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        if name.endswith("_kr") or name.startswith("korean"):
            env["LANG"] = "ko_KR.UTF-8"
        with tempfile.TemporaryDirectory() as data:
            cmd = [game, "--headless", "--autoplay", "--days", "1", "--json", "--seed", "3",
                   "--assets-dir", os.path.join(out_root, name), "--data-dir", data]
            try:
                p = subprocess.run(cmd, capture_output=True, text=True, timeout=240, env=env)
                status = p.returncode
                ending = "signal %s" % signal.Signals(-status).name if status < 0 else "exit %d" % status
                err = p.stderr
            except subprocess.TimeoutExpired as t:
                ending, err = "timeout", (t.stderr or b"").decode(errors="replace")
        lines = err.splitlines()
        first = next((l for l in lines if l.startswith("[error]")), lines[0] if lines else "")
        print("%-28s %-14s %6d log lines  %s" % (name, ending, len(lines), first[:160]))
        sys.stdout.flush()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    else:
        sys.exit(__doc__)
