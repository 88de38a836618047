#!/usr/bin/env python3
"""Writes the sample stages of data/: stage 1 "prologue" (map 1), stage 2 "town" (map 1, the
stage map's first offer after stage 1), the main-line stage 8 "meadow" (map 8), stage 5 "storm"
(map 8: rain, thunder, wind and acid rain, then night with the lamp lit) and stage 6 "fair" (map 1,
every action kind called by bells), with their tables, grid art, armatures and pictures. The
actors' scripts are written by hand in data/game_field/luaVill/ (villager_walk, trap_rake,
prop_still, soul, soul_sacrifice, angel_watch, angel_call, hearts_shown, clock_hours,
storm_weather, fair_act, fair_bell, fair_cart, _RecordStage, _cleanStage; their helpers in
common/stage.lua and common/soul.lua). Run from the repository root; the output is committed. The
grids are made from the art by tools/gridart:

    python3 tools/stagedata/make_sample_stages.py --gridart build/asan/tools/gridart/gridart

Object ids: walkers 1000s, traps 2000s, props 2100s, the fair's bells 2500s and cart 2600s,
angels 3000s, generators 4000s; the soul
templates are 90000001 (ordinary) and 90000002 (sacrifice). Positions are in cells from the
grid's centre."""
import argparse
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
import sylk  # noqa: E402

DATA = "data/game_field"
CONFIG = DATA + "/config"
HERE = os.path.dirname(os.path.abspath(__file__))

# ---- the stages ----------------------------------------------------------------------------

STAGE_COLUMNS = [
    ("stageID", "stage id"), ("descPic", "description picture"), ("descAnime", "description animation"),
    ("BGMctrl", "stage music"), ("mapID", "map"), ("stageName", "stage name"),
    ("killCount", "kills to clear, then milestones"), ("killWanted", "wanted targets"),
    ("sacrificeVills", "sacrifice villagers"), ("sacrificeSoulArmaTalk", "sacrifice soul parameters"),
    ("areaLimit", "camera area: centre x,y and width,height"), ("hourTicks", "seconds per game hour"), ("timeLimit", "game hours"),
    ("menuControlObj", "clock and weather object"), ("airCraft", "air craft"),
    ("shaderPreset", "shader preset per chapter"),
]

STAGES = [
    {"stageID": 1, "descPic": "desc_prologue",
     "descAnime": "desc_prologue", "BGMctrl": "BGM_Prologue", "mapID": 1,
     "stageName": "prologue", "killCount": "1", "areaLimit": "305,153,611,305", "hourTicks": 10,
     "timeLimit": 12, "menuControlObj": 0, "airCraft": 0, "shaderPreset": "0"},
    # The stage the map offers after stage 1: two walkers and two rakes on the prologue's map.
    {"stageID": 2, "descPic": "desc_town", "descAnime": "desc_town",
     "BGMctrl": "BGM_MainCity", "mapID": 1, "stageName": "town", "killCount": "2,1,2",
     "killWanted": "1001,1002", "areaLimit": "305,153,611,305", "hourTicks": 30, "timeLimit": 12,
     "menuControlObj": 0, "airCraft": 0, "shaderPreset": "0"},
    {"stageID": 8, "descPic": "desc_meadow",
     "descAnime": "desc_meadow", "BGMctrl": "BGM_Meadow", "mapID": 8,
     "stageName": "meadow", "killCount": "2,1,2", "killWanted": "1001", "areaLimit": "356,178,712,356",
     "hourTicks": 10, "timeLimit": 12, "menuControlObj": 4001, "airCraft": 0, "shaderPreset": "0,1"},
    # The meadow's content as the main-line stage 4 (a stage snapshot is only taken in main-line
    # stages, 2 to 7 and 11): the same tables, read by the stage name.
    {"stageID": 4, "descPic": "desc_meadow",
     "descAnime": "desc_meadow", "BGMctrl": "BGM_Meadow", "mapID": 8,
     "stageName": "meadow", "killCount": "2", "killWanted": "1001", "areaLimit": "356,178,712,356",
     "hourTicks": 10, "timeLimit": 12, "menuControlObj": 4001, "airCraft": 0, "shaderPreset": "0,1"},
    # The storm on the meadow's map: its weather and its night, two seconds a game hour.
    {"stageID": 5, "descPic": "desc_storm", "descAnime": "desc_storm", "BGMctrl": "BGM_Meadow", "mapID": 8,
     "stageName": "storm", "killCount": "1", "sacrificeVills": "1001", "sacrificeSoulArmaTalk": "0,8004",
     "areaLimit": "356,178,712,356",
     "hourTicks": 2, "timeLimit": 12, "menuControlObj": 4001, "airCraft": 0, "shaderPreset": "0"},
    # The fair: its fair-goers take each action kind when the player rings their bells.
    {"stageID": 6, "descPic": "desc_fair", "descAnime": "desc_fair",
     "BGMctrl": "BGM_MainCity", "mapID": 1, "stageName": "fair", "killCount": "1",
     "areaLimit": "305,153,611,305", "hourTicks": 30, "timeLimit": 12,
     "menuControlObj": 0, "airCraft": 0, "shaderPreset": "0"},
]

MAPS = [
    {"mapId": 1, "name": "prologue", "canvas_size": "1024,640", "grid_size": "48,48"},
    {"mapId": 8, "name": "meadow", "canvas_size": "1280,800", "grid_size": "64,48"},
]



def uv(u, v):
    """A cell from its place on the screen: u steps right along the view, v down it (map 1's
    cells from the centre: x = (u + v) / 2, y = (u - v) / 2)."""
    return ((u + v) / 2, (u - v) / 2, 0)


def fair_site(sid, kind, points, stay=None, links=(501,)):
    return (sid, kind, points[0], 1, list(links), points, stay)


# The fair's stations, in rows across the view (v -24, -8, 8, 24) around the rink in the middle;
# the queue right of the well, clear of the barn drawn in front of map 1's north-west.
FAIR_SITES = [
    (501, "Act_hub", uv(0, -16), 1, [502], None, None),
    (502, "Act_hub", uv(40, 0), 1, [501], None, None),
    fair_site(510, "Act_dance", [uv(-18, -24), uv(-14, -24)], "6000,0,0"),
    fair_site(520, "Act_barbecue", [uv(-4, -24)], "6000,0,2000"),
    fair_site(530, "Act_sitonCouch", [uv(8, -24)], "6000,0,0"),
    fair_site(540, "Act_repair", [uv(18, -24)], "6000,0,0"),
    fair_site(550, "Act_patrol", [uv(14, 8), uv(20, 8), uv(26, 8)], "8000,0,500"),
    fair_site(560, "Act_cutglass", [uv(-28, 8), uv(-22, 8), uv(-16, 8)], "8000,0,0"),
    fair_site(570, "Act_voyeur", [uv(-16, 24), uv(-8, 24)], "6000,0,1500"),
    fair_site(580, "Act_hub", [uv(0, 24)]),
    fair_site(590, "Act_lineup", [uv(24, -2), uv(28, -2), uv(32, -2)]),
    # The rink: its two corners.
    (600, "Act_hockey", uv(0, 0), 1, [501], [(-3, -3, 0), (3, 3, 0)], None),
    fair_site(610, "Act_initCar", [uv(10, 24)]),
    fair_site(620, "Act_removeCar", [uv(24, 20)]),
]

# Sites: id, type, location, block, links, points (slot sites), stay values.
SITES = {
    "fair": FAIR_SITES,
    "prologue": [
        (110, "Act_hub", (-14, -2, 0), 1, [111], None, None),
        (111, "Act_move", (-6, -2, 0), 1, [110, 210], None, None),
        (210, "Act_hub", (14, -2, 0), 2, [211, 111], None, None),
        (211, "Act_idle", (14, 6, 0), 2, [210], [(13, 6, 0), (15, 6, 0)], None),
    ],
    "town": [
        (110, "Act_hub", (-14, -2, 0), 1, [111, 120], None, None),
        (111, "Act_move", (-6, -2, 0), 1, [110, 210], None, None),
        (120, "Act_hub", (-14, 6, 0), 1, [110, 121], None, None),
        (121, "Act_move", (-6, 6, 0), 1, [120, 220], None, None),
        (210, "Act_hub", (14, -2, 0), 2, [111, 220], None, None),
        (220, "Act_hub", (14, 6, 0), 2, [121, 210], None, None),
    ],
    "meadow": [
        (110, "Act_hub", (-24, -4, 0), 1, [111, 120], None, None),
        (111, "Act_move", (-10, -4, 0), 1, [110, 210], None, None),
        (120, "Act_hub", (-24, 8, 0), 1, [110, 121], None, None),
        (121, "Act_move", (-10, 8, 0), 1, [120, 220], None, None),
        (210, "Act_hub", (24, -4, 0), 2, [111, 220], None, None),
        (220, "Act_hub", (24, 8, 0), 2, [121, 210, 310], None, None),
        (310, "Act_hub", (16, 16, 0), 3, [220, 320], None, None),
        (320, "Act_idle", (4, 18, 0), 3, [310], [(3, 18, 0), (5, 18, 0)], None),
    ],
    "storm": [
        (110, "Act_hub", (-24, -4, 0), 1, [111], None, None),
        (111, "Act_move", (-10, -4, 0), 1, [110, 210], None, None),
        (210, "Act_hub", (24, -4, 0), 2, [111], None, None),
    ],
}

# Object types: shared by both stages where UseStage names both.
TYPE_COLUMNS = [
    ("objType", "type id"), ("UseStage", "stages"), ("armaName", "armature"), ("interact", "interact bits"),
    ("redR", "circle radius"), ("movInit", "default movement"), ("movSelect", "select movement"),
    ("movTrigger", "started movement"), ("rozuz", "rozuz type of victims"), ("defaultAI", "kept"),
    ("gender", "1 male 2 female"), ("zOrderOffset", "depth offset"), ("clickSound", "tap sound"),
    ("dmgSound", "damage sound number"), ("collideLocRect", "collision cells x,y,w,h"),
    ("effectLocRect", "effect cells x,y,w,h"), ("touchZone", "touch rectangle l,b,r,t"),
]
BOTH = "prologue,town,meadow,storm"
TYPES = [
    {"objType": 801, "UseStage": BOTH, "armaName": "npc_farmer", "movInit": "stand", "gender": 1,
     "collideLocRect": "0,0,1,1", "touchZone": "-12,0,12,40", "defaultAI": "walker"},
    {"objType": 802, "UseStage": BOTH, "armaName": "npc_maid", "movInit": "stand", "gender": 2,
     "collideLocRect": "0,0,1,1", "touchZone": "-12,0,12,40", "defaultAI": "walker"},
    {"objType": 811, "UseStage": BOTH, "armaName": "obj_rake", "interact": "2,6", "redR": 30, "movInit": "idle",
     "movSelect": "pick", "movTrigger": "trigger", "rozuz": 0, "clickSound": "rake_hit",
     "collideLocRect": "-2,-2,5,5", "effectLocRect": "-3,-3,7,7", "touchZone": "-20,-8,20,24", "defaultAI": "trap"},
    {"objType": 821, "UseStage": "meadow", "armaName": "hid_lantern", "interact": "3", "movInit": "idle",
     "touchZone": "-10,0,10,30", "defaultAI": "hidden"},
    {"objType": 822, "UseStage": "meadow", "armaName": "hid_scarecrow", "interact": "3", "movInit": "idle",
     "touchZone": "-14,0,14,44", "defaultAI": "hidden"},
    {"objType": 831, "UseStage": BOTH, "armaName": "npc_angel", "movInit": "stand", "collideLocRect": "0,0,1,1",
     "effectLocRect": "-3,-3,7,7", "touchZone": "-12,0,12,44", "defaultAI": "angel"},
    {"objType": 841, "UseStage": BOTH, "armaName": "obj_soul", "movInit": "idle", "touchZone": "-12,0,12,28",
     "defaultAI": "soul"},
    {"objType": 842, "UseStage": BOTH, "armaName": "obj_soul", "movInit": "idle", "touchZone": "-12,0,12,28",
     "defaultAI": "sacrifice soul"},
    # The fair: its fair-goers (a movement of its own for each act), its bells (a tap selects, a
    # second rings), the grill and couch they use, the puck, the car and its cart.
    {"objType": 851, "UseStage": "fair", "armaName": "npc_fair", "movInit": "stand", "gender": 1,
     "collideLocRect": "0,0,1,1", "touchZone": "-12,0,12,40", "defaultAI": "fair-goer"},
    {"objType": 852, "UseStage": "fair", "armaName": "obj_bell", "interact": "2", "redR": 24, "movInit": "idle",
     "movSelect": "pick", "movTrigger": "trigger", "touchZone": "-14,-4,14,30", "defaultAI": "bell"},
    {"objType": 853, "UseStage": "fair", "armaName": "obj_grill", "movInit": "idle", "touchZone": "0,0,0,0",
     "defaultAI": "prop"},
    {"objType": 854, "UseStage": "fair", "armaName": "obj_couch", "movInit": "idle", "touchZone": "0,0,0,0",
     "defaultAI": "prop"},
    {"objType": 855, "UseStage": "fair", "armaName": "obj_puck", "movInit": "idle", "collideLocRect": "0,0,1,1",
     "touchZone": "0,0,0,0", "defaultAI": "puck"},
    {"objType": 856, "UseStage": "fair", "armaName": "obj_car", "movInit": "stand", "collideLocRect": "0,0,1,1",
     "touchZone": "0,0,0,0", "defaultAI": "car"},
    {"objType": 857, "UseStage": "fair", "armaName": "obj_cart", "movInit": "idle", "touchZone": "0,0,0,0",
     "defaultAI": "cart"},
]

OBJECT_COLUMNS = [
    ("mutualObjID", "object id"), ("villType", "0 prop 1 walker 2 character 3 angel 4 generator"),
    ("customBorn", "runs its born phase"), ("objType", "object type"), ("faceAngle", "facing"),
    ("delayTime", "witness delays"), ("personID", "witnesses"), ("locRf_start", "start x,y,z"),
    ("LocRf_end", "end x,y,z"), ("luaName", "script"), ("luaParam", "second script"),
    ("disturbSite", "site disturbances"), ("disturbGrid", "grid disturbances"), ("lang_idx", "dialog words"),
    ("dialog", "dialog"), ("tipsTitle", "tips title"), ("talks", "talks"), ("galleryGroup", "gallery group"),
]


def walker(i, t, at, face=0, person=None):
    return {"mutualObjID": i, "villType": 1, "customBorn": 1, "objType": t, "faceAngle": face,
            "locRf_start": "%g,%g,%g" % at, "luaName": "villager_walk", "personID": person or ""}


def trap(i, at, dialog):
    return {"mutualObjID": i, "villType": 0, "customBorn": 0, "objType": 811, "faceAngle": 0,
            "locRf_start": "%g,%g,%g" % at, "luaName": "trap_rake", "dialog": dialog}


def souls(sacrifice="soul"):
    return [
        {"mutualObjID": 90000001, "villType": 0, "customBorn": 0, "objType": 841, "faceAngle": 0,
         "luaName": "soul"},
        {"mutualObjID": 90000002, "villType": 0, "customBorn": 0, "objType": 842, "faceAngle": 0,
         "luaName": sacrifice},
    ]


def angel(i, at):
    return {"mutualObjID": i, "villType": 3, "customBorn": 1, "objType": 831, "faceAngle": 0,
            "locRf_start": "%g,%g,%g" % at, "luaName": "angel_watch"}


def clock(i):
    return {"mutualObjID": i, "villType": 4, "customBorn": 1, "objType": 0, "luaName": "clock_hours"}


def angel_call(i):
    """A generator that calls the stage's angels to their posts when the stage starts."""
    return {"mutualObjID": i, "villType": 4, "customBorn": 1, "objType": 0, "luaName": "angel_call"}


def storm_weather(i):
    """A generator that brings the storm when the stage starts and the night after it."""
    return {"mutualObjID": i, "villType": 4, "customBorn": 1, "objType": 0, "luaName": "storm_weather"}


def hearts_shown(i):
    """A generator that shows the player's hearts on the HUD when the stage starts."""
    return {"mutualObjID": i, "villType": 4, "customBorn": 1, "objType": 0, "luaName": "hearts_shown"}


def fair_goer(i, at, t=851):
    """A fair-goer; it waits at its home site (its id - 700, made by write_tables) until called."""
    return {"mutualObjID": i, "villType": 1, "customBorn": 1, "objType": t, "faceAngle": 0,
            "locRf_start": "%g,%g,%g" % at, "luaName": "fair_act"}


def fair_prop(i, t, at, script="prop_still", dialog=""):
    return {"mutualObjID": i, "villType": 0, "customBorn": 0, "objType": t, "faceAngle": 0,
            "locRf_start": "%g,%g,%g" % at, "luaName": script, "dialog": dialog}


OBJECTS = {
    "fair": [
        # Bell 2501 calls the slot-takers: dancer, cook, sitter, mender and the queue of two.
        fair_prop(2501, 852, uv(-36, -8), "fair_bell", "The bell of the stalls."),
        fair_goer(1101, uv(-22, -24)),
        fair_goer(1102, uv(-8, -24)),
        fair_goer(1103, uv(4, -24)),
        fair_goer(1104, uv(22, -24)),
        fair_goer(1110, uv(20, -14)),
        fair_goer(1111, uv(32, -14)),
        fair_prop(2511, 853, uv(-4, -28)),
        fair_prop(2512, 854, uv(8, -26)),
        # Bell 2502 calls the walkers: patroller and its follower, glass cutter, peeper, stopper.
        fair_prop(2502, 852, uv(36, -8), "fair_bell", "The bell of the garden."),
        fair_goer(1105, uv(30, 8)),
        fair_goer(1109, uv(34, 12)),
        fair_goer(1106, uv(-32, 8)),
        fair_goer(1107, uv(-12, 30)),
        fair_goer(1108, uv(0, 28)),
        # Bell 2503 starts the game in the rink: the puck and its chaser.
        fair_prop(2503, 852, uv(-36, 8), "fair_bell", "The bell of the rink."),
        fair_goer(1112, uv(0, 0), 855),
        fair_goer(1113, uv(-10, 2)),
        # Bell 2504 sends the errands: a gatherer, a runaway, and the car with its cart.
        fair_prop(2504, 852, uv(36, 8), "fair_bell", "The bell of the road."),
        fair_goer(1114, uv(12, -8)),
        fair_goer(1115, uv(26, -14)),
        fair_goer(1116, uv(14, 30), 856),
        fair_prop(2601, 857, uv(10, 30), "fair_cart"),
    ],

    "prologue": [
        walker(1001, 801, (-14, -2, 0)),
        trap(2001, (0, -2, 0), "A rake lies in the grass."),
        angel(3001, (14, 10, 0)),
        clock(4001),
    ] + souls(),
    "town": [
        walker(1001, 801, (-14, -2, 0), person=[1002]),
        walker(1002, 802, (-14, 6, 0), person=[1001]),
        trap(2001, (0, -2, 0), "A rake left on the street."),
        # The meadow's newspaper report 7001 comes out for a kill by rake 2003.
        trap(2003, (0, 6, 0), "A rake by the well."),
        # Off the walkers' paths, in the light of angel 3001: selecting it is a catch.
        trap(2002, (14, 18, 0), "A rake in the angel's sight."),
        angel(3001, (8, 12, 0)),
        clock(4001),
        angel_call(4002),
    ] + souls(),
    "meadow": [
        walker(1001, 801, (-24, -4, 0), person=[1002]),
        walker(1002, 802, (-24, 8, 0), person=[1001]),
        walker(1003, 801, (16, 16, 0)),
        trap(2001, (0, -4, 0), "A rake lies in the grass, teeth up."),
        trap(2002, (0, 8, 0), "Another rake, half hidden."),
        {"mutualObjID": 2101, "villType": 0, "customBorn": 0, "objType": 821, "faceAngle": 0,
         "locRf_start": "-28,18,0", "luaName": "prop_still", "dialog": "An old lantern.", "galleryGroup": 1},
        {"mutualObjID": 2102, "villType": 0, "customBorn": 0, "objType": 822, "faceAngle": 0,
         "locRf_start": "28,-18,0", "luaName": "prop_still", "dialog": "A scarecrow.", "galleryGroup": 1},
        angel(3001, (8, 10, 0)),
        clock(4001),
    ] + souls() + [
        # On the path of 1003, in the light of the angel that stands to its left.
        trap(2003, (14, 16, 0), "A rake by the path, in plain sight."),
        angel_call(4002),
        hearts_shown(4003),
    ],
    "storm": [
        walker(1001, 801, (-24, -4, 0)),
        trap(2001, (0, -4, 0), "A rake in the wet grass."),
        clock(4001),
        storm_weather(4002),
    ] + souls(sacrifice="soul_sacrifice"),
}

NEWS_COLUMNS = [
    ("newsID", "report id"), ("UseStage", "stages"), ("limitKill", "kills needed"), ("limitTime", "seconds"),
    ("paperPic", "newspaper picture"), ("effectTime", "seconds shown"), ("cooldown", "seconds"),
    ("lang_idx", "word"), ("boardcast", "text"), ("limitMutual", "object"), ("noticeMutual", "objects told"),
]
NEWS = [
    # Out for a kill by rake 2003: in the meadow the one by the path of 1003, in the town the one by
    # the well.
    {"newsID": 7001, "UseStage": "meadow,town", "limitKill": 1, "limitTime": 0, "paperPic": "news_7001",
     "effectTime": 5, "cooldown": 30, "boardcast": "Rake accident!", "limitMutual": 2003, "noticeMutual": "1003"},
    {"newsID": 7002, "UseStage": "prologue", "limitKill": 1, "limitTime": 0, "paperPic": "news_7002", "effectTime": 5,
     "cooldown": 30, "boardcast": "A farmer stepped on a rake.", "limitMutual": 0, "noticeMutual": ""},
]

TALK_COLUMNS = [("talkID", "talk id"), ("UseStage", "stages"), ("priority", "priority"), ("lang_idx", "word"),
                ("content", "text")]
TALKS = [
    {"talkID": 8001, "UseStage": "meadow", "priority": 1, "content": "What a fine day for a walk."},
    {"talkID": 8002, "UseStage": "meadow", "priority": 1, "content": "Mind the rakes!"},
    {"talkID": 8003, "UseStage": "prologue", "priority": 1, "content": "Morning, everyone."},
    # Said over the storm's sacrifice as its soul is taken.
    {"talkID": 8004, "UseStage": "storm", "priority": 1, "content": "A soul for Rozuz."},
    # The town's walkers say it on each turn when the town was started again after its skipped
    # opening (villager_walk).
    {"talkID": 8021, "UseStage": "town", "priority": 1, "content": "Again? Fine."},
]

BUILDING_COLUMNS = [
    ("buildingID", "building id"), ("name", "picture"), ("faceAngle", "facing"), ("ap", "anchor"),
    ("locRf3", "x,y,z"), ("csize", "content size"), ("zOrderOffset", "depth offset"), ("funcBits", "bits"),
    ("groupId", "group"), ("action", "argument"), ("lockEdit", "editor lock"), ("desc", "editor text"),
    ("style_0", "style 0"), ("style_1", "style 1"), ("style_2", "style 2"), ("style_3", "style 3"),
    ("style_4", "style 4"),
]
BUILDINGS = {
    1: [
        {"buildingID": 100001, "name": "barn_red", "faceAngle": 0, "ap": "0.5,0.1", "locRf3": "-8,-12,0",
         "csize": "96,96", "groupId": 1, "lockEdit": 0, "style_0": 1},
        {"buildingID": 100002, "name": "well", "faceAngle": 0, "ap": "0.5,0.2", "locRf3": "8,8,0",
         "csize": "40,48", "groupId": 0, "lockEdit": 0},
        # The ground: behind everything (function bit 1).
        {"buildingID": 100003, "name": "prologue_ground", "faceAngle": 0, "ap": "0.5,0.5", "locRf3": "0,0,0",
         "csize": "613,308", "funcBits": "1", "groupId": 0, "lockEdit": 1},
    ],
    8: [
        {"buildingID": 800001, "name": "barn_red", "faceAngle": 0, "ap": "0.5,0.1", "locRf3": "-12,-16,0",
         "csize": "96,96", "groupId": 1, "lockEdit": 0, "style_0": 0},
        {"buildingID": 800002, "name": "cottage_blue", "faceAngle": 0, "ap": "0.5,0.1", "locRf3": "12,-16,0",
         "csize": "80,80", "groupId": 1, "lockEdit": 0, "style_0": 0},
        {"buildingID": 800003, "name": "well", "faceAngle": 0, "ap": "0.5,0.2", "locRf3": "-4,16,0",
         "csize": "40,48", "groupId": 2, "lockEdit": 0},
        # Hidden by the map's style; the storm's night shows its group (3) by the manual option.
        {"buildingID": 800005, "name": "lamp_lit", "faceAngle": 0, "ap": "0.5,0.05", "locRf3": "6,2,0",
         "csize": "24,64", "groupId": 3, "lockEdit": 0, "style_0": 0},
        # The ground: behind everything (function bit 1).
        {"buildingID": 800004, "name": "meadow_ground", "faceAngle": 0, "ap": "0.5,0.5", "locRf3": "0,0,0",
         "csize": "715,358", "funcBits": "1", "groupId": 0, "lockEdit": 1},
    ],
}

# ---- grid art ----------------------------------------------------------------------------------


def grid_art(w, h, blocks):
    """A field of walkable cells with a border outside the map and obstacle rectangles
    (x0, y0, x1, y1) in cells from the top-left corner."""
    rows = []
    for y in range(h):
        line = ""
        for x in range(w):
            if x == 0 or y == 0 or x == w - 1 or y == h - 1:
                line += " "
            elif any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in blocks):
                line += "#"
            else:
                line += "."
        rows.append(line)
    return rows


ART = {
    1: ("; prologue: a field with a barn (north-west) and a well", grid_art(48, 48, [(14, 10, 18, 14), (31, 31, 33, 33)])),
    8: ("; meadow: the barn and the cottage to the north, the well to the south", grid_art(64, 48, [
        (18, 6, 22, 10), (42, 6, 46, 10), (27, 39, 29, 41)])),
}

# ---- armatures and pictures ----------------------------------------------------------------------

WALK_MOVES = ["walk", "stand", "run", "idle", "surprise", "rozuz", "lie", "cry", "fall", "land", "flight",
              "dropout", "shin", "peep", "happy_red", "warm", "sit"]


def armature(name, sheet, parts, moves, frames=12):
    """One armature with one bone per part (name, rect on the sheet, anchor) and movements at
    angle 0, variants 0 and 1."""
    bones = [{"name": p[0], "displays": [{"type": "sprite", "name": p[0], "texture": 0, "rect": p[1],
                                          "anchor": p[2]}]} for p in parts]
    movements = []
    for m in moves:
        for v in (0, 1):
            movements.append({"name": "%s#0#%d" % (m, v), "frames": frames,
                              "loop": m in ("walk", "stand", "idle", "run", "lie", "trigger")})
    return {"format": "isogame-armature", "version": 1, "textures": [sheet],
            "armatures": [{"name": name, "bones": bones}],
            "animations": [{"name": name, "movements": movements}]}


def person_sheet(path, shirt, hair):
    c = pictures.Canvas(32, 48)
    c.rect(10, 18, 22, 40, shirt)
    c.rect(11, 40, 15, 48, (60, 50, 40))
    c.rect(17, 40, 21, 48, (60, 50, 40))
    c.ellipse(16, 10, 7, 8, (240, 200, 170))
    c.rect(9, 2, 23, 6, hair)
    c.save(path)


def write_json(path, value):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(value, f, indent=1)
        f.write("\n")


def make_armatures():
    obj = DATA + "/arma/obj"
    os.makedirs(obj, exist_ok=True)
    person = [("body", [0, 0, 32, 48], [0.5, 0.0])]
    for name, shirt, hair in (("npc_farmer", (200, 60, 40), (90, 60, 30)), ("npc_maid", (60, 90, 200), (230, 200, 80)),
                              ("npc_angel", (250, 250, 250), (250, 220, 90))):
        person_sheet("%s/%s0.png" % (obj, name), shirt, hair)
        write_json("%s/%s.ExportJson" % (obj, name), armature(name, name + "0.png", person, WALK_MOVES))
    # The rake: teeth and handle; broken it lies flat.
    c = pictures.Canvas(48, 32)
    c.rect(4, 22, 44, 26, (150, 110, 60))
    for x in range(6, 44, 6):
        c.rect(x, 26, x + 2, 31, (170, 170, 180))
    c.rect(22, 0, 26, 22, (150, 110, 60))
    c.save(obj + "/obj_rake0.png")
    write_json(obj + "/obj_rake.ExportJson",
               armature("obj_rake", "obj_rake0.png", [("rake", [0, 0, 48, 32], [0.5, 0.1])],
                        ["idle", "pick", "trigger", "broken", "stand"]))
    # The hidden objects of the secrets panel.
    c = pictures.Canvas(24, 36)
    c.rect(10, 0, 14, 6, (60, 60, 60))
    c.rect(4, 6, 20, 30, (240, 200, 60))
    c.rect(6, 30, 18, 36, (60, 60, 60))
    c.save(obj + "/hid_lantern0.png")
    write_json(obj + "/hid_lantern.ExportJson",
               armature("hid_lantern", "hid_lantern0.png", [("lantern", [0, 0, 24, 36], [0.5, 0.0])],
                        ["idle", "pick", "stand"]))
    c = pictures.Canvas(32, 48)
    c.rect(14, 10, 18, 48, (120, 90, 50))
    c.rect(2, 16, 30, 20, (120, 90, 50))
    c.ellipse(16, 8, 7, 7, (230, 190, 90))
    c.rect(8, 18, 24, 34, (100, 140, 60))
    c.save(obj + "/hid_scarecrow0.png")
    write_json(obj + "/hid_scarecrow.ExportJson",
               armature("hid_scarecrow", "hid_scarecrow0.png", [("scarecrow", [0, 0, 32, 48], [0.5, 0.0])],
                        ["idle", "pick", "stand"]))
    # The soul: a pale wisp.
    c = pictures.Canvas(24, 32)
    c.ellipse(12, 12, 10, 11, (170, 230, 255, 220))
    c.rect(8, 20, 16, 32, (170, 230, 255, 160))
    c.ellipse(8, 10, 2, 3, (20, 40, 80))
    c.ellipse(16, 10, 2, 3, (20, 40, 80))
    c.save(obj + "/obj_soul0.png")
    soul = armature("obj_soul", "obj_soul0.png", [("wisp", [0, 0, 24, 32], [0.5, 0.0])],
                    ["idle", "appear", "disappear", "fly", "stand"], frames=20)
    # It fades out where it stood as its flight (effect 10012) sets off.
    for m in soul["animations"][0]["movements"]:
        if m["name"].startswith("disappear#"):
            m["bones"] = {"wisp": [{"frame": 0, "opacity": 255}, {"frame": 19, "opacity": 0}]}
    write_json(obj + "/obj_soul.ExportJson", soul)
    eff = DATA + "/arma/effect"
    # The soul in flight to the soul icon (effect 10012, in the view's own pixels): a small wisp.
    c = pictures.Canvas(16, 20)
    c.ellipse(8, 8, 7, 7, (170, 230, 255, 230))
    c.rect(5, 13, 11, 20, (170, 230, 255, 170))
    c.save(eff + "/eff_soul0.png")
    fly = armature("eff_soul", "eff_soul0.png", [("wisp", [0, 0, 16, 20], [0.5, 0.5])], [])
    fly["animations"][0]["movements"] = [{"name": "fly", "frames": 60, "loop": True}]
    write_json(eff + "/eff_soul.ExportJson", fly)
    # The surprise mark over startled villagers.
    c = pictures.Canvas(12, 24)
    c.rect(4, 0, 8, 16, (250, 220, 40))
    c.rect(4, 19, 8, 23, (250, 220, 40))
    c.save(eff + "/fx_expression0.png")
    write_json(eff + "/fx_expression.ExportJson",
               armature("fx_expression", "fx_expression0.png", [("mark", [0, 0, 12, 24], [0.5, 0.0])],
                        ["exclamation"], frames=24))
    searchlight(DATA + "/arma/ui")
    hud_armatures()
    fair_armatures(obj)


# The fair-goer's poses, one display each: its shirt tells what it is doing.
FAIR_POSES = [
    ("plain", (175, 175, 175), None),
    ("dance", (225, 60, 205), "dance"),
    ("cook", (245, 140, 30), "stand_cook"),
    ("sit", (125, 60, 205), "sit"),
    ("repair", (245, 225, 40), "repair"),
    ("peep", (40, 215, 225), "peep"),
]
# Without "lie" the sitter takes its sit movement.
FAIR_MOVES = [m for m in WALK_MOVES if m != "lie"] + ["walk_1", "walk_2", "walk_3", "swimming"]


def fair_armatures(folder):
    """The fair's armatures: the fair-goer with a display for each pose, its bells, the grill and
    couch, the puck, the car and its cart."""
    c = pictures.Canvas(32 * len(FAIR_POSES), 48)
    for k, (_, shirt, _) in enumerate(FAIR_POSES):
        x = 32 * k
        top = 10 if FAIR_POSES[k][0] == "sit" else 0
        c.rect(x + 9, 17 + top, x + 23, 40, shirt)
        if FAIR_POSES[k][0] == "dance":
            c.rect(x + 3, 6, x + 9, 22, shirt)
            c.rect(x + 23, 6, x + 29, 22, shirt)
        c.rect(x + 11, 40, x + 15, 48, (60, 50, 40))
        c.rect(x + 17, 40, x + 21, 48, (60, 50, 40))
        c.ellipse(x + 16, 10 + top, 7, 8, (240, 200, 170))
        c.rect(x + 9, 2 + top, x + 23, 6 + top, (70, 50, 30))
    c.save(folder + "/npc_fair0.png")
    displays = [{"type": "sprite", "name": name, "texture": 0, "rect": [32 * k, 0, 32, 48], "anchor": [0.5, 0.0]}
                for k, (name, _, _) in enumerate(FAIR_POSES)]
    movements = []
    for m in FAIR_MOVES + [move for _, _, move in FAIR_POSES if move and move not in FAIR_MOVES]:
        pose = next((k for k, (_, _, move) in enumerate(FAIR_POSES) if move == m), 0)
        for v in (0, 1):
            movement = {"name": "%s#0#%d" % (m, v), "frames": 12, "loop": True}
            if pose:
                movement["bones"] = {"body": [{"frame": 0, "display": pose}]}
            movements.append(movement)
    write_json(folder + "/npc_fair.ExportJson", {
        "format": "isogame-armature", "version": 1, "textures": ["npc_fair0.png"],
        "armatures": [{"name": "npc_fair", "bones": [{"name": "body", "displays": displays}]}],
        "animations": [{"name": "npc_fair", "movements": movements}]})

    def thing(name, w, h, draw, moves, anchor=(0.5, 0.1)):
        c = pictures.Canvas(w, h)
        draw(c)
        c.save("%s/%s0.png" % (folder, name))
        write_json("%s/%s.ExportJson" % (folder, name),
                   armature(name, name + "0.png", [(name, [0, 0, w, h], list(anchor))], moves))

    def bell(c):
        c.rect(12, 0, 16, 30, (90, 70, 50))
        c.ellipse(14, 12, 10, 9, (235, 190, 40))
        c.rect(4, 12, 24, 20, (235, 190, 40))
    thing("obj_bell", 28, 32, bell, ["idle", "pick", "trigger", "stand"], (0.5, 0.0))

    def grill(c):
        c.rect(2, 6, 34, 12, (50, 50, 55))
        c.rect(4, 2, 32, 6, (230, 80, 30))
        c.rect(6, 12, 9, 22, (50, 50, 55))
        c.rect(27, 12, 30, 22, (50, 50, 55))
    thing("obj_grill", 36, 22, grill, ["idle", "stand"], (0.5, 0.0))

    def couch(c):
        c.rect(0, 0, 40, 10, (60, 110, 60))
        c.rect(0, 10, 40, 20, (40, 80, 40))
    thing("obj_couch", 40, 20, couch, ["idle", "stand"], (0.5, 0.0))

    def puck(c):
        c.ellipse(9, 5, 8, 4, (15, 15, 20))
    thing("obj_puck", 18, 10, puck, FAIR_MOVES, (0.5, 0.5))

    def car(c):
        c.rect(0, 8, 44, 24, (200, 30, 40))
        c.rect(8, 0, 34, 10, (200, 30, 40))
        c.rect(12, 2, 30, 8, (170, 210, 240))
        c.ellipse(9, 25, 5, 5, (20, 20, 20))
        c.ellipse(35, 25, 5, 5, (20, 20, 20))
    thing("obj_car", 44, 30, car, FAIR_MOVES, (0.5, 0.0))

    def cart(c):
        c.rect(0, 4, 30, 18, (140, 90, 40))
        c.rect(2, 0, 28, 4, (180, 130, 60))
        c.ellipse(15, 19, 4, 4, (40, 30, 20))
    thing("obj_cart", 30, 24, cart, ["idle", "stand"], (0.5, 0.0))


def searchlight(folder):
    """The angel's searchlight: a fan of light 120 long and 60 degrees wide, its apex at the
    bone's origin (the angel), pointing along x (the angel turns it)."""
    length, half = 120, math.radians(30)
    h = 2 * int(length * math.sin(half)) + 2
    c = pictures.Canvas(length, h)
    cy = h // 2
    for y in range(h):
        for x in range(length):
            r = math.hypot(x, y - cy)
            if 0 < r <= length and abs(math.atan2(y - cy, x)) <= half:
                c.px[y * length + x] = [255, 240, 150, int(150 - 100 * r / length)]
    c.save(folder + "/ui_ingame_angelsight0.png")
    parts = [("light", [0, 0, length, h], [0.0, 0.5])]
    value = armature("ui_ingame_angelsight", "ui_ingame_angelsight0.png", parts, [])
    value["animations"][0]["movements"] = [{"name": "idle", "frames": 40, "loop": True}]
    write_json(folder + "/ui_ingame_angelsight.ExportJson", value)


def hud_armatures():
    """The HUD's hearts (full, breaking, empty), the hurt screen over the view when a heart is lost,
    and the rozuz over the end screen: one bone each, on the pictures tools/uiart draws."""
    def one(path, name, sheet, size, moves, anchor=(0.5, 0.5), offset=None):
        display = {"name": name, "texture": 0, "rect": [0, 0, size, size], "anchor": list(anchor)}
        if offset:
            display["x"], display["y"] = offset
        bones = [{"name": "root", "displays": [display]}]
        write_json(path, {"format": "isogame-armature", "version": 1, "textures": [sheet],
                          "armatures": [{"name": name, "bones": bones}],
                          "animations": [{"name": name, "movements": moves}]})

    def key(*frames):
        return {"root": [dict(zip(("frame", "opacity", "scaleX", "scaleY"), f)) for f in frames]}

    one(DATA + "/arma/ui/ui_life_01.ExportJson", "ui_life_01", "ui_life_010.png", 40, [
        {"name": "full#0#1", "frames": 30, "loop": True},
        {"name": "broken#0#1", "frames": 20, "loop": False, "bones": key((0, 255, 1.4, 1.4), (19, 70, 1, 1))},
        {"name": "empty#0#1", "frames": 30, "loop": True, "bones": key((0, 70, 1, 1))}])
    # The hurt screen: the picture spread over the whole view, fading as the heart goes.
    for n in ("01", "03"):
        one(DATA + "/arma/effect/fx_broken_%s.ExportJson" % n, "fx_broken_" + n, "fx_broken_%s0.png" % n, 64, [
            {"name": "idle#0#1", "frames": 45, "loop": False,
             "bones": key((0, 200, 20, 11.25), (30, 160, 20, 11.25), (44, 0, 20, 11.25))}])
    # The end screen waits for "in", "defeated", "neurotic" and "out" to end: their lengths matter.
    # The end screen puts the armature at (-160, 180) at scale 3, left of the view: the figure is
    # drawn right of that point, in the view left of the talk bubble.
    one(DATA + "/arma/ui/ui_ingame_rozuz.ExportJson", "ui_ingame_rozuz", "ui_ingame_rozuz0.png", 64, [
        {"name": m, "frames": n, "loop": m in ("talk", "drip")}
        for m, n in (("in", 30), ("defeated", 30), ("neurotic", 30), ("talk", 40), ("drip", 40), ("out", 24))],
        offset=(200, 10))


def frame_picture(path):
    """The dark edge around the play view. The scene nine-slices it with corners of 255 pixels and a
    centre of one, so it is 511 x 511: a band that fades from the border inwards, clear inside."""
    size, band = 511, 24
    c = pictures.Canvas(size, size)
    for y in range(size):
        for x in range(size):
            d = min(x, y, size - 1 - x, size - 1 - y)
            if d < band:
                c.px[y * size + x] = [0, 0, 0, 200 * (band - d) // band]
    c.save(path)


def make_stage_pictures():
    """The description picture and animation of the stage-2 row (the start screen adds the folders
    "game_field/img/sceneInfo/" and "game_field/arma/ui/" and the extensions to the row's bare
    names; stages 1 and 8 have theirs from tools/uiart), the buildings (whose pictures the play
    scene reads from the map_1 folder) and the grid editor's brush."""
    ui = DATA + "/img/sceneInfo"
    arma = DATA + "/arma/ui"
    os.makedirs(ui, exist_ok=True)
    os.makedirs(arma, exist_ok=True)
    for name, sky, grass in (("town", (170, 190, 220), (140, 150, 140)), ("storm", (70, 80, 110), (60, 90, 60)),
                             ("fair", (230, 200, 160), (120, 160, 90))):
        c = pictures.Canvas(160, 96, (*sky, 255))
        c.rect(0, 60, 160, 96, grass)
        c.rect(20, 36, 60, 60, (190, 70, 50))
        c.rect(100, 44, 130, 60, (70, 100, 190))
        c.save("%s/desc_%s.png" % (ui, name))
        c.save("%s/desc_%s0.png" % (arma, name))
        write_json("%s/desc_%s.ExportJson" % (arma, name),
                   armature("desc_" + name, "desc_%s0.png" % name, [("card", [0, 0, 160, 96], [0.5, 0.5])],
                            ["ui_loading"], frames=60))
    # What the play scene shows of its own: the selection ring, the kill mark, the noise overlay and
    # the sample texture of the map's post-processing.
    stage_ui = DATA + "/img/ui/stage"
    os.makedirs(stage_ui, exist_ok=True)
    c = pictures.Canvas(64, 32)
    c.ellipse(32, 16, 31, 15, (230, 40, 40, 255))
    c.ellipse(32, 16, 27, 12, (0, 0, 0, 0))
    c.save(stage_ui + "/ui_quan.png")
    frame_picture(stage_ui + "/ui_black_sp9.png")
    c = pictures.Canvas(24, 24)
    c.rect(2, 10, 22, 14, (230, 30, 30))
    c.rect(10, 2, 14, 22, (230, 30, 30))
    c.save(stage_ui + "/ui_killmark.png")
    # The noise: at the play scene's scale of 1.25 it covers the 1280 x 720 view.
    c = pictures.Canvas(1024, 576, (128, 128, 128, 40))
    for i in range(0, 1024 * 576, 7):
        x, y = (i * 37) % 1024, (i * 11) % 576
        c.px[y * 1024 + x] = [255, 255, 255, 90]
    c.save(stage_ui + "/effect_noise_0.png")
    shader = DATA + "/img/shader/grayDark"
    os.makedirs(shader, exist_ok=True)
    c = pictures.Canvas(32, 32, (90, 90, 110, 255))
    c.ellipse(16, 16, 12, 12, (200, 200, 220))
    c.save(shader + "/sample_merge.png")
    maps = DATA + "/img/map/map_1"
    os.makedirs(maps, exist_ok=True)
    c = pictures.Canvas(96, 96)
    c.rect(8, 30, 88, 96, (180, 50, 40))
    # The roof: its ridge at the top, widest at the eaves.
    for i in range(30):
        c.rect(48 - i * 48 // 30, i, 48 + i * 48 // 30, i + 1, (90, 60, 50))
    c.rect(38, 60, 58, 96, (80, 50, 30))
    c.save(maps + "/barn_red.png")
    c = pictures.Canvas(80, 80)
    c.rect(8, 28, 72, 80, (90, 120, 200))
    for i in range(28):
        c.rect(40 - i * 40 // 28, i, 40 + i * 40 // 28, i + 1, (60, 60, 80))
    c.rect(34, 52, 46, 80, (240, 230, 150))
    c.save(maps + "/cottage_blue.png")
    c = pictures.Canvas(40, 48)
    c.ellipse(20, 36, 18, 10, (120, 120, 130))
    c.ellipse(20, 34, 12, 6, (40, 70, 140))
    c.rect(4, 6, 8, 34, (110, 80, 50))
    c.rect(32, 6, 36, 34, (110, 80, 50))
    c.rect(2, 2, 38, 8, (150, 60, 40))
    c.save(maps + "/well.png")
    # The lamp: a post with a lit lantern and its glow.
    c = pictures.Canvas(24, 64)
    c.ellipse(12, 12, 11, 11, (255, 230, 120, 110))
    c.rect(10, 20, 14, 64, (50, 50, 60))
    c.rect(6, 6, 18, 20, (255, 220, 60))
    c.rect(5, 4, 19, 7, (50, 50, 60))
    c.save(maps + "/lamp_lit.png")
    rain_mask(DATA + "/img/weather/rain/bg_dock_1_mask_c8.png", 1280, 800, 64, 48)
    ground_picture(maps + "/prologue_ground.png", 48, 48)
    ground_picture(maps + "/meadow_ground.png", 64, 48)
    # The grid editor's brush: one white pixel that each brush tints with its colour.
    editor = DATA + "/img/editor"
    os.makedirs(editor, exist_ok=True)
    c = pictures.Canvas(1, 1)
    c.rect(0, 0, 1, 1, (255, 255, 255))
    c.save(editor + "/pix1.png")


def rain_mask(path, canvas_w, canvas_h, grid_w, grid_h):
    """Where the rain splashes: clear over the map's cells, opaque around them, at one mask pixel
    for eight of the rain's canvas."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    w, h = canvas_w // 8, canvas_h // 8
    half_w, half_h = CELL_W / 2 / 8, CELL_H / 2 / 8
    c = pictures.Canvas(w, h, (0, 0, 0, 255))
    for py in range(h):
        for px in range(w):
            a = (px + 0.5 - w / 2) / half_w
            b = (py + 0.5 - h / 2) / half_h
            x, y = (a + b) / 2 + grid_w / 2, (a - b) / 2 + grid_h / 2
            if 0 <= x < grid_w and 0 <= y < grid_h:
                c.px[py * w + px] = [0, 0, 0, 0]
    c.save(path)


# The map view's cell (CityMgr): 12.73 x 6.36 pixels.
CELL_W, CELL_H = 12.7279215, 6.363961


def ground_picture(path, grid_w, grid_h):
    """The ground of a map: its cells as a field of grass, in blocks of 4 x 4 cells of two shades,
    with a darker rim; clear outside the map. Centred on the grid's centre (a building row with
    anchor 0.5,0.5 at 0,0,0 that draws behind everything)."""
    half_w, half_h = CELL_W / 2, CELL_H / 2
    w = int(math.ceil((grid_w + grid_h) * half_w)) + 2
    h = int(math.ceil((grid_w + grid_h) * half_h)) + 2
    c = pictures.Canvas(w, h)
    for py in range(h):
        for px in range(w):
            # The picture's y runs down the screen: a cell step along x goes right and down.
            a = (px + 0.5 - w / 2) / half_w
            b = (py + 0.5 - h / 2) / half_h
            x, y = (a + b) / 2 + grid_w / 2, (a - b) / 2 + grid_h / 2
            if not (0 <= x < grid_w and 0 <= y < grid_h):
                continue
            rim = min(x, y, grid_w - x, grid_h - y) < 1
            light = (int(x) // 4 + int(y) // 4) % 2
            colour = (34, 58, 30) if rim else ((52, 88, 44) if light else (46, 80, 40))
            c.px[py * w + px] = [*colour, 255]
    c.save(path)


# ---- writing ---------------------------------------------------------------------------------


def write_tables():
    sylk.write(CONFIG + "/stageInfo.slk", STAGE_COLUMNS, STAGES)
    sylk.write(CONFIG + "/mapInfo.slk", [("mapId", "map id"), ("name", "name"), ("canvas_size", "pixels w,h"),
                                         ("grid_size", "cells w,h")], MAPS)
    site_columns = [("id", "site id"), ("desc", "text"), ("type", "action"), ("locRf3", "x,y,z"),
                    ("locSizeEnd", "w,h"), ("blockId", "block"), ("links", "linked sites"),
                    ("points", "slot points"), ("angles", "slot facings"), ("arg1", "stay values"),
                    ("arg2", "text"), ("editGroupId", "editor group")]
    # Each fair-goer's home: a site where it stands until its bell calls it.
    homes = [(o["mutualObjID"] - 700, "Act_stop", tuple(float(v) for v in o["locRf_start"].split(",")), 1, [501],
              None, None) for o in OBJECTS["fair"] if o["villType"] == 1]
    for stage, sites in SITES.items():
        if stage == "fair":
            sites = sites + homes
        rows = []
        for sid, kind, at, block, links, points, stay in sites:
            r = {"id": sid, "type": kind, "locRf3": "%g,%g,%g" % at, "blockId": block,
                 "links": ",".join(str(i) for i in links), "editGroupId": 0}
            if points:
                r["points"] = ",".join("%g,%g,%g" % p for p in points)
                r["angles"] = ",".join("0" for _ in points)
            if stay:
                r["arg1"] = stay
            rows.append(r)
        sylk.write("%s/mapSiteLink_%s.slk" % (CONFIG, stage), site_columns, rows)
    sylk.write(CONFIG + "/objTypeData.slk", TYPE_COLUMNS, TYPES)
    for stage, objects in OBJECTS.items():
        rows = []
        for o in objects:
            o = dict(o)
            if isinstance(o.get("personID"), list):
                o["personID"] = ",".join(str(i) for i in o["personID"])
                o["delayTime"] = ",".join("30" for _ in o["personID"].split(","))
            rows.append(o)
        sylk.write("%s/mutualObj_%s.slk" % (CONFIG, stage), OBJECT_COLUMNS, rows)
    sylk.write(CONFIG + "/tabloid.slk", NEWS_COLUMNS, NEWS)
    sylk.write(CONFIG + "/plotTalks.slk", TALK_COLUMNS, TALKS)
    for map_id, rows in BUILDINGS.items():
        sylk.write("%s/buildingObj_map%d.slk" % (CONFIG, map_id), BUILDING_COLUMNS, rows)


def write_object_lists():
    """The secrets panel's object lists of the town, the storm and the fair: they have no hidden
    objects, so their panels are empty and their sheets hold one clear frame."""
    folder = DATA + "/ui/GameGallery"
    for stage in ("town", "storm", "fair"):
        write_json("%s/UiObjListPos_%s.ExportJson" % (folder, stage), {
            "format": "isogame-layout", "version": 1, "sheets": ["UiObjListPos_%s0.json" % stage],
            "root": {"type": "Panel", "name": "pn_list_" + stage, "width": 680, "height": 420, "children": []}})
        write_json("%s/UiObjListPos_%s0.json" % (folder, stage), {
            "format": "isogame-sheet", "version": 1,
            "frames": [{"name": "obj_none.png", "x": 0, "y": 0, "w": 8, "h": 8}]})
        pictures.Canvas(8, 8).save("%s/UiObjListPos_%s0.png" % (folder, stage))


def write_grids(gridart):
    os.makedirs(CONFIG + "/grids", exist_ok=True)
    for map_id, (comment, rows) in ART.items():
        art = os.path.join(HERE, "grids_map%d.txt" % map_id)
        with open(art, "w", encoding="utf-8", newline="\n") as f:
            f.write(comment + "\n" + "\n".join(rows) + "\n")
        if gridart:
            subprocess.run([gridart, str(map_id), art, "%s/grids/grids_map%d.bin" % (CONFIG, map_id)], check=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--gridart", help="the gridart tool; without it the grid files are left as they are")
    a = p.parse_args()
    write_tables()
    write_object_lists()
    write_grids(a.gridart)
    make_armatures()
    make_stage_pictures()


if __name__ == "__main__":
    main()
