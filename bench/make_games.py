#!/usr/bin/env python3
"""Writes the generated benchmark games (too large to keep as files) into a
folder: the instances workload, the start-up game and the memory games."""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write_game(folder, manifest):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "game.json"), "w") as f:
        json.dump(manifest, f, separators=(",", ":"))


def instances_game(out):
    """bench/games/instances with its room of 10,000 instances."""
    folder = os.path.join(out, "instances")
    os.makedirs(folder, exist_ok=True)
    for name in ("start.gml", "thing_create.gml", "main.gml"):
        shutil.copy(os.path.join(HERE, "games", "instances", name), folder)
    things = [{"object": "obj_thing", "x": (k % 100) * 6, "y": (k // 100) * 4} for k in range(10000)]
    write_game(folder, {
        "name": "bench_instances",
        "options": {"errors_abort": True},
        "objects": {"obj_thing": {"events": {"create": {"file": "thing_create.gml"}}}},
        "rooms": {
            "rm_start": {"creation_code": {"file": "start.gml"}},
            "rm_main": {"creation_code": {"file": "main.gml"}, "instances": things},
        },
    })


def startup_game(out):
    """1,000 objects with a few events each and 100 rooms of 10 instances."""
    objects = {}
    for k in range(1000):
        objects["obj_%d" % k] = {
            "depth": k % 50,
            "events": {
                "create": "hp = %d;\nspeed_value = %d / 10;\nname_text = \"obj_%d\";" % (k, k % 17, k),
                "step": "if (hp > 0) hp -= 1;\nelse speed_value = 0;",
                "alarm0": "hp += speed_value * 2;",
                "user0": "var i, s;\ns = 0;\nfor (i = 0; i < 10; i += 1) s += i * hp;\nhp = s mod 1000;",
            },
        }
    rooms = {}
    for r in range(100):
        rooms["rm_%d" % r] = {
            "creation_code": "global.room_number = %d;" % r,
            "instances": [{"object": "obj_%d" % ((r * 10 + i) % 1000), "x": i * 32, "y": r} for i in range(10)],
        }
    rooms["rm_0"]["creation_code"] = "game_end();"
    write_game(os.path.join(out, "startup"), {"name": "bench_startup", "objects": objects, "rooms": rooms})


def memory_games(out):
    """An empty game and one whose room holds 100,000 instances."""
    empty = {"name": "bench_empty", "objects": {"obj_thing": {}},
             "rooms": {"rm_main": {"creation_code": "game_end();"}}}
    write_game(os.path.join(out, "empty"), empty)
    things = [{"object": "obj_thing", "x": k % 640, "y": k // 640} for k in range(100000)]
    write_game(os.path.join(out, "memory"), {
        "name": "bench_memory", "objects": {"obj_thing": {}},
        "rooms": {"rm_main": {"creation_code": "game_end();", "instances": things}},
    })


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    instances_game(out)
    startup_game(out)
    memory_games(out)


if __name__ == "__main__":
    main()
