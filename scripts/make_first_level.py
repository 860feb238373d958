#!/usr/bin/env python3
"""Builds the course half of data/levels/first.json: the HUD, the spawn manager, the areas with their
traps, bots' paths and trigger volumes, the lap line, the out-of-course volume and the props along the
road. Objects before the "SpawnManager" object (the level's managers, ground, course, camera path and
player) are kept as they are in the file; everything from "SpawnManager" on is written anew.

    python3 scripts/make_first_level.py            # rewrites data/levels/first.json in place

Positions are given along the course: s (metres from the course's first anchor, in driving direction)
and l (metres to the left of the course line). Standard library only."""

import json
import math
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVEL = os.path.join(ROOT, "data", "levels", "first.json")
MARKER = '{"name": "SpawnManager"'

# ---- the course line, sampled the way the game's automatic bezier path does it ----

def sub(a, b): return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]
def add(a, b): return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]
def mul(a, k): return [a[0] * k, a[1] * k, a[2] * k]
def length(a): return math.sqrt(a[0] ** 2 + a[1] ** 2 + a[2] ** 2)
def norm(a):
    n = length(a)
    return [0, 0, 0] if n < 1e-9 else mul(a, 1 / n)
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


class Course:
    def __init__(self, anchors, control_share=0.4):
        n = len(anchors)
        def tangent(i):
            d = norm(sub(anchors[(i + 1) % n], anchors[i]))
            d = sub(d, norm(sub(anchors[(i - 1) % n], anchors[i])))
            return norm(d)
        self.points = []
        for s in range(n):
            a, b = anchors[s], anchors[(s + 1) % n]
            k = length(sub(b, a)) * control_share
            p = [a, add(a, mul(tangent(s), k)), sub(b, mul(tangent((s + 1) % n), k)), b]
            for j in range(400):
                t = j / 400
                u = 1 - t
                q = add(add(mul(p[0], u ** 3), mul(p[1], 3 * u * u * t)), add(mul(p[2], 3 * u * t * t), mul(p[3], t ** 3)))
                self.points.append(q)
        self.cumulative = [0.0]
        for i in range(1, len(self.points) + 1):
            self.cumulative.append(self.cumulative[-1] + length(sub(self.points[i % len(self.points)], self.points[i - 1])))
        self.length = self.cumulative[-1]

    def at(self, s):
        s %= self.length
        lo, hi = 0, len(self.cumulative) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.cumulative[mid] <= s: lo = mid
            else: hi = mid
        a, b = self.points[lo % len(self.points)], self.points[(lo + 1) % len(self.points)]
        f = (s - self.cumulative[lo]) / max(1e-9, self.cumulative[lo + 1] - self.cumulative[lo])
        return add(a, mul(sub(b, a), f)), norm(sub(b, a))

    def place(self, s, l=0.0, y=None):
        p, d = self.at(s)
        left = norm(cross(d, [0, 1, 0]))
        q = add(p, mul(left, l))
        if y is not None: q[1] = y
        return [round(q[0], 2), round(q[1], 2), round(q[2], 2)]

    def yaw(self, s, backwards=False):
        _, d = self.at(s)
        if backwards: d = mul(d, -1)
        return round(math.degrees(math.atan2(d[0], d[2])), 1)


def main():
    text = open(LEVEL).read()
    level = json.loads(text)
    course_object = next(o for o in level["objects"] if o.get("id") == "course")
    anchors = course_object["components"][0]["points"]
    course = Course(anchors)
    road = 0.0  # the road surface: the course line is 0.75 above it
    global kVolumeLift
    kVolumeLift = 0.3
    objs = []

    def volume(name, s, l, size, components, rotation=None, tag=None):
        # Volumes float a little above the road: resting on its mesh would have the physics test the pair
        # at every step for nothing.
        o = {"name": name, "transform": {"position": course.place(s, l, road + kVolumeLift + size[1] / 2),
                                         "rotation": [0, course.yaw(s) if rotation is None else rotation, 0]},
             "components": [{"type": "BoxCollider", "isTrigger": True, "size": size}] + components}
        if tag: o["tag"] = tag
        return o

    # ---- spawn manager and HUD ----
    objs.append({"name": "SpawnManager", "components": [{"type": "SpawnManager"}]})

    def panel(kind, title, with_restart):
        children = [{"name": "Title", "components": [{"type": "UIRect", "anchorMin": [0.2, 0.6], "anchorMax": [0.8, 0.8]},
                                                     {"type": "Text", "text": title, "fontSize": 48}]}]
        button_id = "btn" + kind
        children.append({"name": "Restart" if with_restart else "Start", "id": button_id,
                         "components": [{"type": "UIRect", "anchorMin": [0.35, 0.3], "anchorMax": [0.65, 0.42]},
                                        {"type": "Image", "color": "#2A9D8FFF"},
                                        {"type": "Button"}],
                         "children": [{"name": "Label", "components": [{"type": "Text", "text": "RESTART" if with_restart else "START"}]}]})
        return {"name": kind + " Panel", "id": "panel" + kind, "active": False,
                "components": [{"type": "UIRect"}, {"type": "Image", "color": "#000000A0"},
                               {"type": "Panel", "panelType": kind, "button": button_id}],
                "children": children}

    hud_children = [
        {"name": "Loading Cover", "id": "loadingCover", "active": False,
         "components": [{"type": "UIRect"}, {"type": "Image", "color": "#000000FF"}],
         "children": [{"name": "Label", "components": [{"type": "Text", "text": "LOADING"}]}]},
        {"name": "HP Bar", "id": "hpBar",
         "components": [{"type": "UIRect", "anchorMin": [0.05, 0.92], "anchorMax": [0.35, 0.96]},
                        {"type": "Image", "id": "hpImage", "color": "#E63946FF", "filled": True, "fillAmount": 1},
                        {"type": "ImageSlider", "image": "hpImage"}]},
        panel("Start", "SANDBASH RALLY", False),
        panel("Win", "YOU WIN", True),
        panel("Fail", "LAP FAILED", True),
        panel("Crash", "WRECKED", True),
    ]
    objs.append({"name": "HUD", "components": [
        {"type": "HUDManager", "playerHPSlider": "hpBar", "startButton": "btnStart",
         "panelsList": ["panelStart", "panelWin", "panelFail", "panelCrash"],
         "buttonsList": ["btnStart", "btnWin", "btnFail", "btnCrash"],
         "restartButtonsList": ["btnWin", "btnFail", "btnCrash"], "loadingScreen": "loadingCover"}],
        "children": hud_children})

    # ---- areas ----
    areas = []
    area_objects = []

    def trigger_start(area_id, s, drive=False):
        # A start-action volume, or a drive volume that starts the trap (the two work alike for the player).
        component = ({"type": "TriggerDriveVehicle", "area": area_id, "StartEngine": True} if drive
                     else {"type": "TriggerStartAction", "area": area_id})
        return volume("trigger start", s, 0, [24, 4, 2], [component])

    def trigger_end(area_id, s):
        return volume("trigger end", s, 0, [24, 4, 2],
                      [{"type": "TriggerDriveVehicle", "area": area_id, "EndArea": True}])

    def bot_area(name, s0, red, green, lap=0, drive=False):
        """Bots wait 50 m ahead, drive back along the course line against the player, then swerve left
        into a concrete barrier on the shoulder."""
        area_id = "area" + str(len(areas))
        areas.append(area_id)
        children = [trigger_start(area_id, s0, drive), trigger_end(area_id, s0 + 110)]
        comps = {"type": "Area", "id": area_id, "activeOnLoop": lap, "trapType": "Vehicle", "startPoint": area_id + "start"}
        children[0]["id"] = area_id + "start"
        for colour, on, lane, ahead in (("Red", red, 0.0, 50), ("Green", green, -1.5, 62)):
            if not on: continue
            spawn_id = area_id + colour
            path_id = area_id + colour + "Path"
            children.append({"name": colour + "Bot SpawnPoint", "id": spawn_id,
                             "transform": {"position": course.place(s0 + ahead, lane, road + 0.9),
                                           "rotation": [0, course.yaw(s0 + ahead, True), 0]}})
            pts = [course.place(s0 + ahead - 8 * k, lane, 0.75) for k in range(4)]
            for back, side in ((30, 3), (35, 6), (40, 9), (44, 12), (47, 15)):
                pts.append(course.place(s0 + ahead - back, lane + side, 0.75))
            children.append({"name": colour + "Bot Path", "id": path_id,
                             "components": [{"type": "BezierPath", "points": pts, "isClosed": False, "controlMode": "Automatic"}]})
            comps["spawnPointBot1" if colour == "Red" else "spawnPointBot2"] = spawn_id
            comps["pathBot1" if colour == "Red" else "pathBot2"] = path_id
            barrier_s = s0 + ahead - 41
            children.append({"name": colour + " Barrier", "tag": "Obstacle", "layer": "Obstacle",
                             "transform": {"position": course.place(barrier_s, lane + 10, road + 1.0),
                                           "rotation": [0, course.yaw(barrier_s) + 45, 0]},
                             "components": [{"type": "BoxCollider", "size": [8, 2, 1.5]}]})
            # A bot that gets round its barrier stops on the shoulder beyond it.
            children.append(volume(colour + " Bot Stop", s0 + ahead - 47, lane + 16, [6, 3, 6],
                                   [{"type": "TriggerDriveVehicle", "StopEngine": True}]))
        area_objects.append({"name": name, "components": [comps], "children": children})

    def rocks_area(name, s0, lap=0):
        area_id = "area" + str(len(areas))
        areas.append(area_id)
        rocks = []
        children = [trigger_start(area_id, s0)]
        children[0]["id"] = area_id + "start"
        for k, (ds, l) in enumerate(((30, 1.0), (34, 3.0), (38, -0.5), (42, 2.0))):
            rid = area_id + "rock" + str(k)
            rocks.append(rid)
            children.append({"name": "Rock " + str(k), "id": rid, "tag": "Obstacle", "layer": "Obstacle",
                             "transform": {"position": course.place(s0 + ds, l, road + 9 + k)},
                             "components": [{"type": "Rigidbody", "mass": 400, "isKinematic": True, "useGravity": False},
                                            {"type": "SphereCollider", "radius": 1.1}]})
        children.append(trigger_end(area_id, s0 + 70))
        area_objects.append({"name": name, "components": [
            {"type": "Area", "id": area_id, "activeOnLoop": lap, "trapType": "Rocks", "startPoint": area_id + "start",
             "_rigidbodies": rocks, "changeCameraOffset": True, "backCamera": 14, "upCamera": 7}],
            "children": children})

    def prop_area(name, s0):
        area_id = "area" + str(len(areas))
        areas.append(area_id)
        children = [trigger_start(area_id, s0)]
        children[0]["id"] = area_id + "start"
        children.append({"instance": "templates/destroyable_cactus", "id": area_id + "cactus", "name": "Cactus",
                         "transform": {"position": course.place(s0 + 25, -6, road)},
                         "fields": {"Destroyable": {"isEnabled": False}}})
        # A warning boom swings down over the shoulder as the player arrives.
        boom_at = course.place(s0 + 20, -12, road + 3)
        yaw = course.yaw(s0 + 20)
        children.append({"name": "Warning Boom", "id": area_id + "boom",
                         "transform": {"position": boom_at, "rotation": [0, yaw, 80]},
                         "components": [{"type": "Animation", "id": area_id + "anim", "keys": [
                             {"time": 0, "localPosition": boom_at, "localRotation": [0, yaw, 80]},
                             {"time": 0.6, "localPosition": boom_at, "localRotation": [0, yaw, 30]},
                             {"time": 1.2, "localPosition": boom_at, "localRotation": [0, yaw, 0]}]}]})
        children.append(trigger_end(area_id, s0 + 60))
        area_objects.append({"name": name, "components": [
            {"type": "Area", "id": area_id, "trapType": "Destroyable", "startPoint": area_id + "start",
             "destroyable": area_id + "cactus", "animation": area_id + "anim"}], "children": children})

    bot_area("Area 1 Both Bots", 40, True, True)
    rocks_area("Area 2 Rocks", 160)
    bot_area("Area 3 Red Bot", 235, True, False, drive=True)
    prop_area("Area 4 Cactus", 330)
    bot_area("Area 5 Green Bot", 380, False, True, drive=True)
    rocks_area("Area 6 Rocks Second Lap", 470, lap=2)

    objs.append({"name": "AreaManager", "components": [{"type": "AreaManager", "areas": areas}],
                 "children": area_objects})

    # ---- the lap line, the out-of-course volume, props ----
    objs.append(volume("Lap Line", 1.0, 0, [26, 4, 2], [{"type": "Meta"}]))
    objs.append({"name": "Out Of Course", "transform": {"position": [30, 0.7, 50]},
                 "components": [{"type": "BoxCollider", "isTrigger": True, "size": [60, 3, 36]},
                                {"type": "TriggerGameOver"}]})
    for k, (s, l) in enumerate(((205, -12.5), (300, 12.5))):
        objs.append({"instance": "templates/ragdoll_figure", "name": "Spectator " + str(k),
                     "transform": {"position": course.place(s, l, road), "rotation": [0, course.yaw(s) + 90, 0]}})
    for k, (s, l) in enumerate(((120, -6), (280, -9), (420, 8))):
        objs.append({"instance": "templates/crate_stack", "name": "Crates " + str(k),
                     "transform": {"position": course.place(s, l, road), "rotation": [0, course.yaw(s), 0]}})
    for k, (s, l) in enumerate(((145, -6), (365, -6))):
        objs.append({"instance": "templates/repair_crate", "name": "Repair " + str(k),
                     "transform": {"position": course.place(s, l, road + 0.8)}})
    for k, (s, l) in enumerate(((215, 8), (455, 8))):
        objs.append({"instance": "templates/push_pad", "name": "Push Pad " + str(k),
                     "transform": {"position": course.place(s, l, road + 0.05), "rotation": [0, course.yaw(s), 0]}})

    # Debris thrown off the level stops costing the physics step once it has fallen this far.
    objs.append({"name": "Kill Floor", "components": [{"type": "KillFloor", "height": road - 50}]})

    def dump(o, first):
        if first:  # the marker line: one line, so the next run finds it
            return json.dumps(o, separators=(", ", ": "))
        return json.dumps(o, indent=2).replace("\n", "\n    ")
    block = ",\n    ".join(dump(o, i == 0) for i, o in enumerate(objs))
    cut = text.find(MARKER)
    if cut >= 0:
        head = text[:cut].rstrip()
        assert head.endswith(","), "the generated block must follow the player object"
        head = head[:-1]
    else:
        head = text[:text.rstrip().rstrip("}").rstrip().rstrip("]").rstrip().__len__()]
    out = head + ",\n    " + block + "\n  ]\n}\n"
    json.loads(out)
    open(LEVEL, "w").write(out)
    print("course length %.1f m; %d areas; wrote %s" % (course.length, len(areas), LEVEL))


if __name__ == "__main__":
    main()
