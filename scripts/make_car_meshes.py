#!/usr/bin/env python3
"""Makes the cars' and props' meshes and their templates under data/.

Meshes (data/assets/meshes/*.json): the dentable body shell of a few thousand vertices, the cabin and the
detachable parts (hood, bumpers, doors) each with a wrecked twin of the same vertex order, wheels, crates
and the pieces of the props. Templates (data/templates/): the player's car, the red and the green bot,
a ragdoll figure, a stack of loose crates, a destructible cactus, a repair crate and a push pad.

Standard library only; the output is deterministic, so running it again changes nothing.
    python3 scripts/make_car_meshes.py
"""

import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
MESHES = "assets/meshes"


# ---- mesh building ------------------------------------------------------------------------------------

def box_grid(half, centre=(0.0, 0.0, 0.0), div=(1, 1, 1)):
    """A box with each face a grid of its own vertices; triangles face outwards (front normal =
    cross(b - a, c - a)). Returns (vertices, triangles)."""
    hx, hy, hz = half
    cx, cy, cz = centre
    nx, ny, nz = div
    verts, tris = [], []

    def face(origin, u, v, nu, nv):
        base = len(verts)
        for j in range(nv + 1):
            for i in range(nu + 1):
                verts.append([origin[k] + u[k] * i / nu + v[k] * j / nv for k in range(3)])
        for j in range(nv):
            for i in range(nu):
                a = base + j * (nu + 1) + i
                b, c, d = a + 1, a + nu + 2, a + nu + 1
                tris.extend([a, b, c, a, c, d])

    x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
    X, Y, Z = 2 * hx, 2 * hy, 2 * hz
    # Each face: origin, u, v with cross(u, v) along the outward normal.
    face((x0, y1, z0), (0, 0, Z), (X, 0, 0), nz, nx)   # top    (+y): cross(z, x) = +y
    face((x0, y0, z0), (X, 0, 0), (0, 0, Z), nx, nz)   # bottom (-y): cross(x, z) = -y
    face((x1, y0, z0), (0, Y, 0), (0, 0, Z), ny, nz)   # right  (+x): cross(y, z) = +x
    face((x0, y0, z0), (0, 0, Z), (0, Y, 0), nz, ny)   # left   (-x): cross(z, y) = -x
    face((x0, y0, z1), (X, 0, 0), (0, Y, 0), nx, ny)   # front  (+z): cross(x, y) = +z
    face((x0, y0, z0), (0, Y, 0), (X, 0, 0), ny, nx)   # back   (-z): cross(y, x) = -z
    return verts, tris


def cylinder_x(radius, width, segments=16):
    """A wheel: a cylinder around the x axis, caps with their own vertices."""
    verts, tris = [], []
    hw = width / 2
    ring = [(math.cos(2 * math.pi * s / segments), math.sin(2 * math.pi * s / segments)) for s in range(segments)]
    for side in (-hw, hw):
        for c, s in ring:
            verts.append([side, radius * s, radius * c])
    for s in range(segments):
        a, b = s, (s + 1) % segments
        c, d = b + segments, a + segments
        tris.extend([a, c, b, a, d, c])
    for side, flip in ((-hw, True), (hw, False)):
        centre = len(verts)
        verts.append([side, 0.0, 0.0])
        for c, s in ring:
            verts.append([side, radius * s, radius * c])
        for s in range(segments):
            a, b = centre + 1 + s, centre + 1 + (s + 1) % segments
            tris.extend([centre, a, b] if flip else [centre, b, a])
    return verts, tris


def normals_of(verts, tris):
    n = [[0.0, 0.0, 0.0] for _ in verts]
    for t in range(0, len(tris), 3):
        a, b, c = (verts[i] for i in tris[t:t + 3])
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        f = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        for i in tris[t:t + 3]:
            for k in range(3):
                n[i][k] += f[k]
    out = []
    for v in n:
        length = math.sqrt(sum(x * x for x in v)) or 1.0
        out.append([v[0] / length, v[1] / length, v[2] / length])
    return out


def noise(x, y, z, seed):
    """Smooth deterministic ripple in -1..1."""
    return (math.sin(x * 7.1 + seed) * math.cos(z * 5.3 + 2 * seed) + math.sin(y * 9.7 + 3 * seed) * 0.5) / 1.5


def r4(values):
    return [[round(c, 4) + 0.0 for c in v] for v in values]


def write_mesh(name, verts, tris):
    path = os.path.join(ROOT, MESHES, name + ".json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    norms = normals_of(verts, tris)
    lines = ['{', '  "type": "Mesh",', '  "fields": {', '    "name": %s,' % json.dumps(name)]
    lines.append('    "vertices": [' + ", ".join(json.dumps(v) for v in r4(verts)) + '],')
    lines.append('    "normals": [' + ", ".join(json.dumps(v) for v in r4(norms)) + '],')
    lines.append('    "triangles": ' + json.dumps(tris))
    lines += ['  }', '}']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return MESHES + "/" + name


def pair(name, verts, tris, wreck):
    """An intact mesh and its wrecked twin (same vertices, same order, moved by `wreck`)."""
    intact = write_mesh(name, verts, tris)
    wrecked = write_mesh(name + "_wrecked", [wreck(v) for v in verts], tris)
    return intact, wrecked


# ---- the car's pieces ---------------------------------------------------------------------------------

def shell():
    # The body shell under the cabin: 1.7 x 0.7 x 3.9 m, its top slightly crowned.
    verts, tris = box_grid((0.85, 0.35, 1.95), (0, 0.1, 0), (20, 10, 40))
    for v in verts:
        if v[1] > 0.44:
            v[1] += 0.04 * (1 - (v[0] / 0.85) ** 2)
    return write_mesh("car_body", verts, tris)


def cabin():
    verts, tris = box_grid((0.72, 0.25, 0.85), (0, 0.7, -0.35), (12, 6, 16))

    def wreck(v):
        x, y, z = v
        h = (y - 0.45) / 0.5  # 0 at the base, 1 at the roof
        squash = 0.55 * h
        return [x * (1 + 0.08 * h) + 0.03 * noise(x, y, z, 1), 0.45 + (y - 0.45) * (1 - squash) + 0.03 * noise(
            x, y, z, 2), z + 0.05 * h * math.sin(x * 3)]

    return pair("car_cabin", verts, tris, wreck)


def hood():
    verts, tris = box_grid((0.78, 0.025, 0.65), (0, 0.5, 1.25), (8, 1, 6))

    def wreck(v):
        x, y, z = v
        bulge = 0.18 * math.cos(x / 0.78 * math.pi / 2) * math.sin((z - 0.6) / 1.3 * math.pi)
        return [x * 0.96, y + bulge + 0.02 * noise(x, y, z, 3), z - 0.12 * (z - 0.6)]

    return pair("car_hood", verts, tris, wreck)


def bumper(front):
    zc = 2.05 if front else -2.05
    verts, tris = box_grid((0.9, 0.14, 0.1), (0, -0.12, zc), (10, 2, 1))
    sign = 1 if front else -1

    def wreck(v):
        x, y, z = v
        push = 0.22 * (1 - (x / 0.9) ** 2)
        return [x, y - 0.04 * (1 - (x / 0.9) ** 2) + 0.015 * noise(x, y, z, 4), z - sign * push]

    return pair("car_bumper_front" if front else "car_bumper_rear", verts, tris, wreck)


def door(left):
    xc = -0.88 if left else 0.88
    verts, tris = box_grid((0.025, 0.3, 0.6), (xc, 0.1, 0.1), (1, 5, 8))
    sign = -1 if left else 1

    def wreck(v):
        x, y, z = v
        push = 0.16 * math.cos((y - 0.1) / 0.3 * math.pi / 2) * math.cos((z - 0.1) / 0.6 * math.pi / 2)
        return [x - sign * push + 0.01 * noise(x, y, z, 5), y, z]

    return pair("car_door_left" if left else "car_door_right", verts, tris, wreck)


def simple_meshes():
    out = {}
    v, t = cylinder_x(0.33, 0.24)
    out["wheel"] = write_mesh("car_wheel", v, t)
    v, t = box_grid((0.16, 0.06, 0.02), (0, 0, 0))
    out["light"] = write_mesh("car_headlight", v, t)
    v, t = box_grid((0.45, 0.45, 0.45))
    out["crate"] = write_mesh("crate", v, t)
    v, t = box_grid((0.2, 1.0, 0.2), (0, 1.0, 0))
    out["cactus_trunk"] = write_mesh("cactus_trunk", v, t)
    v, t = box_grid((0.12, 0.35, 0.12), (0, 0.35, 0))
    out["cactus_arm"] = write_mesh("cactus_arm", v, t)
    v, t = box_grid((3.0, 0.05, 2.0))
    out["pad"] = write_mesh("push_pad", v, t)
    return out


# ---- templates ----------------------------------------------------------------------------------------

WHEELS = [("FL", -0.8, 1.3, 1), ("FR", 0.8, 1.3, 1), ("RL", -0.8, -1.3, 0), ("RR", 0.8, -1.3, 0)]


def car_template(kind, meshes, pieces):
    """kind: "player", "red" or "green"."""
    player = kind == "player"
    colour = {"player": "#F2C230", "red": "#D7263D", "green": "#2A9D4F"}[kind]
    vehicle = {
        "type": "Vehicle",
        "IsPlayer": player,
        "spline": "car",
        "setup": "assets/vehicles/player_setup",
        "centerOfMass": "com",
        "wheels": [{"dummy": "pivot" + n, "visual": "model" + n, "rotation": "spin" + n, "steer": s, "radius": 0.33}
                   for n, _, _, s in WHEELS],
    }
    if player:
        vehicle.update({"maxForwardSpeed": 90, "currMaxForwardSpeed": 90})
    else:
        vehicle.update({"vehicleID": 1 if kind == "red" else 2, "botType": "Bot1" if kind == "red" else "Bot2",
                        "maxForwardSpeed": 95, "currMaxForwardSpeed": 95})
    vehicle.update({
        "acceleration": 8,
        "brakingPower": 2,
        "steerPower": 30,
        "frontGrip": 1,
        "rearGrip": 1.1,
        "layerMask": ["Track"],
        "suspensionLength": 0.5,
        "suspensionSpring": 20000,
        "suspensionDamping": 2500,
        "deformSetup": "assets/vehicles/car_deform",
        "attacker": "attacker",
        "partsList": ["hood", "bumperFront", "bumperRear", "doorLeft", "doorRight"],
        "partWheels": ["model" + n for n, _, _, _ in WHEELS],
        "partDeformers": ["shell"],
        "partMorphers": ["cabin", "hood", "bumperFront", "bumperRear", "doorLeft", "doorRight"],
    })

    children = [{"name": "CenterOfMass", "id": "com", "transform": {"position": [0, -0.2, 0.05]}}]
    for n, x, z, _ in WHEELS:
        children.append({"name": "Wheel%s Pivot" % n, "id": "pivot" + n, "transform": {"position": [x, 0, z]}})
        children.append({
            "name": "Wheel%s Model" % n,
            "id": "model" + n,
            "tag": "DestroPart",
            "layer": "vPart",
            "transform": {"position": [x, -0.38, z]},
            "components": [
                {"type": "SphereCollider", "radius": 0.33, "enabled": False},
                {"type": "VehiclePartWheel", "wheelIndex": [w[0] for w in WHEELS].index(n), "weight": 15},
            ],
            "children": [{
                "name": "Wheel%s Spin" % n,
                "id": "spin" + n,
                "components": [{"type": "MeshFilter", "mesh": meshes["wheel"]},
                               {"type": "MeshRenderer", "color": "#222222"}],
            }],
        })
    children.append({
        "name": "Attacker",
        "id": "attacker",
        "tag": "Attacker",
        "layer": "Attacker",
        "transform": {"position": [0, 0.05, 2.05]},
        "components": [{"type": "BoxCollider", "size": [1.6, 0.5, 0.5]}],
    })
    children.append({
        "name": "Sparks",
        "id": "sparks",
        "components": [{"type": "ParticleSystem", "burstCount": 20, "startSpeed": 5, "startLifetime": 0.5}],
    })

    def part(name, pid, mesh_pair, weight, detach, extra_children=None, hide=None):
        intact, wrecked = mesh_pair
        obj = {
            "name": name,
            "id": pid,
            "tag": "DestroPart",
            "layer": "vPart",
            "components": [
                {"type": "MeshFilter", "mesh": intact},
                {"type": "MeshRenderer", "color": colour},
                {"type": "MeshCollider", "convex": True, "enabled": False},
                {"type": "MeshMorpher", "m_MorphMesh": wrecked},
                {"type": "VehiclePart", "weight": weight, "collisionForceDetach": detach,
                 "disableOnDamage": hide or []},
            ],
        }
        if extra_children:
            obj["children"] = extra_children
        return obj

    lights = [{"name": "Headlight" + side, "id": "light" + side, "transform": {"position": [x, -0.05, 2.16]},
               "components": [{"type": "MeshFilter", "mesh": meshes["light"]},
                              {"type": "MeshRenderer", "color": "#FFF6D0", "castShadows": False}]}
              for side, x in (("L", -0.6), ("R", 0.6))]
    body = {
        "name": "Body",
        "id": "body",
        "components": [{"type": "VelocityRotation", "car": "car"}],
        "children": [
            {"name": "Shell", "id": "shell", "components": [
                {"type": "MeshFilter", "mesh": pieces["shell"]},
                {"type": "MeshRenderer", "color": colour},
                {"type": "MeshDeformer"}]},
            {"name": "Cabin", "id": "cabin", "components": [
                {"type": "MeshFilter", "mesh": pieces["cabin"][0]},
                {"type": "MeshRenderer", "color": "#8FB8DE"},
                {"type": "MeshMorpher", "m_MorphMesh": pieces["cabin"][1]}]},
            part("Hood", "hood", pieces["hood"], 12, 40),
            part("BumperFront", "bumperFront", pieces["bumperFront"], 8, 25, lights, ["lightL", "lightR"]),
            part("BumperRear", "bumperRear", pieces["bumperRear"], 8, 25),
            part("DoorLeft", "doorLeft", pieces["doorLeft"], 15, 55),
            part("DoorRight", "doorRight", pieces["doorRight"], 15, 55),
        ],
    }
    children.append(body)
    # On the root, not below the rolling body: a collider that moved every step would rebuild the car's shape.
    children.append({"name": "CrumpleZone", "id": "crumple", "transform": {"position": [0, 0.1, -1.9]},
                     "components": [{"type": "BoxCollider", "size": [1.5, 0.4, 0.2]},
                                    {"type": "VehiclePartCollider", "axis": [0, 0, -1], "strength": 0.02}]})

    root_components = [
        {"type": "Rigidbody", "mass": 1000, "angularDrag": 0.5, "interpolation": "Interpolate"},
        {"type": "BoxCollider", "center": [0, 0.15, 0], "size": [1.8, 0.9, 4.0]},
        vehicle,
        {"type": "VehicleSplineFollow2"},
        {"type": "VehicleParticles", "hitCrash": "sparks"},
    ]
    if not player:  # the player's car gets its sounds where a level places it
        children.append({"instance": "templates/car_sounds", "name": "Sounds"})
    name = {"player": "PlayerCar", "red": "RedBot", "green": "GreenBot"}[kind]
    return {"template": {"name": name, "tag": "Player" if player else "Bot", "layer": "Vehicle",
                         "components": root_components, "children": children, "id": "car"}}


def ragdoll_template():
    # A standing figure of seven blocks with small gaps, stiff until a car enters the volume in front.
    blocks = [("Pelvis", [0, 0.95, 0], [0.36, 0.2, 0.22], 12), ("Torso", [0, 1.32, 0], [0.42, 0.5, 0.24], 20),
              ("Head", [0, 1.78, 0], [0.22, 0.24, 0.22], 5), ("ArmL", [-0.32, 1.3, 0], [0.14, 0.56, 0.14], 4),
              ("ArmR", [0.32, 1.3, 0], [0.14, 0.56, 0.14], 4), ("LegL", [-0.1, 0.42, 0], [0.15, 0.8, 0.16], 8),
              ("LegR", [0.1, 0.42, 0], [0.15, 0.8, 0.16], 8)]
    pieces = [{"name": n, "tag": "DestroPart", "layer": "DestroPart", "transform": {"position": p},
               "components": [{"type": "Rigidbody", "mass": m, "isKinematic": True},
                              {"type": "BoxCollider", "size": s},
                              {"type": "MeshRenderer", "color": "#C98B5E", "drawColliders": True}]}
              for n, p, s, m in blocks]
    return {"template": {"name": "RagdollFigure", "children": [
        {"name": "Figure", "id": "figure", "components": [{"type": "RagdollCtrl"}], "children": pieces},
        {"name": "Trigger", "transform": {"position": [0, 1, 0]}, "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [5, 2, 5]},
            {"type": "RagdollActivator", "mRagdoll": "figure", "collisionLayerMask": ["Vehicle"],
             "mAddFakeCollisionForce": True}]},
    ]}}


def crate_stack_template(meshes):
    spots = [[-0.5, 0.45, 0], [0.5, 0.45, 0], [0, 0.45, 0.95], [-0.5, 1.36, 0], [0.5, 1.36, 0], [0, 2.27, 0]]
    crates = [{"name": "Crate%d" % i, "id": "crate%d" % i, "tag": "DestroPart", "layer": "DestroPart",
               "transform": {"position": p, "rotation": [0, 8 * i, 0]},
               "components": [{"type": "MeshFilter", "mesh": meshes["crate"]},
                              {"type": "MeshRenderer", "color": "#A0703C"}]}
              for i, p in enumerate(spots)]
    return {"template": {"name": "CrateStack", "components": [
        {"type": "SphereCollider", "isTrigger": True, "center": [0, 1.1, 0], "radius": 2},
        {"type": "RBActivator", "useRestorePos": True, "parts": [c["id"] for c in crates]},
    ], "children": crates}}


def cactus_template(meshes):
    pieces = [("Trunk", meshes["cactus_trunk"], [0, 0, 0], [0, 0, 0]),
              ("ArmLeft", meshes["cactus_arm"], [-0.32, 0.9, 0], [0, 0, 35]),
              ("ArmRight", meshes["cactus_arm"], [0.32, 1.2, 0], [0, 0, -35])]
    children = [{"name": n, "id": n.lower(), "tag": "DestroPart", "layer": "DestroPart",
                 "transform": {"position": p, "rotation": r},
                 "components": [{"type": "MeshFilter", "mesh": m}, {"type": "MeshRenderer", "color": "#3E8E41"}]}
                for n, m, p, r in pieces]
    return {"template": {"name": "Cactus", "components": [
        {"type": "SphereCollider", "isTrigger": True, "center": [0, 1.1, 0], "radius": 2},
        {"type": "Destroyable", "useRestorePos": True, "parts": [c["id"] for c in children],
         "sound": "crashCactus", "soundVolume": 1, "destroyEffect": "None", "disableAfterHit": True,
         "disableTime": 2},
    ], "children": children}}


def repair_crate_template(meshes):
    # Tagged "Bonus": driving into it costs no hit points; the player's car comes out repaired.
    return {"template": {"name": "RepairCrate", "tag": "Bonus", "layer": "Bonus", "components": [
        {"type": "MeshFilter", "mesh": meshes["crate"]},
        {"type": "MeshRenderer", "color": "#3FA7D6"},
        {"type": "SphereCollider", "isTrigger": True, "center": [0, 0.6, 0], "radius": 1.6},
        {"type": "Destroyable", "useRestorePos": True, "sound": "crashSmall", "soundVolume": 0.8,
         "destroyEffect": "Restore", "disableAfterHit": True, "disableTime": 1.5},
    ]}}


def push_pad_template(meshes):
    # A jump pad: the player's car is thrown up and a little away from the goal behind the pad.
    return {"template": {"name": "PushPad", "components": [
        {"type": "BoxCollider", "isTrigger": True, "center": [0, 0.5, 0], "size": [6, 1, 4]},
        {"type": "AddForce", "goal": "goal", "forceUp": 6000},
    ], "children": [
        {"name": "Pad", "components": [{"type": "MeshFilter", "mesh": meshes["pad"]},
                                       {"type": "MeshRenderer", "color": "#F4D35E"}]},
        {"name": "Goal", "id": "goal", "transform": {"position": [0, -1, -6]}},
    ]}}


def write_json(relative, value):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2)
        f.write("\n")


def main():
    meshes = simple_meshes()
    pieces = {"shell": shell(), "cabin": cabin(), "hood": hood(), "bumperFront": bumper(True),
              "bumperRear": bumper(False), "doorLeft": door(True), "doorRight": door(False)}
    write_json("assets/vehicles/car_deform.json", {"type": "MeshDeformerSetup", "fields": {
        "radius": 0.45, "deform_multiplier": 0.012, "detach_multiplier": 1}})
    write_json("templates/player_car.json", car_template("player", meshes, pieces))
    write_json("templates/bot_car_red.json", car_template("red", meshes, pieces))
    write_json("templates/bot_car_green.json", car_template("green", meshes, pieces))
    write_json("templates/ragdoll_figure.json", ragdoll_template())
    write_json("templates/crate_stack.json", crate_stack_template(meshes))
    write_json("templates/destroyable_cactus.json", cactus_template(meshes))
    write_json("templates/repair_crate.json", repair_crate_template(meshes))
    write_json("templates/push_pad.json", push_pad_template(meshes))


if __name__ == "__main__":
    main()
