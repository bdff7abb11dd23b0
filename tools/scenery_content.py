"""The world around the road: a prop set per theme (the ground, the kerbs, the lane
lines and the props beside the road), the soft shadows, and the scatter that lays
them out along the active level's road when the theme is applied.

Each prop is a recipe: an inactive object whose children are the prop's parts, built
from the unit primitives, standing on the recipe's origin. Called from
make_game_scene.py's main().
"""

# name: (ground, kerb, kerb alternate) per theme, in the ThemeManager's order, then the soul.
GROUNDS = {
    "Day": ("#86c65f", "#d9483b", "#f4f4ef"),
    "Dusk": ("#e2b27a", "#c8643c", "#f6e6cc"),
    "Winter": ("#eef3fa", "#3a6fd8", "#fbfdff"),
    "Meadow": ("#9fd46c", "#f2c14c", "#fbfbf4"),
    "Soul": ("#3a3068", "#b9a8ff", "#ece8ff"),
}
THEME_ORDER = ["Day", "Dusk", "Winter", "Meadow"]

# Colours of the props' parts, each one material.
COLOURS = {
    "Bark": "#7a5232", "Leaf": "#4fa64a", "LeafDark": "#3c8a45", "LeafLight": "#7cc456",
    "Hill": "#78b95a", "Cloud": "#ffffff", "Stone": "#9aa0a8",
    "Cactus": "#5f9a4c", "Sandstone": "#c0714a", "SandRock": "#d49a62", "Mesa": "#c98058", "CloudDusk": "#fbd9c4",
    "Pine": "#2f6b50", "Snow": "#fbfdff", "Carrot": "#f08a2c", "Coal": "#26262e", "Mountain": "#8c9cc0",
    "CloudGrey": "#eef1f7",
    "Wall": "#f3e6c8", "Roof": "#c8553d", "Door": "#7a4b2c", "Window": "#9fd3f5", "Fence": "#f6f1e6",
    "Petal": "#f27aa6", "PetalYellow": "#f7d046", "PetalWhite": "#fbfbf4", "Stem": "#4f9a3f",
    "Pillar": "#e4dcff", "Mist": "#cfc6f5", "SoulHill": "#4a3f80", "SoulCloud": "#f2eeff",
}
GLOWING = {"Pillar": "#2a2450", "SoulCloud": "#2a2450", "Window": "#1a2a36"}


def _part(name, mesh, material, position, scale, rotation=None):
    o = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "MeshRenderer", "mesh": mesh, "material": f"Materials/Prop{material}"}]}
    if rotation:
        o["rotation"] = rotation
    return o


def _recipe(name, band, parts, weight=1.0, radius=0.5, scale=(0.8, 1.2), turn=True, shade=0.1):
    return {"name": name, "active": False, "components": [{
        "type": "PropRecipe", "band": band, "weight": weight, "radius": radius,
        "minScale": scale[0], "maxScale": scale[1], "turn": turn, "shade": shade}],
        "children": [_part(f"{name}{i}", *p) for i, p in enumerate(parts)]}


def _tree(leaf="Leaf"):
    return [("Cylinder", "Bark", [0, 0.8, 0], [0.32, 0.8, 0.32]),
            ("Sphere", leaf, [0, 2.6, 0], [2.3, 2.5, 2.3])]


def _cone_tree(leaf="LeafDark"):
    return [("Cylinder", "Bark", [0, 0.6, 0], [0.3, 0.6, 0.3]),
            ("Cone", leaf, [0, 2.4, 0], [1.9, 3.2, 1.9])]


def _bush(leaf="LeafLight"):
    return [("Sphere", leaf, [0, 0.3, 0], [1.4, 0.9, 1.2])]


def _cloud(colour):
    return [("Sphere", colour, [0, 0, 0], [9, 3.2, 5.5]),
            ("Sphere", colour, [3.2, 0.8, 0.4], [6, 3.4, 4.5])]


def _hill(colour, radius=22):
    # A low cone standing on the ground: the ground is painted by the sky, so nothing
    # may reach below it.
    return [("Cone", colour, [0, radius * 0.22, 0], [radius * 2, radius * 0.44, radius * 1.8])]


def _flower(petal):
    return [("Cylinder", "Stem", [0, 0.22, 0], [0.06, 0.22, 0.06]),
            ("Sphere", petal, [0, 0.48, 0], [0.34, 0.14, 0.34]),
            ("Sphere", "PetalYellow" if petal != "PetalYellow" else "Bark", [0, 0.53, 0], [0.12, 0.08, 0.12])]


def prop_sets():
    day = [
        _recipe("Tree", "Field", _tree(), weight=3, radius=1.2),
        _recipe("ConeTree", "Field", _cone_tree(), weight=2, radius=1.0),
        _recipe("Bush", "Verge", _bush(), weight=3, radius=0.7),
        _recipe("Pebble", "Verge", [("Sphere", "Stone", [0, 0.12, 0], [0.7, 0.4, 0.55])], weight=1, radius=0.4),
        _recipe("Hill", "Far", _hill("Hill"), radius=20, scale=(0.7, 1.3)),
        _recipe("Cloud", "Sky", _cloud("Cloud"), radius=0, scale=(0.8, 1.4), shade=0),
    ]
    dusk = [
        _recipe("Cactus", "Field", [
            ("Capsule", "Cactus", [0, 1.1, 0], [0.55, 1.1, 0.55]),
            ("Capsule", "Cactus", [0.5, 1.5, 0], [0.3, 0.45, 0.3]),
            ("Capsule", "Cactus", [-0.45, 1.2, 0], [0.28, 0.38, 0.28])], weight=3, radius=0.7),
        _recipe("SmallCactus", "Verge", [("Capsule", "Cactus", [0, 0.45, 0], [0.4, 0.45, 0.4])], weight=1,
                radius=0.35),
        _recipe("Rock", "Verge", [("Sphere", "SandRock", [0, 0.25, 0], [1.4, 0.9, 1.1]),
                                  ("Box", "Sandstone", [0.5, 0.2, 0.2], [0.6, 0.5, 0.6], [10, 30, 5])],
                weight=3, radius=0.8),
        _recipe("Boulder", "Field", [("Sphere", "Sandstone", [0, 0.6, 0], [2.6, 1.8, 2.2])], weight=1.5, radius=1.4),
        _recipe("Mesa", "Far", [("Cylinder", "Mesa", [0, 6, 0], [30, 6, 24])], radius=15, scale=(0.6, 1.2)),
        _recipe("Dune", "Far", _hill("SandRock", 18), weight=1, radius=17),
        _recipe("Cloud", "Sky", _cloud("CloudDusk"), radius=0, scale=(0.7, 1.2), shade=0),
    ]
    winter = [
        _recipe("Pine", "Field", [
            ("Cylinder", "Bark", [0, 0.45, 0], [0.3, 0.45, 0.3]),
            ("Cone", "Pine", [0, 1.6, 0], [2.3, 2.2, 2.3]),
            ("Cone", "Pine", [0, 2.9, 0], [1.6, 2.0, 1.6]),
            ("Cone", "Snow", [0, 3.6, 0], [0.64, 0.6, 0.64])], weight=4, radius=1.15),
        _recipe("Snowman", "Verge", [
            ("Sphere", "Snow", [0, 0.42, 0], [0.95, 0.9, 0.95]),
            ("Sphere", "Snow", [0, 1.1, 0], [0.68, 0.66, 0.68]),
            ("Sphere", "Snow", [0, 1.6, 0], [0.48, 0.48, 0.48]),
            ("Cone", "Carrot", [0, 1.6, 0.3], [0.1, 0.3, 0.1], [90, 0, 0]),
            ("Cylinder", "Coal", [0, 1.92, 0], [0.34, 0.14, 0.34])], weight=1, radius=0.55, scale=(0.9, 1.1),
            turn=False, shade=0.03),
        _recipe("SnowPile", "Verge", [("Sphere", "Snow", [0, 0.1, 0], [1.3, 0.6, 1.0])], weight=2, radius=0.7,
                shade=0.03),
        _recipe("Mountain", "Far", [("Cone", "Mountain", [0, 15, 0], [44, 30, 44]),
                                    ("Cone", "Snow", [0, 24.6, 0], [16.6, 10.8, 16.6])],
                radius=22, scale=(0.6, 1.3), shade=0.05),
        _recipe("Cloud", "Sky", _cloud("CloudGrey"), radius=0, scale=(0.8, 1.3), shade=0),
    ]
    meadow = [
        _recipe("House", "Field", [
            ("Box", "Wall", [0, 1.1, 0], [3, 2.2, 3.4]),
            ("Box", "Roof", [0, 2.25, 0], [2.3, 2.3, 3.7], [0, 0, 45]),
            ("Box", "Door", [0, 0.6, -1.0], [3.04, 1.2, 0.7]),
            ("Box", "Window", [0, 1.4, 0], [3.04, 0.6, 0.6])], weight=1.2, radius=2.4, scale=(0.9, 1.1),
            turn=False, shade=0.06),
        _recipe("Tree", "Field", _tree("LeafLight"), weight=2, radius=1.2),
        _recipe("Fence", "Verge", [
            ("Box", "Fence", [0, 0.35, -1.0], [0.12, 0.7, 0.12]),
            ("Box", "Fence", [0, 0.35, 1.0], [0.12, 0.7, 0.12]),
            ("Box", "Fence", [0, 0.45, 0], [0.06, 0.16, 2.2])], weight=2, radius=1.1, scale=(1, 1), turn=False,
            shade=0.02),
        _recipe("FlowerPink", "Verge", _flower("Petal"), weight=2, radius=0.25, scale=(1.5, 2.2)),
        _recipe("FlowerYellow", "Verge", _flower("PetalYellow"), weight=2, radius=0.25, scale=(1.5, 2.2)),
        _recipe("FlowerWhite", "Verge", _flower("PetalWhite"), weight=1.5, radius=0.25, scale=(1.5, 2.2)),
        _recipe("Hill", "Far", _hill("LeafLight"), radius=20, scale=(0.7, 1.3)),
        _recipe("Cloud", "Sky", _cloud("Cloud"), radius=0, scale=(0.8, 1.4), shade=0),
    ]
    soul = [
        _recipe("Pillar", "Field", [
            ("Box", "Pillar", [0, 0.15, 0], [1.5, 0.3, 1.5]),
            ("Cylinder", "Pillar", [0, 2.8, 0], [0.9, 2.5, 0.9]),
            ("Box", "Pillar", [0, 5.4, 0], [1.4, 0.3, 1.4])], weight=1.5, radius=0.8, scale=(0.7, 1.3), shade=0.05),
        _recipe("Puff", "Verge", [("Sphere", "Mist", [0, 0.25, 0], [1.6, 0.8, 1.2]),
                                  ("Sphere", "Mist", [0.6, 0.2, 0.2], [1.0, 0.6, 0.8])], weight=2, radius=0.8),
        _recipe("Cloudbank", "Field", [("Sphere", "SoulCloud", [0, 0.3, 0], [3.5, 1.4, 2.6]),
                                       ("Sphere", "SoulCloud", [1.4, 0.4, 0.3], [2.4, 1.2, 2.0])],
                weight=2, radius=1.7),
        _recipe("Hill", "Far", _hill("SoulHill"), radius=20, scale=(0.7, 1.3), shade=0.05),
        _recipe("Cloud", "Sky", _cloud("SoulCloud"), radius=0, scale=(0.8, 1.4), shade=0),
    ]
    return {"Day": day, "Dusk": dusk, "Winter": winter, "Meadow": meadow, "Soul": soul}


def materials():
    mats = [{"name": "BlobShadow", "components": [
        {"type": "Material", "shader": "Blob", "color": "#1a1a2a8c", "transparent": True}]},
            {"name": "LaneLine", "components": [{"type": "Material", "color": "#f2f2ea", "smoothness": 0.2}]}]
    for name, colour in COLOURS.items():
        m = {"type": "Material", "color": colour, "smoothness": 0.2}
        if name in GLOWING:
            m["emission"] = GLOWING[name]
        mats.append({"name": f"Prop{name}", "components": [m]})
    for theme, (ground, kerb, alt) in GROUNDS.items():
        mats += [{"name": f"Ground{theme}", "components": [{"type": "Material", "color": ground, "smoothness": 0}]},
                 {"name": f"Kerb{theme}", "components": [{"type": "Material", "color": kerb, "smoothness": 0.2}]},
                 {"name": f"KerbAlt{theme}", "components": [{"type": "Material", "color": alt, "smoothness": 0.2}]}]
    return mats


def scenery_object():
    sets = []
    for theme, recipes in prop_sets().items():
        sets.append({"name": theme, "components": [{
            "type": "PropSet", "props": [f"Scenery/Props/{theme}/{r['name']}" for r in recipes],
            "ground": f"Materials/Ground{theme}", "kerb": f"Materials/Kerb{theme}",
            "kerbAlt": f"Materials/KerbAlt{theme}", "lane": "Materials/LaneLine"}], "children": recipes})
    return {"name": "Scenery", "components": [
        {"type": "PropScatter", "seed": 20261224, "shadow": "Materials/BlobShadow"},
        {"type": "MeshInstances"}],
        # Inactive: the recipes are never drawn themselves, only their copies.
        "children": [{"name": "Props", "active": False, "children": sets}]}


def add(scene):
    objects = scene["objects"]
    by_name = {o["name"]: o for o in objects}
    by_name["Materials"]["children"] += materials()
    objects.insert(objects.index(by_name["Levels"]) + 1, scenery_object())
    theme = next(c for c in by_name["GameController"]["components"] if c["type"] == "ThemeManager")
    theme["sceneryProps"] = [f"Scenery/Props/{t}" for t in THEME_ORDER]
    theme["scenerySoul"] = "Scenery/Props/Soul"
    theme["scenery"] = "Scenery"
    # The runner's shadow fades out at its rim instead of ending in a hard disc.
    shadow = by_name["RunnerShadow"]
    shadow["scale"] = [1.1, 0.01, 1.0]
    shadow["components"][0]["material"] = "Materials/BlobShadow"
