"""How the game scene's levels load: only the level played is built.

Every level but the first starts inactive; marked with "lazyChildren", a level's
subtree is built when the level manager first activates it (or asks for its data),
so a load or a reload builds one level instead of all of them. The level roots
themselves are built with the scene, so the references to them hold.
"""


def add(scene):
    levels = next(o for o in scene["objects"] if o.get("name") == "Levels")
    for level in levels.get("children", []):
        if level.get("active", True) is False and level.get("children"):
            level["lazyChildren"] = True
