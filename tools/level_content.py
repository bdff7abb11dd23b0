"""The levels of the game scene: their roads, walls, bonus pick-ups and finish lines,
generated from a seed with a difficulty that rises from the first level to the last
(narrower gaps, more walls, tighter curves, keys closer to the walls). Prints each
level's figures and draws them into docs/difficulty.svg.

The level played is the stored level number modulo the level count, and the theme is
that number modulo the theme count: an odd count sends each road round every theme
before it comes back in the same one.
"""
import math
import random
from pathlib import Path

from shop_content import comp, obj

ROOT = Path(__file__).resolve().parent.parent
LEVEL_COUNT = 31
ROAD_HALF_WIDTH = 3.0
MAX_OFFSET = 2.4          # the runner's sideways limit
START = 0.02              # start position on each path
SPEED = 9.0
WALL_DEPTH = 0.6
# The widest runner (the second adult, arms and belly) and the bot's clearance: every
# way through leaves room for both on the runner's reach.
WIDEST_RUNNER = 0.5
CLEARANCE = 0.25
# Where a bonus's sparks fly: in front of the camera, to the top middle of the screen
# over the level's number (60 degree view, 9:16 screen, 3 m ahead), away from the coin
# counter at the top right and the key counter at the top left.
SPARKS = "CameraRig/Main Camera/BonusSparks"
SPARKS_POINT = [0.0, 1.45, 3.0]
BONUS_COUNT = 6
BONUS_COLOUR, BONUS_GLOW = "#3fe6d2", "#b9fff4"


def lerp(a, b, t):
    return a + (b - a) * t


def path_points(rng, length, difficulty):
    """Control points of a curved road starting at the origin heading +z; the turns get
    sharper and change more often as the difficulty rises."""
    pts = [(0.0, 0.0, 0.0)]
    heading = 0.0
    x = z = 0.0
    step = 10.0
    n = int(length / step)
    turn = 0.0
    bend = lerp(12, 34, difficulty)
    every = 3 if difficulty < 0.5 else 2
    for i in range(n):
        if i % every == 0 and i > 0:
            # Bends of a steady sharpness; past 40 degrees the road turns back.
            side = -math.copysign(1, heading) if abs(heading) > 40 else rng.choice((-1, 1))
            turn = side * bend * rng.uniform(0.6, 1.0)
        heading = max(-70, min(70, heading + turn))
        x += step * math.sin(math.radians(heading))
        z += step * math.cos(math.radians(heading))
        pts.append((round(x, 2), 0.0, round(z, 2)))
    return pts


def road_length(pts):
    return sum(math.dist(a, b) for a, b in zip(pts, pts[1:]))


def wall_layout(rng, length, difficulty):
    """Walls as (percent, lateral centre, width), and the narrowest way through as the
    free road beside a wall. The first is a block in the middle, so a runner that is not
    steered always meets one; gates (a wall on each side) come in from a third of the
    way."""
    walls, gaps = [], []
    half = ROAD_HALF_WIDTH
    need = 2 * (WIDEST_RUNNER + CLEARANCE) + 0.2       # a gate's least width
    side_gap = lerp(2.3, 1.5, difficulty)               # free road beside a side wall
    p = 0.16
    first = True
    while p < 0.88:
        kinds = ["left", "right", "center", "left", "right"] + (["gate"] * 2 if difficulty > 0.3 else [])
        kind = "center" if first else rng.choice(kinds)
        first = False
        if kind in ("left", "right"):
            gap = rng.uniform(side_gap - 0.1, side_gap + 0.1)
            width = 2 * half - gap
            sign = -1 if kind == "left" else 1          # a left wall leaves the right side free
            walls.append((p, sign * (half - width / 2), width))
            gaps.append(gap)
        elif kind == "center":
            w = rng.uniform(lerp(1.6, 2.7, difficulty), lerp(2.4, 3.2, difficulty))
            c = rng.uniform(-lerp(0.3, 0.5, difficulty), lerp(0.3, 0.5, difficulty))
            walls.append((p, c, w))
            gaps.append(half - w / 2 + abs(c))          # the wider side
        else:
            gate = max(need, rng.uniform(lerp(2.2, 1.6, difficulty) - 0.1, lerp(2.2, 1.6, difficulty) + 0.1))
            centre = rng.uniform(-(MAX_OFFSET - gate / 2), MAX_OFFSET - gate / 2)
            lw = centre - gate / 2 + half
            rw = half - (centre + gate / 2)
            walls.append((p, -half + lw / 2, lw))
            walls.append((p, half - rw / 2, rw))
            gaps.append(gate)
        p += rng.uniform(lerp(11, 5.5, difficulty), lerp(15, 8, difficulty)) / length
    return walls, min(gaps)


def key_spot(rng, walls, length, difficulty, index):
    """Where the level's key lies (percent, lateral) and how far it is from the nearest
    wall along the road. The first levels keep it in their longest clear stretch;
    later it sits ever closer behind a wall, on the side the wall blocks, so that
    taking it means cutting in just past the wall."""
    if index < 4:
        stops = [0.1] + sorted(p for p, _, _ in walls) + [0.9]
        a, b = max(zip(stops, stops[1:]), key=lambda s: s[1] - s[0])
        percent, lateral = (a + b) / 2, round(rng.uniform(-1.6, 1.6), 2)
    else:
        behind = lerp(7.0, 1.6, difficulty)             # metres past the wall
        starts = sorted({p for p, _, _ in walls})
        # A wall with room behind it for the key before the next one.
        room = [p for p, q in zip(starts, starts[1:] + [0.9]) if (q - p) * length > behind + 2.5]
        p = rng.choice(room[len(room) // 3:] or starts)
        blocking = [(c, w) for q, c, w in walls if q == p]
        c, w = max(blocking, key=lambda cw: cw[1])
        lateral = max(-1.8, min(1.8, c))
        percent = p + behind / length
    near = min(abs(percent - p) * length for p, _, _ in walls)
    return round(percent, 4), lateral, near


def checkers():
    """The chequered band of the finish: dark squares on the banner and across the road."""
    out = []
    n = 10
    size = (ROAD_HALF_WIDTH * 2) / n
    for k in range(n):
        x = round(-ROAD_HALF_WIDTH + size * (k + 0.5), 3)
        for row in range(2):
            if (k + row) % 2 == 0:
                out.append(obj(f"Banner{k}_{row}", position=[x, round(1.45 + row * 0.3, 3), -0.11],
                               scale=[round(size, 3), 0.3, 0.02],
                               components=[comp("MeshRenderer", mesh="Box", material="Materials/FinishStripe")]))
            if (k + row) % 2:
                out.append(obj(f"Line{k}_{row}", position=[x, -1.485, round((row - 0.5) * size, 3)],
                               scale=[round(size, 3), 0.03, round(size, 3)],
                               components=[comp("MeshRenderer", mesh="Box", material="Materials/FinishStripe")]))
    # The light squares are one band under the dark ones (fewer objects to load).
    out.append(obj("Line", position=[0, -1.49, 0], scale=[ROAD_HALF_WIDTH * 2, 0.02, round(size * 2, 3)],
                   components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]))
    return out


def bonus_visual():
    """A gem of two cones point to point with a four-point glint across it and a halo,
    spinning on a pivot that swings a little so the gem bobs."""
    spin = obj("Spin", position=[0, 0, 0.8], components=[comp("RotationScript", rotationSpeed=[0, 110, 0])],
               children=[
        obj("Top", position=[0, 0.17, 0], scale=[0.5, 0.34, 0.5],
            components=[comp("MeshRenderer", mesh="Cone", material="Materials/Bonus")]),
        obj("Bottom", position=[0, -0.17, 0], rotation=[180, 0, 0], scale=[0.5, 0.34, 0.5],
            components=[comp("MeshRenderer", mesh="Cone", material="Materials/Bonus")]),
        obj("GlintUp", scale=[0.06, 0.95, 0.06],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/BonusGlint", castShadows=False)]),
        obj("GlintAcross", scale=[0.95, 0.06, 0.06],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/BonusGlint", castShadows=False)]),
        obj("Glow", scale=[0.85, 0.85, 0.85],
            components=[comp("MeshRenderer", mesh="Sphere", material="Materials/BonusGlow", castShadows=False)])])
    return obj("Visual", position=[0, 0, -0.8], components=[
        comp("RotationScript", pingPong=True, pingPongRotation=[-7, 0, 0], pingPongTime=0.8,
             PingPongEase="InOutSine")], children=[spin])


def bonus_spots(walls):
    """Up to BONUS_COUNT spots along the road, each midway between two rows of walls
    (never inside one), spread over the level."""
    rows = sorted({p for p, _, _ in walls}) + [0.93]
    between = [(a + b) / 2 for a, b in zip([0.06] + rows, rows)]
    if len(between) <= BONUS_COUNT:
        return between
    return [between[round(k * (len(between) - 1) / (BONUS_COUNT - 1))] for k in range(BONUS_COUNT)]


def bonus(base, k, percent, rng):
    name = f"Bonus{k + 1}"
    path = f"{base}/Pickups/{name}"
    return obj(name, tag="Pickables", components=[
        comp("PathPlacement", spline=f"{base}/Path", percent=round(percent, 4),
             offset=[round(rng.uniform(-2, 2), 2), 0.8]),
        comp("SphereCollider", radius=0.4),
        comp("Pickable", feedbacksPickable=f"{path}/Burst", modelPickable=f"{path}/Visual")],
        children=[bonus_visual(),
                  # Its own burst, and sparks from here that fly to the screen.
                  obj("Burst", components=[
                      comp("ParticleSystem", playOnAwake=False, looping=False, startLifetime=0.5, startSpeed=3.0,
                           startSize=0.15, startColor=BONUS_GLOW, burstCount=0, maxParticles=64),
                      comp("FeedbackPlayer", feedbacks=[
                          {"kind": "ParticleBurst", "target": f"{path}/Burst", "count": 16},
                          {"kind": "ParticleBurst", "target": f"{SPARKS}/{name}", "count": 12, "fromPlayer": True},
                          {"kind": "Haptic", "haptic": "LightImpact"}])])])


def sparks():
    """One effect per bonus of a level: its sparks fly from the bonus to the top of the
    screen."""
    return obj("BonusSparks", position=SPARKS_POINT, children=[obj(f"Bonus{k + 1}", components=[
        # They live as long as the flight: none is left hanging at the point.
        comp("ParticleSystem", playOnAwake=False, looping=False, duration=0.1, startLifetime=0.9,
             startSpeed=2.5, startSize=0.14, startColor=BONUS_GLOW, burstCount=0, shapeRadius=0.3,
             maxParticles=24),
        comp("MagneticParticle", delayBeforeMagnet=0.25, durationLerp=0.6, distanceForCollect=0.1)])
        for k in range(BONUS_COUNT)])


def materials():
    return [
        obj("Bonus", components=[comp("Material", color=BONUS_COLOUR, emission="#0f6a62", smoothness=0.9)]),
        obj("BonusGlint", components=[comp("Material", shader="Unlit", color="#f2fffd")]),
        obj("BonusGlow", components=[comp("Material", shader="Unlit", color=BONUS_GLOW + "40", transparent=True)]),
    ]


def level(i, rng):
    name = f"Level{i + 1:02d}"
    difficulty = i / (LEVEL_COUNT - 1)
    pts = path_points(rng, lerp(90, 160, difficulty) + rng.uniform(0, 20), difficulty)
    length = road_length(pts)
    base = f"Levels/{name}"
    layout, gap = wall_layout(rng, length, difficulty)
    walls = []
    for k, (p, lateral, width) in enumerate(layout):
        walls.append(obj(f"Wall{k + 1:02d}", tag="Wall", components=[
            comp("PathPlacement", spline=f"{base}/Path", percent=round(p, 4), offset=[round(lateral, 3), 0.75]),
            comp("BoxCollider", size=[round(width, 3), 1.5, WALL_DEPTH])],
            children=[obj("Visual", scale=[round(width, 3), 1.5, WALL_DEPTH],
                          components=[comp("MeshRenderer", mesh="Box", material="Materials/Wall")])]))
    finish = obj("Finish", tag="FinishLine", components=[
        comp("PathPlacement", spline=f"{base}/Path", percent=0.97, offset=[0, 1.5]),
        comp("BoxCollider", isTrigger=True, size=[ROAD_HALF_WIDTH * 2 + 1, 3, 0.5]),
        comp("FinishLine", modelFinishLine=f"{base}/Finish/Arch")],
        children=[obj("Arch", children=[
            obj("PostLeft", position=[-ROAD_HALF_WIDTH - 0.3, 0, 0], scale=[0.4, 3, 0.4],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]),
            obj("PostRight", position=[ROAD_HALF_WIDTH + 0.3, 0, 0], scale=[0.4, 3, 0.4],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]),
            obj("Banner", position=[0, 1.6, 0], scale=[ROAD_HALF_WIDTH * 2 + 1, 0.6, 0.2],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]),
        ] + checkers())])
    key_percent, key_lateral, key_near = key_spot(rng, layout, length, difficulty, i)
    turns = [abs(math.degrees(math.atan2(b[0] - a[0], b[2] - a[2]) - math.atan2(a[0] - o[0], a[2] - o[2])))
             for o, a, b in zip(pts, pts[1:], pts[2:])]
    figures = dict(name=name, length=length, gap=gap, walls=len(layout) * 100 / length,
                   curve=sum(turns) / max(1, len(turns)), sharpest=max(turns, default=0),
                   key_near=key_near, key_risk=max(0.0, 1 - key_near / 8))
    out = obj(name, active=(i == 0), components=[
        comp("LevelData", levelSpline=f"{base}/Path", levelFinishLine=f"{base}/Finish")],
        children=[
            obj("Path", components=[comp("SplinePath", points=[list(p) for p in pts])]),
            obj("Road", components=[comp("RoadMesh", spline=f"{base}/Path", width=ROAD_HALF_WIDTH * 2),
                                    comp("MeshRenderer", mesh="Road", material="Materials/Road0")]),
            obj("Walls", children=walls),
            obj("Pickups", children=[bonus(base, k, p, rng) for k, p in enumerate(bonus_spots(layout))]),
            finish])
    # Read (and removed) by the treasure content when it lays the level's key.
    out["keySpot"] = [key_percent, key_lateral]
    return out, figures


def levels():
    """Every level, easiest first; prints the figures and redraws the plot."""
    rng = random.Random(20261223)
    made = [level(i, rng) for i in range(LEVEL_COUNT)]
    figures = [f for _, f in made]
    print("level   road m  gap m  walls/100m  curve deg/10m (sharpest)  key: m from a wall, risk")
    for f in figures:
        print(f"{f['name']}  {f['length']:6.0f}  {f['gap']:5.2f}  {f['walls']:10.1f}  "
              f"{f['curve']:13.1f} ({f['sharpest']:4.1f})    {f['key_near']:4.1f}  {f['key_risk']:.2f}")
    (ROOT / "docs/difficulty.svg").write_text(plot(figures))
    return [lv for lv, _ in made]


def plot(figures):
    """Four small charts, one per figure, level by level."""
    series = [("Narrowest gap (m)", "gap", "#2a6fdb"), ("Walls per 100 m", "walls", "#e2574c"),
              ("Curvature (deg per 10 m)", "curve", "#2fbf71"), ("Key risk (0 to 1)", "key_risk", "#b07a00")]
    w, h, left, top, pad = 640, 96, 48, 26, 14
    n = len(figures)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{len(series) * (h + pad) + 30}" '
           f'font-family="sans-serif" font-size="12">', '<rect width="100%" height="100%" fill="#ffffff"/>']
    for row, (title, key, colour) in enumerate(series):
        y0 = row * (h + pad) + 6
        values = [f[key] for f in figures]
        lo, hi = min(values), max(values)
        span = (hi - lo) or 1
        ch = h - top + 10
        xs = [left + (w - left - 12) * k / (n - 1) for k in range(n)]
        ys = [y0 + top + ch - 6 - (v - lo) / span * (ch - 12) for v in values]
        out.append(f'<text x="{left}" y="{y0 + 14}" fill="#26262e">{title}</text>')
        out.append(f'<rect x="{left}" y="{y0 + top - 6}" width="{w - left - 12}" height="{ch}" fill="#f4f6f9"/>')
        out.append(f'<text x="{left - 6}" y="{y0 + top + 4}" text-anchor="end" fill="#6b6f7a">{hi:.1f}</text>')
        out.append(f'<text x="{left - 6}" y="{y0 + top + ch - 8}" text-anchor="end" fill="#6b6f7a">{lo:.1f}</text>')
        pts = " ".join(f"{x:.1f},{y:.1f}" for x, y in zip(xs, ys))
        out.append(f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="2"/>')
    base = len(series) * (h + pad) + 14
    for k, anchor in ((0, "start"), (n // 2, "middle"), (n - 1, "end")):
        x = left + (w - left - 12) * k / (n - 1)
        out.append(f'<text x="{x:.1f}" y="{base}" text-anchor="{anchor}" fill="#6b6f7a">level {k + 1}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"
