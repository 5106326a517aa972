#!/usr/bin/env python3
"""Writes the generated benchmark games (too large to keep as files) into a
folder: the start-up game and the memory games."""
import json
import os
import sys


def write_game(folder, manifest):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "game.json"), "w") as f:
        json.dump(manifest, f, separators=(",", ":"))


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
    """An empty game and one that makes 100,000 instances."""
    empty = {"name": "bench_empty", "objects": {"obj_thing": {}},
             "rooms": {"rm_main": {"creation_code": "game_end();"}}}
    write_game(os.path.join(out, "empty"), empty)
    write_game(os.path.join(out, "memory"), {
        "name": "bench_memory", "objects": {"obj_thing": {}},
        "rooms": {"rm_main": {"creation_code":
                              "var k;\nfor (k = 0; k < 100000; k += 1) instance_create(k mod 640, k div 640, obj_thing);\n"
                              "if (instance_number(obj_thing) != 100000) show_debug_message(\"BENCH memory FAIL\");\n"
                              "game_end();"}},
    })


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    startup_game(out)
    memory_games(out)


if __name__ == "__main__":
    main()
