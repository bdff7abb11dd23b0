"""The cosmetics shop of the game scene: coins, the shop controller, its screen (tabs,
item pages, random unlock, close), the shop button on the title screen, the hats and
the hat point on every runner model."""

HAT_MATERIALS = {
    "HatRed": "#e2574c", "HatBlack": "#26262e", "HatGold": "#f2c230", "HatBlue": "#3d7be0",
    "HatPink": "#ff8fc7", "HatBrown": "#8a5a3b", "HatWhite": "#f4f4f4",
}

# name -> parts (mesh, material, position, scale) on a head one unit across, its top
# at the hat point.
HATS = {
    "Cap": [("Sphere", "HatRed", [0, 0, 0], [0.82, 0.42, 0.82]), ("Box", "HatRed", [0, -0.02, 0.42], [0.62, 0.05, 0.4])],
    "TopHat": [("Cylinder", "HatBlack", [0, 0.3, 0], [0.62, 0.3, 0.62]), ("Cylinder", "HatBlack", [0, 0.02, 0], [0.98, 0.02, 0.98])],
    "Crown": [("Cylinder", "HatGold", [0, 0.1, 0], [0.7, 0.1, 0.7])] +
             [("Cone", "HatGold", [0.28 * dx, 0.28, 0.28 * dz], [0.16, 0.22, 0.16]) for dx, dz in ((1, 0), (-1, 0), (0, 1), (0, -1))],
    "PartyHat": [("Cone", "HatBlue", [0, 0.3, 0], [0.5, 0.62, 0.5]), ("Sphere", "HatWhite", [0, 0.64, 0], [0.14, 0.14, 0.14])],
    "Beanie": [("Sphere", "HatPink", [0, 0.02, 0], [0.9, 0.5, 0.9]), ("Sphere", "HatPink", [0, 0.3, 0], [0.2, 0.2, 0.2])],
    "Antlers": [("Capsule", "HatBrown", [0.22 * s, 0.25, 0], [0.07, 0.2, 0.07]) for s in (1, -1)] +
               [("Capsule", "HatBrown", [0.32 * s, 0.38, 0], [0.06, 0.12, 0.06]) for s in (1, -1)],
    "BunnyEars": [("Capsule", "HatWhite", [0.16 * s, 0.35, 0], [0.12, 0.3, 0.08]) for s in (1, -1)],
}
HAT_ITEMS = [("NoHat", None, False), ("Cap", "Cap", False), ("TopHat", "TopHat", False), ("Crown", "Crown", False),
             ("PartyHat", "PartyHat", False), ("Beanie", "Beanie", False), ("Antlers", "Antlers", True),
             ("BunnyEars", "BunnyEars", True)]
COLOR_ITEMS = [("White", "#f4f4f4"), ("Red", "#e2574c"), ("Blue", "#3d7be0"), ("Green", "#2fbf71"),
               ("Yellow", "#ffd23f"), ("Purple", "#9b5de5"), ("Black", "#26262e"), ("Orange", "#ff8c42")]
DANCE_ITEMS = ["Cheer", "Spin", "Jump", "Wave"]
# The point of a pass each dance button holds its figure at: the cheer at the top of
# a jump, the spin a quarter round, the leap at its height, the wave mid-sway.
DANCE_HOLD = {"Cheer": 0.1667, "Spin": 0.125, "Jump": 0.25, "Wave": 0.25}
PRICES = [100, 150, 200, 300, 400, 500, 750, 1000]
# What the shop shows for an item; items not listed show their name as it is.
DISPLAY_NAMES = {"NoHat": "No hat", "TopHat": "Top hat", "PartyHat": "Party hat", "BunnyEars": "Bunny ears"}

SCREEN = "Canvas/Screen/Shop"
SELECTED, DESELECTED = "#ffd23f", "#ffffff"


def comp(type_, **fields):
    return {"type": type_, **fields}


def obj(name, components=None, children=None, **keys):
    o = {"name": name, **keys}
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def rect(anchor_min, anchor_max, size=(0, 0), pivot=None):
    r = comp("RectTransform", anchorMin=list(anchor_min), anchorMax=list(anchor_max), sizeDelta=list(size))
    if pivot:
        r["pivot"] = list(pivot)
    return r


def label(name, text, size, anchor_min=(0, 0), anchor_max=(1, 1), color="#ffffff", **keys):
    return obj(name, components=[rect(anchor_min, anchor_max), comp("Text", text=text, fontSize=size, color=color)], **keys)


def materials():
    return [obj(n, components=[comp("Material", color=c, smoothness=0.6)]) for n, c in HAT_MATERIALS.items()]


def templates():
    out = {}
    for name, parts in HATS.items():
        out[name] = obj(name, children=[
            obj(f"Part{i}", position=p, scale=s, components=[comp("MeshRenderer", mesh=m, material=f"Materials/{mat}")])
            for i, (m, mat, p, s) in enumerate(parts)])
    return out


def hat_point(children):
    """The hat point on a model's head, sized to the head."""
    head = next(c for c in children if c["name"] == "Head")
    size = head["scale"][0]
    y = head["position"][1] + size * 0.42
    return obj("HatPoint", position=[0, round(y, 4), 0], scale=[size] * 3, components=[comp("SpawnableDisplayer")])


def dress(model, path):
    """Gives a runner model its hat point, on the body so it follows the pose, and the
    display of the shop's selection."""
    body = next(c for c in model["children"] if c["name"] == "Body")
    body["children"].append(hat_point(body["children"]))
    model["components"].append(comp("EquipedItemsDisplayer", _animator={"ref": path, "component": "Animator"},
                                    _meshRenderer={"ref": f"{path}/Body/Torso", "component": "MeshRenderer"},
                                    _spawnableDisplayers=[{"ref": f"{path}/Body/HatPoint", "component": "SpawnableDisplayer"}]))


def item_button(page, index, name, kind, extra, children=()):
    col, row = index % 4, index // 4
    path = f"{SCREEN}/List/{page}/{name}"
    fields = dict(ButtonBackground={"ref": path, "component": "Image"}, SelectedColor=SELECTED,
                  DeselectedColor=DESELECTED, _lockedImage=f"{path}/Lock", **extra)
    return obj(name, position=[20 + col * 243, -20 - row * 250, 0], components=[
        rect((0, 1), (0, 1), (220, 220), pivot=(0, 1)),
        comp("Image", color=DESELECTED),
        comp("Button", onClick=[{"target": path, "component": kind, "method": "Action"}]),
        comp(kind, **fields)],
        children=list(children) + [
            label("Name", DISPLAY_NAMES.get(name, name), 30, (0, 0), (1, 0.3), color="#26262e"),
            # Inside the button's rounded face.
            obj("Lock", components=[rect((0.07, 0.1), (0.93, 0.93)), comp("Image", color="#000000a0", raycastTarget=False)],
                children=[label("Text", "?", 90)])])


def dancer(path, name, figure):
    """A small human in the button holding a telling pose of its dance, drawn in the
    button's rectangle like a hat's preview; turned to face the view."""
    children, pose = figure(f"{path}/Figure")
    pose.update(dance=name, holdAt=DANCE_HOLD[name])
    return obj("Dancer", layer=5, scale=[0.6] * 3, children=[
        obj("Figure", position=[0, -0.12, 0], rotation=[0, 180, 0], components=[pose], children=children)])


def pages(figure):
    hats, colours, dances = [], [], []
    for i, (name, template, mystery) in enumerate(HAT_ITEMS):
        path = f"{SCREEN}/List/Hats/{name}"
        extra = dict(_previewParent=f"{path}/Preview", _noItemImage=f"{path}/None", _isMystery=mystery,
                     _isUnlockByDefault=name == "NoHat")
        if template:
            extra["_objectToSpawn"] = template
        hats.append(item_button("Hats", i, name, "ShopItem_Spawnable", extra, children=[
            obj("Preview", components=[rect((0.5, 0.6), (0.5, 0.6))]),
            obj("None", active=False, components=[rect((0.3, 0.4), (0.7, 0.9)), comp("Image", color="#26262e40",
                                                                                     raycastTarget=False)])]))
    for i, (name, colour) in enumerate(COLOR_ITEMS):
        path = f"{SCREEN}/List/Colours/{name}"
        colours.append(item_button("Colours", i, name, "ShopItem_Color", dict(
            _color=colour, _isUnlockByDefault=i == 0, _shopPreviewImage={"ref": f"{path}/Swatch", "component": "Image"}),
            children=[obj("Swatch", components=[rect((0.2, 0.35), (0.8, 0.9)), comp("Image", raycastTarget=False)])]))
    for i, name in enumerate(DANCE_ITEMS):
        path = f"{SCREEN}/List/Dances/{name}"
        dances.append(item_button("Dances", i, name, "ShopItem_Animation",
                                  dict(_animationName=name, _isUnlockByDefault=i == 0),
                                  children=[dancer(f"{path}/Dancer", name, figure)]))

    def page(name, category, items):
        return obj(name, components=[rect((0, 0), (1, 1)), comp("ItemCategory", _itemCategory=category, _items=[
            {"ref": f"{SCREEN}/List/{name}/{i['name']}", "component": "ShopItem"} for i in items])], children=items)

    return [page("Hats", "HAT", hats), page("Colours", "COLOR", colours), page("Dances", "ANIMATION", dances)]


def tab(category, caption, x):
    path = f"{SCREEN}/Tab_{category}"
    return obj(f"Tab_{category}", position=[x, 0, 0], components=[
        rect((0.5, 0.835), (0.5, 0.835), (300, 110)), comp("Image", color=DESELECTED),
        comp("Button", onClick=[{"target": path, "component": "ShopTab", "method": "OnTabClicked"}]),
        comp("ShopTab", _tabCategory=category)], children=[label("Caption", caption, 44, color="#26262e")])


def screen(figure):
    # Active at load, so every item and page starts with the scene; the shop hides it.
    # The band between the list and the unlock button stays clear: the runner stands
    # there and wears what is picked.
    return {"template": "Panel", "name": "Shop",
            "override": {"UIPanel.PanelName": "SHOP", "CanvasGroup.alpha": 0},
            "children": [
                obj("Top", components=[rect((0, 0.49), (1, 1)), comp("Image", color="#1d1d24c0")]),
                obj("Bottom", components=[rect((0, 0), (1, 0.14)), comp("Image", color="#1d1d24c0")]),
                label("Title", "Shop", 96, (0, 0.925), (1, 0.985)),
                obj("Counter", components=[rect((0, 0.88), (1, 0.925)), comp("Text", text="", fontSize=56),
                                           comp("ShopProgressTracker")]),
                obj("Close", position=[40, -40, 0], components=[  # the coins show top right
                    rect((0, 1), (0, 1), (120, 120), pivot=(0, 1)), comp("Image", color="#e2574c"),
                    # Back to the start screen, where the next tap starts the run.
                    comp("Button", onClick=[
                        {"target": f"{SCREEN}/Close", "component": "BUTTON_CloseShop", "method": "Action"},
                        {"target": "Canvas", "component": "UIController", "method": "ShowPanelInstantly", "arg": "TITLE_SCREEN"},
                        {"target": "Canvas", "component": "UIController", "method": "HideCashOverlay"}]),
                    comp("BUTTON_CloseShop")], children=[label("X", "X", 64)]),
                tab("HAT", "Hats", -320), tab("COLOR", "Colours", 0), tab("ANIMATION", "Dances", 320),
                obj("List", components=[rect((0.05, 0.5), (0.95, 0.8)), comp("ScrollRect", vertical=False)],
                    children=pages(figure)),
                obj("Unlock", components=[
                    rect((0.5, 0.07), (0.5, 0.07), (640, 150)), comp("Image", color="#2fbf71"),
                    comp("Button", onClick=[{"target": f"{SCREEN}/Unlock", "component": "BUTTON_TryUnlockRandom",
                                             "method": "Action"}]),
                    comp("BUTTON_TryUnlockRandom", m_PriceDisplayer={"ref": f"{SCREEN}/Unlock/Price", "component": "Text"})],
                    children=[label("Caption", "Unlock random", 52, (0, 0.45), (1, 1)),
                              label("Price", "", 48, (0, 0), (1, 0.5), color="#fff2a8")])]}


def shop_button():
    path = "Canvas/Screen/Title/ShopButton"
    return obj("ShopButton", position=[40, -40, 0], components=[
        rect((0, 1), (0, 1), (220, 120), pivot=(0, 1)), comp("Image", color="#ffd23f"),
        comp("Button", onClick=[{"target": path, "component": "BUTTON_ShowShop", "method": "Action"},
                                {"target": "Canvas", "component": "UIController", "method": "ShowCashOverlay"}]),
        comp("BUTTON_ShowShop", _animateIcon=False, _buttonImage={"ref": path, "component": "Image"})],
        children=[label("Caption", "Shop", 52, color="#26262e")])


def controllers():
    return [
        comp("CurrencyManager", totalCurrency=0, currencyAmountText={"ref": "Canvas/Screen/Coins/Amount", "component": "Text"},
             currencyDisplayerPannel="Canvas/Screen/Coins"),
        comp("ShopManager", _unlockPrice=PRICES, _tabSelectedColor=SELECTED, _tabUnselectedColor=DESELECTED,
             _itemCategories=[{"ref": f"{SCREEN}/List/{p}", "component": "ItemCategory"} for p in ("Hats", "Colours", "Dances")],
             _shopTabs=[{"ref": f"{SCREEN}/Tab_{c}", "component": "ShopTab"} for c in ("HAT", "COLOR", "ANIMATION")],
             _randomMovesBeforeUnlocking=10, _randomAnimationDuration=3, _randomAnimationEase="OutQuad"),
    ]


def add(scene, figure):
    """Puts the shop into a scene built by make_game_scene; `figure(path)` builds a
    human's children and its HumanPose for the dance buttons."""
    objects = {o["name"]: o for o in scene["objects"]}
    scene["templates"].update(templates())
    objects["Materials"]["children"] += materials()
    objects["GameController"]["components"] += controllers()
    for model in next(c for c in objects["Runner"]["children"] if c["name"] == "Models")["children"]:
        dress(model, f"Runner/Models/{model['name']}")
    canvas = objects["Canvas"]
    ui = next(c for c in canvas["components"] if c["type"] == "UIController")
    ui["UIPanels"].append(SCREEN)
    screen_root = canvas["children"][0]
    for panel in screen_root["children"]:
        if panel["name"] == "Title":
            panel.setdefault("children", []).append(shop_button())
    # Over the other panels, under the coin overlay.
    coins = next(i for i, p in enumerate(screen_root["children"]) if p["name"] == "Coins")
    screen_root["children"].insert(coins, screen(figure))
