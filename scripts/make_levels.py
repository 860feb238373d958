#!/usr/bin/env python3
"""Builds data/levels/first.json: the scene with the shared objects (game manager, spawn manager, the
player's car with its sounds, the main camera with the crash camera and the camera switcher, the audio
manager with its music, the HUD with the fader and the level loader) and one level object per level
(its level manager, ground, course, camera path, areas with their traps, bots' paths and trigger
volumes, the lap line, the out-of-course volume, spectators and props). Only the first level object is
active; the level loader switches to the next one. Also writes each level's config asset.

    python3 scripts/make_levels.py            # rewrites data/levels/first.json and the configs

Positions are given along the course: s (metres from the course's first anchor, in driving direction)
and l (metres to the left of the course line). Standard library only."""

import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVEL = os.path.join(ROOT, "data", "levels", "first.json")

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


ROAD = 0.0          # the road surface: the course line is 0.75 above it
VOLUME_LIFT = 0.3   # trigger volumes float this much above the road


class LevelBuilder:
    """Objects of one level object. Ids carry the level's prefix: a scene holds every level."""

    def __init__(self, number, anchors):
        self.number = number
        self.prefix = "l%d" % number
        self.anchors = anchors
        self.course = Course(anchors)
        self.areas = []
        self.area_objects = []
        self.props = []

    def id(self, name):
        return self.prefix + name

    def volume(self, name, s, l, size, components, rotation=None, tag=None):
        # Volumes float a little above the road: resting on its mesh would have the physics test the pair
        # at every step for nothing.
        c = self.course
        o = {"name": name, "transform": {"position": c.place(s, l, ROAD + VOLUME_LIFT + size[1] / 2),
                                         "rotation": [0, c.yaw(s) if rotation is None else rotation, 0]},
             "components": [{"type": "BoxCollider", "isTrigger": True, "size": size}] + components}
        if tag: o["tag"] = tag
        return o

    def new_area(self):
        area_id = self.id("area%d" % len(self.areas))
        self.areas.append(area_id)
        return area_id

    def trigger_start(self, area_id, s, drive=False):
        # A start-action volume, or a drive volume that starts the trap (the two work alike for the player).
        component = ({"type": "TriggerDriveVehicle", "area": area_id, "StartEngine": True} if drive
                     else {"type": "TriggerStartAction", "area": area_id})
        o = self.volume("trigger start", s, 0, [24, 4, 2], [component])
        o["id"] = area_id + "start"
        return o

    def trigger_end(self, area_id, s):
        return self.volume("trigger end", s, 0, [24, 4, 2],
                           [{"type": "TriggerDriveVehicle", "area": area_id, "EndArea": True}])

    def bot_area(self, name, s0, red, green, lap=0, drive=False, crash_camera=False):
        """Bots wait 50 m ahead, drive back along the course line against the player, then swerve left
        into a concrete barrier on the shoulder."""
        c = self.course
        area_id = self.new_area()
        children = [self.trigger_start(area_id, s0, drive), self.trigger_end(area_id, s0 + 110)]
        comps = {"type": "Area", "id": area_id, "activeOnLoop": lap, "trapType": "Vehicle", "startPoint": area_id + "start"}
        for colour, on, lane, ahead in (("Red", red, 0.0, 50), ("Green", green, -1.5, 62)):
            if not on: continue
            spawn_id = area_id + colour
            path_id = area_id + colour + "Path"
            children.append({"name": colour + "Bot SpawnPoint", "id": spawn_id,
                             "transform": {"position": c.place(s0 + ahead, lane, ROAD + 0.9),
                                           "rotation": [0, c.yaw(s0 + ahead, True), 0]}})
            pts = [c.place(s0 + ahead - 8 * k, lane, 0.75) for k in range(4)]
            for back, side in ((30, 3), (35, 6), (40, 9), (44, 12), (47, 15)):
                pts.append(c.place(s0 + ahead - back, lane + side, 0.75))
            children.append({"name": colour + "Bot Path", "id": path_id,
                             "components": [{"type": "BezierPath", "points": pts, "isClosed": False, "controlMode": "Automatic"}]})
            comps["spawnPointBot1" if colour == "Red" else "spawnPointBot2"] = spawn_id
            comps["pathBot1" if colour == "Red" else "pathBot2"] = path_id
            barrier_s = s0 + ahead - 41
            children.append({"name": colour + " Barrier", "tag": "Obstacle", "layer": "Obstacle",
                             "transform": {"position": c.place(barrier_s, lane + 10, ROAD + 1.0),
                                           "rotation": [0, c.yaw(barrier_s) + 45, 0]},
                             "components": [{"type": "BoxCollider", "size": [8, 2, 1.5]}]})
            # A bot that gets round its barrier stops on the shoulder beyond it.
            children.append(self.volume(colour + " Bot Stop", s0 + ahead - 47, lane + 16, [6, 3, 6],
                                        [{"type": "TriggerDriveVehicle", "StopEngine": True}]))
        if crash_camera:
            # Where the bots meet the player the game slows down for a moment, seen from the shoulder.
            pose_id = area_id + "crashPose"
            children.append({"name": "Crash Camera Pose", "id": pose_id,
                             "transform": {"position": c.place(s0 + 20, -14, ROAD + 4)}})
            children.append(self.volume("Crash Camera Trigger", s0 + 12, 0, [24, 4, 2],
                                        [{"type": "TriggerCrashCamera", "duration": 1, "cameraPosition": pose_id}]))
        self.area_objects.append({"name": name, "components": [comps], "children": children})

    def rocks_area(self, name, s0, lap=0, rocks=((30, 1.0), (34, 3.0), (38, -0.5), (42, 2.0))):
        """Rocks wait, held still, in the hollow of a rock arch over the road; the area's start lets them
        fall through its open underside. The arch's walls hide them from the road and the follow camera."""
        c = self.course
        area_id = self.new_area()
        ids = []
        children = [self.trigger_start(area_id, s0)]
        for k, (ds, l) in enumerate(rocks):
            rid = area_id + "rock" + str(k)
            ids.append(rid)
            children.append({"name": "Rock " + str(k), "id": rid, "tag": "Obstacle", "layer": "Obstacle",
                             "transform": {"position": c.place(s0 + ds, l, ROAD + 17.5 + 0.6 * (k % 3))},
                             "components": [{"type": "Rigidbody", "mass": 400, "isKinematic": True, "useGravity": False},
                                            {"type": "SphereCollider", "radius": 1.1}]})
        first = min(ds for ds, _ in rocks)
        last = max(ds for ds, _ in rocks)
        children.append(self.rock_arch(s0 + first - 3, s0 + last + 3))
        children.append(self.trigger_end(area_id, s0 + last + 28))
        self.area_objects.append({"name": name, "components": [
            {"type": "Area", "id": area_id, "activeOnLoop": lap, "trapType": "Rocks", "startPoint": area_id + "start",
             "_rigidbodies": ids, "changeCameraOffset": True, "backCamera": 14, "upCamera": 7}],
            "children": children})

    def rock_arch(self, s_front, s_back):
        """A sandstone arch over the road: two pillars beyond the shoulders carry a hollow block whose
        cavity, open below, spans the rocks. Its lowest edge stays 15 m above the road, above the follow
        camera's path, and its pillars stand beyond the camera's side of the road."""
        c = self.course
        mid = (s_front + s_back) / 2
        depth = s_back - s_front          # inner length of the cavity along the road
        pos = c.place(mid, 1.0, ROAD)
        yaw = c.yaw(mid)
        inner_left, inner_right = 6.5, -5.5  # the cavity's inner side faces, metres left of the course line
        def box(name, x0, x1, y0, y1, z0, z1):
            # x: metres left of the arch's centre line (local -x), z along the road
            return {"name": name, "layer": "Scenery",
                    "transform": {"position": [round(-(x0 + x1) / 2, 2), round((y0 + y1) / 2, 2), round((z0 + z1) / 2, 2)]},
                    "components": [{"type": "BoxCollider", "size": [round(abs(x1 - x0), 2), round(y1 - y0, 2), round(z1 - z0, 2)]}]}
        half = depth / 2
        wall = 1.5
        top = 22.0
        bottom = 15.0
        parts = [
            box("Front Wall", inner_right - wall, inner_left + wall, bottom, top, -half - wall, -half),
            box("Back Wall", inner_right - wall, inner_left + wall, bottom, top, half, half + wall),
            box("Left Wall", inner_left, inner_left + wall, bottom, top, -half, half),
            box("Right Wall", inner_right - wall, inner_right, bottom, top, -half, half),
            box("Roof", -23, 23, top, top + 2, -half - wall, half + wall),
            box("Left Pillar", 20, 23, 0, top, -half - wall, half + wall),
            box("Right Pillar", -23, -20, 0, top, -half - wall, half + wall),
        ]
        return {"name": "Rock Arch", "transform": {"position": pos, "rotation": [0, yaw, 0]}, "children": parts}

    def prop_area(self, name, s0):
        c = self.course
        area_id = self.new_area()
        children = [self.trigger_start(area_id, s0)]
        children.append({"instance": "templates/destroyable_cactus", "id": area_id + "cactus", "name": "Cactus",
                         "transform": {"position": c.place(s0 + 25, -6, ROAD)},
                         "fields": {"Destroyable": {"isEnabled": False}}})
        # A warning boom swings down over the shoulder as the player arrives.
        boom_at = c.place(s0 + 20, -12, ROAD + 3)
        yaw = c.yaw(s0 + 20)
        children.append({"name": "Warning Boom", "id": area_id + "boom",
                         "transform": {"position": boom_at, "rotation": [0, yaw, 80]},
                         "components": [{"type": "Animation", "id": area_id + "anim", "keys": [
                             {"time": 0, "localPosition": boom_at, "localRotation": [0, yaw, 80]},
                             {"time": 0.6, "localPosition": boom_at, "localRotation": [0, yaw, 30]},
                             {"time": 1.2, "localPosition": boom_at, "localRotation": [0, yaw, 0]}]}]})
        children.append(self.trigger_end(area_id, s0 + 60))
        self.area_objects.append({"name": name, "components": [
            {"type": "Area", "id": area_id, "trapType": "Destroyable", "startPoint": area_id + "start",
             "destroyable": area_id + "cactus", "animation": area_id + "anim"}], "children": children})

    def spectators(self, places):
        for k, (s, l) in enumerate(places):
            self.props.append({"instance": "templates/ragdoll_figure", "name": "Spectator " + str(k),
                               "transform": {"position": self.course.place(s, l, ROAD),
                                             "rotation": [0, self.course.yaw(s) + 90, 0]}})

    def crates(self, places):
        for k, (s, l) in enumerate(places):
            self.props.append({"instance": "templates/crate_stack", "name": "Crates " + str(k),
                               "transform": {"position": self.course.place(s, l, ROAD), "rotation": [0, self.course.yaw(s), 0]}})

    def repairs(self, places):
        for k, (s, l) in enumerate(places):
            self.props.append({"instance": "templates/repair_crate", "name": "Repair " + str(k),
                               "transform": {"position": self.course.place(s, l, ROAD + 0.8)}})

    def push_pads(self, places):
        for k, (s, l) in enumerate(places):
            self.props.append({"instance": "templates/push_pad", "name": "Push Pad " + str(k),
                               "transform": {"position": self.course.place(s, l, ROAD + 0.05), "rotation": [0, self.course.yaw(s), 0]}})

    def infield_volume(self, clearance=16.0):
        """The largest box round the course's centre that keeps `clearance` metres from the course line:
        a car there has left the road."""
        pts = self.course.points[::20]
        cx = sum(p[0] for p in self.anchors) / len(self.anchors)
        cz = sum(p[2] for p in self.anchors) / len(self.anchors)
        hx, hz = 1.0, 1.0
        def clear(hx, hz):
            for p in pts:
                dx = max(abs(p[0] - cx) - hx, 0)
                dz = max(abs(p[2] - cz) - hz, 0)
                if math.hypot(dx, dz) < clearance: return False
            return True
        grown = True
        while grown:
            grown = False
            if clear(hx + 1, hz): hx += 1; grown = True
            if clear(hx, hz + 1): hz += 1; grown = True
        return {"name": "Out Of Course", "transform": {"position": [round(cx, 1), 0.7, round(cz, 1)]},
                "components": [{"type": "BoxCollider", "isTrigger": True, "size": [2 * hx, 3, 2 * hz]},
                               {"type": "TriggerGameOver"}]}

    def road(self, segments, half_width=11):
        """The course object: its bezier path, the special stretches and the road mesh built along it."""
        return {"name": "Course", "id": self.id("course"), "layer": "Track", "components": [
            {"type": "BezierPath", "points": self.anchors, "isClosed": True, "controlMode": "Automatic",
             "vertexSpacing": 1, "defaultSplineOffset": 9, "roadWith": 2 * half_width},
            {"type": "SpecialSegments", "m_OffsetRange": [
                {"start": a, "end": b, "maxSpeed": v, "maxOffset": o, "brakingPower": 0.05} for a, b, v, o in segments]},
            {"type": "CourseRoad", "halfWidth": half_width, "shoulderWidth": 3, "shoulderDrop": 0.3,
             "heightBelowPath": 0.75, "sampleSpacing": 2}]}

    def camera_path(self, points=None, out=12.0, height=6):
        """The path the follow camera rides: outside the course, `out` metres from each anchor."""
        if points is None:
            cx = sum(p[0] for p in self.anchors) / len(self.anchors)
            cz = sum(p[2] for p in self.anchors) / len(self.anchors)
            points = []
            for p in self.anchors:
                d = norm([p[0] - cx, 0, p[2] - cz])
                points.append([round(p[0] + d[0] * out, 1), height, round(p[2] + d[2] * out, 1)])
        return {"name": "CameraPath", "id": self.id("cameraPath"), "components": [
            {"type": "BezierPath", "points": points, "isClosed": True, "controlMode": "Automatic"}]}

    def build(self, name, config, segments, ground, spawn, camera_points=None, active=False):
        c = self.course
        spawn_pos = c.place(spawn, 0, 0.75)
        objs = [
            {"name": "LevelManager", "components": [
                {"type": "LevelManager", "config": config, "playerSpawn": self.id("spawn"), "playerVehicle": "player",
                 "playerPath": self.id("course"), "cameraPath": self.id("cameraPath")}]},
            {"name": "Ground", "transform": {"position": ground[0]},
             "components": [{"type": "BoxCollider", "size": ground[1]}]},
            self.road(segments),
            self.camera_path(camera_points),
            {"name": "PlayerSpawn", "id": self.id("spawn"),
             "transform": {"position": spawn_pos, "rotation": [0, c.yaw(spawn), 0]}},
            {"name": "AreaManager", "components": [{"type": "AreaManager", "areas": self.areas}],
             "children": self.area_objects},
            self.volume("Lap Line", 1.0, 0, [26, 4, 2], [{"type": "Meta"}]),
            self.infield_volume(),
        ] + self.props
        return {"name": name, "id": self.id(""), "active": active, "children": objs}


# ---- the three levels ----

def level_one():
    """About 520 m in six areas: both bots, rocks, the red bot, a cactus, the green bot, rocks from the
    second lap on."""
    b = LevelBuilder(1, [[0.0, 0.75, 0.0], [70.0, 0.75, 0.0], [112.0, 0.75, 14.0], [126.0, 0.75, 56.0],
                         [105.0, 0.75, 98.0], [63.0, 0.75, 104.0], [28.0, 0.75, 90.0], [-14.0, 0.75, 97.0],
                         [-56.0, 0.75, 84.0], [-70.0, 0.75, 42.0], [-49.0, 0.75, 7.0]])
    b.bot_area("Area 1 Both Bots", 40, True, True, crash_camera=True)
    b.rocks_area("Area 2 Rocks", 160)
    b.bot_area("Area 3 Red Bot", 235, True, False, drive=True)
    b.prop_area("Area 4 Cactus", 330)
    b.bot_area("Area 5 Green Bot", 380, False, True, drive=True)
    b.rocks_area("Area 6 Rocks Second Lap", 455, lap=2)
    b.spectators(((205, -12.5), (300, 12.5)))
    b.crates(((120, -6), (280, -9), (420, 8)))
    b.repairs(((145, -6), (365, -6)))
    b.push_pads(((215, 8), (455, 8)))
    camera = [[-3.0, 6, -6.0], [75.4, 6, -6.0], [122.4, 6, 9.7], [138.1, 6, 56.7], [114.6, 6, 103.8],
              [67.6, 6, 110.5], [28.4, 6, 94.8], [-18.7, 6, 102.6], [-65.7, 6, 88.1], [-81.4, 6, 41.0],
              [-57.9, 6, 1.8]]
    return b, b.build("Level 1", "assets/levels/first_config",
                      [(70, 245, 60, 6), (340, 498, 60, 6), (240, 345, 45, 5)],
                      ([30, -1.5, 50], [400, 1, 300]), 5, camera, active=True)


def level_two():
    """About 680 m in six areas, faster, with more damage per hit: both bots, rocks, the red bot, a second
    rock fall of five rocks, the green bot, and both bots together again at the end of the lap."""
    b = LevelBuilder(2, [[0.0, 0.75, 0.0], [80.0, 0.75, -6.0], [140.0, 0.75, 10.0], [170.0, 0.75, 60.0],
                         [150.0, 0.75, 115.0], [95.0, 0.75, 135.0], [40.0, 0.75, 118.0], [-20.0, 0.75, 130.0],
                         [-75.0, 0.75, 105.0], [-90.0, 0.75, 50.0], [-60.0, 0.75, 8.0]])
    b.bot_area("Area 1 Both Bots", 40, True, True, crash_camera=True)
    b.rocks_area("Area 2 Rocks", 170)
    b.bot_area("Area 3 Red Bot", 250, True, False, drive=True)
    b.rocks_area("Area 4 Rocks", 345, rocks=((28, 0.5), (31, 2.5), (34, -1.0), (37, 1.5), (40, 3.5)))
    b.bot_area("Area 5 Green Bot", 420, False, True, drive=True)
    b.bot_area("Area 6 Both Bots", 550, True, True, drive=True)
    b.spectators(((215, -12.5), (330, 12.5), (470, -12.5)))
    b.crates(((130, -6), (300, -9), (540, 8)))
    b.repairs(((155, -6), (460, -6)))
    b.push_pads(((230, 8), (560, 8)))
    return b, b.build("Level 2", "assets/levels/second_config",
                      [(70, 260, 65, 6), (260, 400, 50, 5), (400, 660, 65, 6)],
                      ([40, -1.5, 60], [460, 1, 340]), 5)


def level_three():
    """About 790 m in eight areas, the fastest and narrowest, with the most damage per hit: three rock
    falls, a cactus, the bots together twice and alone once each."""
    b = LevelBuilder(3, [[0.0, 0.75, 0.0], [90.0, 0.75, 0.0], [160.0, 0.75, 20.0], [190.0, 0.75, 80.0],
                         [165.0, 0.75, 140.0], [105.0, 0.75, 160.0], [50.0, 0.75, 135.0], [0.0, 0.75, 160.0],
                         [-60.0, 0.75, 150.0], [-100.0, 0.75, 100.0], [-95.0, 0.75, 40.0], [-55.0, 0.75, 5.0]])
    b.bot_area("Area 1 Both Bots", 40, True, True, crash_camera=True)
    b.rocks_area("Area 2 Rocks", 170)
    b.bot_area("Area 3 Red Bot", 250, True, False, drive=True)
    b.rocks_area("Area 4 Rocks", 350, rocks=((28, 0.5), (31, 2.5), (34, -1.0), (37, 1.5), (40, 3.5)))
    b.bot_area("Area 5 Green Bot", 420, False, True, drive=True)
    b.prop_area("Area 6 Cactus", 530)
    b.rocks_area("Area 7 Rocks", 590, rocks=((28, -0.5), (32, 1.5), (36, 3.5), (40, 0.5)))
    b.bot_area("Area 8 Both Bots", 660, True, True, drive=True)
    b.spectators(((215, -12.5), (330, 12.5), (470, -12.5), (640, 12.5)))
    b.crates(((130, -6), (300, -9), (560, 8), (640, -8)))
    b.repairs(((155, -6), (500, -6)))
    b.push_pads(((230, 8), (575, 8)))
    return b, b.build("Level 3", "assets/levels/third_config",
                      [(70, 250, 70, 5.5), (250, 420, 55, 5), (420, 800, 70, 5.5)],
                      ([45, -1.5, 80], [500, 1, 380]), 5)


CONFIGS = {
    "first_config": {"damageMultiplier": 2},
    "second_config": {"damageMultiplier": 2.5},
    "third_config": {"damageMultiplier": 2.75},
}


def shared_objects(level_ids):
    def panel(kind, title, buttons):
        children = [{"name": "Title", "components": [{"type": "UIRect", "anchorMin": [0.2, 0.6], "anchorMax": [0.8, 0.8]},
                                                     {"type": "Text", "text": title, "fontSize": 48}]}]
        components = [{"type": "UIRect"}, {"type": "Image", "color": "#000000A0"},
                      {"type": "Panel", "panelType": kind, "button": buttons[0][0]}]
        for k, (button_id, label) in enumerate(buttons):
            y = 0.3 - 0.15 * k
            children.append({"name": label.title().replace(" ", ""), "id": button_id,
                             "components": [{"type": "UIRect", "anchorMin": [0.35, y], "anchorMax": [0.65, y + 0.12]},
                                            {"type": "Image", "color": "#2A9D8FFF" if k == 0 else "#E9C46AFF"},
                                            {"type": "Button"}],
                             "children": [{"name": "Label", "components": [{"type": "Text", "text": label}]}]})
        if any(b == "btnNext" for b, _ in buttons):
            components.append({"type": "NextLevelButton", "button": "btnNext"})
        return {"name": kind + " Panel", "id": "panel" + kind, "active": False,
                "components": components, "children": children}

    hud_children = [
        {"name": "Loading Cover", "id": "loadingCover", "active": False,
         "components": [{"type": "UIRect"}, {"type": "Image", "color": "#000000FF"}],
         "children": [{"name": "Label", "components": [{"type": "Text", "text": "LOADING"}]}]},
        # The hit-point bar: a dark track, the fill coloured by how much is left, and "HP" with the value.
        {"name": "HP Bar", "id": "hpBar",
         "components": [{"type": "UIRect", "anchorMin": [0.05, 0.915], "anchorMax": [0.40, 0.965]},
                        {"type": "Image", "color": "#00000099"},
                        {"type": "ImageSlider", "image": "hpImage", "colorByFill": True, "label": "hpLabel",
                         "labelPrefix": "HP "}],
         "children": [
             {"name": "Fill", "components": [{"type": "UIRect"}, {"type": "Image", "id": "hpImage",
                                                                  "color": "#2EC754FF", "filled": True,
                                                                  "fillAmount": 1}]},
             {"name": "Label", "components": [{"type": "UIRect"}, {"type": "Text", "id": "hpLabel",
                                                                   "text": "HP 100", "fontSize": 18}]}]},
        panel("Start", "SANDBASH RALLY", [("btnStart", "START")]),
        panel("Win", "YOU WIN", [("btnWin", "RESTART"), ("btnNext", "NEXT LEVEL")]),
        panel("Fail", "LAP FAILED", [("btnFail", "RESTART")]),
        panel("Crash", "WRECKED", [("btnCrash", "RESTART")]),
        {"name": "Fader", "id": "fader", "active": False,
         "components": [{"type": "UIRect"}, {"type": "Image", "id": "faderImage", "color": "#00000000"},
                        {"type": "Fader", "background": "faderImage", "backgroundLabel": "faderText",
                         "color": "#00000000", "colorText": "#FFFFFF00"}],
         "children": [{"name": "Label", "components": [
             {"type": "UIRect", "anchorMin": [0.3, 0.45], "anchorMax": [0.7, 0.55]},
             {"type": "Text", "id": "faderText", "text": "NEXT LEVEL", "fontSize": 40, "color": "#FFFFFF00"}]}]},
    ]
    return [
        {"name": "GameManager", "components": [{"type": "GameManager", "references": "assets/references"}]},
        {"name": "SpawnManager", "components": [{"type": "SpawnManager"}]},
        {"instance": "templates/player_car", "id": "player", "name": "Player",
         "transform": {"position": [5, 0.75, 0], "rotation": [0, 90, 0]}},
        {"instance": "templates/main_camera", "name": "Main Camera",
         "fields": {"CameraManager": {"cameraList": [None, "chaseCamera", "towerCamera"]}}},
        # The switcher's other cameras (keys 1 and 2): a chase view behind the car and a high look-at view.
        {"name": "Chase Camera", "id": "chaseCamera", "active": False, "transform": {"position": [0, 4, -8]},
         "components": [{"type": "Camera", "fieldOfView": 60, "depth": 1},
                        {"type": "CameraFollow", "target": "player", "forward": -8, "up": 3.5, "right": 0}]},
        {"name": "Tower Camera", "id": "towerCamera", "active": False, "transform": {"position": [30, 45, -40]},
         "components": [{"type": "Camera", "fieldOfView": 50, "depth": 1},
                        {"type": "CameraLookAt", "target": "player", "rotSpeed": 0.2}]},
        {"instance": "templates/audio_manager", "name": "AudioManager",
         "children": [{"name": "Music", "components": [{"type": "MusicOnStart", "track": 1}]}]},
        {"name": "HUD", "components": [
            {"type": "HUDManager", "playerHPSlider": "hpBar", "startButton": "btnStart",
             "panelsList": ["panelStart", "panelWin", "panelFail", "panelCrash"],
             "buttonsList": ["btnStart", "btnWin", "btnNext", "btnFail", "btnCrash"],
             "restartButtonsList": ["btnWin", "btnFail", "btnCrash"], "loadingScreen": "loadingCover"}],
         "children": hud_children},
        # Debris thrown off a level stops costing the physics step once it has fallen this far.
        {"name": "Kill Floor", "components": [{"type": "KillFloor", "height": ROAD - 50}]},
        # Before the level objects: it wakes first and can switch the first one off before it wakes.
        {"name": "LevelLoader", "components": [{"type": "LevelLoader", "fader": "fader", "levels": level_ids}]},
    ]


def main():
    built = [level_one(), level_two(), level_three()]
    objs = shared_objects([b.id("") for b, _ in built]) + [level for _, level in built]
    body = ",\n    ".join(json.dumps(o, indent=2).replace("\n", "\n    ") for o in objs)
    out = '{\n  "objects": [\n    ' + body + "\n  ]\n}\n"
    json.loads(out)
    open(LEVEL, "w").write(out)
    for name, fields in CONFIGS.items():
        config = {"type": "LevelConfigSO", "fields": dict({"autoStart": True, "collisionForceMultiplier": 1},
                                                        **fields, botTemplate1="templates/bot_car_red",
                                                        botTemplate2="templates/bot_car_green", botTemplate3=None)}
        with open(os.path.join(ROOT, "data", "assets", "levels", name + ".json"), "w") as f:
            f.write(json.dumps(config, indent=2) + "\n")
    for b, _ in built:
        print("level %d: course %.1f m, %d areas" % (b.number, b.course.length, len(b.areas)))
    print("wrote " + LEVEL)


if __name__ == "__main__":
    main()
