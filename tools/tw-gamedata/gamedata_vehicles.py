"""The street simulation's vehicle data, written by tw-gamedata from the
tables below and from tools/art/vehicles.tab (which tw-artgen draws the
sprites from): the vehicle descriptions data/game/vehicles/%08x.vcl, the
scripts data/game/script/%08x.psc, the road-vehicle producers
data/game/vehicles/producers/%08x.vat (1 the city-wide mix, the others named
by buildings through "VehicleProducerId"; 1020 to 1023 the ships, the
weight of 1020 the most ships of a seaport; 1024 the salt-water and 1025
the fresh-water boats), the train producer
data/game/vehicles/producers/train/%08x.trp and the air traffic
data/game/vehicles/producers/air/%08x.atm (1 aeroplanes, 2 helicopters).
Text of decimal numbers, lines ended by CR LF, the last one too.

What the readers leave open is decided here:
- .vcl line 2 holds the vehicle's category (CATEGORY below), then 0 0; the
  first two numbers of lines 4 and 5 are 0. Line 6 holds the speed of the
  paths the vehicle drives (road 115200, rail 153600: x 2.22222e-9 micro
  units per microsecond); road and rail vehicles take their speed from their
  paths.
- A vehicle's sprite file has the vehicle's own id.
- .psc: an instruction's separator line is "-"; every instruction carries
  at least the arguments its function reads (move 2, wait 3, run a script 5,
  follow 0), unused leading arguments 0.
- .vat: a line's two unused values are 0 0; every frequency is 1 or more and
  a table's frequencies add up to 100.
- .trp: a train type's first line (not interpreted) is the type's name.
- Aircraft and water craft run no script (script 0); their speed line holds
  the speed they move at (boats draw theirs between half of it and it).
"""
import os

VEHICLE_DIR = "data/game/vehicles"
SCRIPT_DIR = "data/game/script"
PRODUCER_DIR = "data/game/vehicles/producers"
TRAIN_DIR = "data/game/vehicles/producers/train"
AIR_DIR = "data/game/vehicles/producers/air"
ART_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art", "vehicles.tab")

ROAD_SPEED, RAIL_SPEED = 115200, 153600
CATEGORY = {"car": 1, "van": 2, "truck": 3, "bus": 4, "emergency": 5, "locomotive": 6, "rail car": 7,
            "aeroplane": 8, "helicopter": 9, "boat": 10, "ship": 11}
# Speeds of the craft (x 2.22222e-9 micro units per microsecond): the
# aeroplanes' flight and the helicopters' 0.0005335, the boats' up to
# 0.00008, the ships' 0.0003.
CRAFT_SPEED = {"aeroplane": 240075, "helicopter": 240075, "boat": 36000, "ship": 135000}

# Scripts: id -> instructions (function, arguments). Functions: 0 move
# draw(a0, a1) stages, 1 wait draw(a1, a2) microseconds, 2 run script a2
# draw(a3, a4) times, 3 follow the leader.
ROAD, TRAIN_HEAD, TRAIN_CAR, BUS, BUS_ROUND, EMERGENCY = 1, 2, 3, 4, 5, 6
SCRIPTS = {
    ROAD: [(0, [40, 20])],
    TRAIN_HEAD: [(0, [80, 20])],
    TRAIN_CAR: [(3, [])],
    # A bus drives a few stages and stops, two or three times over.
    BUS: [(2, [0, 0, BUS_ROUND, 3, 1])],
    BUS_ROUND: [(0, [6, 2]), (1, [0, 2000000, 500000])],
    EMERGENCY: [(0, [60, 20])],
}
ARGUMENTS_READ = {0: 2, 1: 3, 2: 5, 3: 0}

# Vehicles: id -> (row of tools/art/vehicles.tab, category, emergency, script).
# The three emergency vehicles are 0x2b (police), 0x29 (fire), 0x1c
# (ambulance); the fifteen key vehicles the layer preloads are the most
# common ones below.
VEHICLES = {
    0x0c: ("car_red", "car", False, ROAD),
    0x0d: ("car_grey", "car", False, ROAD),
    0x0e: ("car_blue", "car", False, ROAD),
    0x0f: ("car_black", "car", False, ROAD),
    0x10: ("car_white", "car", False, ROAD),
    0x11: ("car_teal", "car", False, ROAD),
    0x13: ("car_green", "car", False, ROAD),
    0x17: ("car_yellow", "car", False, ROAD),
    0x1c: ("ambulance", "emergency", True, EMERGENCY),
    0x29: ("fire_engine", "emergency", True, EMERGENCY),
    0x2b: ("police_car", "emergency", True, EMERGENCY),
    0x2e: ("box_truck", "truck", False, ROAD),
    0x2f: ("tanker_truck", "truck", False, ROAD),
    0x32: ("dump_truck", "truck", False, ROAD),
    0x3a: ("van_white", "van", False, ROAD),
    0x3b: ("van_brown", "van", False, ROAD),
    0x3c: ("city_bus", "bus", False, BUS),
    0x44: ("locomotive_red", "locomotive", False, TRAIN_HEAD),
    0x45: ("locomotive_blue", "locomotive", False, TRAIN_HEAD),
    0x49: ("coach", "rail car", False, TRAIN_CAR),
    0x4a: ("hopper_car", "rail car", False, TRAIN_CAR),
    0x4b: ("boxcar", "rail car", False, TRAIN_CAR),
    0x4c: ("tank_car", "rail car", False, TRAIN_CAR),
    0x4d: ("caboose", "rail car", False, TRAIN_CAR),
    0x70: ("airliner", "aeroplane", False, 0),
    0x71: ("propliner", "aeroplane", False, 0),
    0x72: ("helicopter_red", "helicopter", False, 0),
    0x73: ("helicopter_blue", "helicopter", False, 0),
    0x74: ("motor_boat", "boat", False, 0),
    0x75: ("sail_boat", "boat", False, 0),
    0x76: ("fishing_boat", "boat", False, 0),
    0x77: ("cargo_ship", "ship", False, 0),
    0x78: ("tanker_ship", "ship", False, 0),
}
KEY_VEHICLES = [0x4b, 0x4c, 0x0c, 0x0e, 0x10, 0x49, 0x13, 0x44, 0x17, 0x1c, 0x2e, 0x3c, 0x29, 0x3b, 0x32]
EMERGENCY_VEHICLES = [0x2b, 0x29, 0x1c]

# Road-vehicle producers: id -> (weight, [(frequency, vehicle)]). A
# building's producer is mixed into its 32 x 32 grid with its weight against
# the city-wide mix's 1.0, so twenty shops of weight 0.05 count as much as
# the city-wide mix.
GLOBAL_MIX, INDUSTRY, SHOPS, POLICE, FIRE, HOSPITAL, BUS_STOP = 1, 2, 3, 4, 5, 6, 7
PRODUCERS = {
    GLOBAL_MIX: (1.0, [(14, 0x0c), (12, 0x0d), (12, 0x0e), (10, 0x0f), (14, 0x10), (6, 0x11), (8, 0x13), (6, 0x17),
                       (4, 0x3a), (4, 0x3b), (3, 0x2e), (1, 0x2f), (1, 0x32), (5, 0x3c)]),
    # Trucks at industry, with the workers' cars.
    INDUSTRY: (0.05, [(30, 0x2e), (15, 0x2f), (15, 0x32), (10, 0x3b), (10, 0x0d), (10, 0x0f), (10, 0x10)]),
    # Delivery vans at shops, with the shoppers' cars.
    SHOPS: (0.05, [(25, 0x3a), (25, 0x3b), (15, 0x0c), (15, 0x0e), (10, 0x10), (5, 0x13), (5, 0x2e)]),
    POLICE: (0.2, [(60, 0x2b), (20, 0x0f), (20, 0x10)]),
    FIRE: (0.2, [(40, 0x29), (30, 0x0c), (30, 0x0d)]),
    HOSPITAL: (0.2, [(40, 0x1c), (30, 0x10), (30, 0x0e)]),
    BUS_STOP: (0.1, [(60, 0x3c), (20, 0x0c), (20, 0x10)]),
}
# The producer that building data names ("VehicleProducerId"): by building
# name, and zone buildings by the start of their class.
# Ships (1020; 1021 to 1023 are read but not used) and boats: the weight of
# 1020 is the most ships a seaport has at sea at once.
SHIPS, SALT_BOATS, FRESH_BOATS = 1020, 1024, 1025
WATER_PRODUCERS = {
    SHIPS: (2.0, [(60, 0x77), (40, 0x78)]),
    1021: (1.0, [(100, 0x77)]),
    1022: (1.0, [(100, 0x78)]),
    1023: (1.0, [(50, 0x77), (50, 0x78)]),
    SALT_BOATS: (1.0, [(40, 0x74), (40, 0x75), (20, 0x76)]),
    FRESH_BOATS: (1.0, [(50, 0x74), (50, 0x75)]),
}
# Air traffic: id -> (most vehicles, vehicles): 1 the aeroplanes of a
# runway, 2 the helicopters.
AIR_TRAFFIC = {1: (4, [0x70, 0x71]), 2: (5, [0x72, 0x73])}

BUILDING_PRODUCERS = {"police_station": POLICE, "fire_station": FIRE, "hospital": HOSPITAL, "bus_stop": BUS_STOP}
ZONE_PRODUCERS = [("Ind", INDUSTRY), ("Com", SHOPS)]

# The train producer 1: seconds between trains (the first train comes within
# the longest), then train types: (name, lead, front cars, long group, short
# group, rear cars). A train is the lead, one front car, 1 to 3 of the short
# group, 1 to 4 of the long group and one rear car, each part only when its
# list holds a vehicle: ten vehicles at most.
TRAIN_PRODUCER = (20, 60, [
    ("passenger", 0x44, [], [0x49], [], []),
    ("freight", 0x45, [0x4c], [0x4b, 0x4a], [0x4c, 0x4b], [0x4d]),
])


def zone_producer(cls):
    """The producer a zone building class names, or 0."""
    for prefix, producer in ZONE_PRODUCERS:
        if cls.startswith(prefix):
            return producer
    return 0


def art_rows():
    """name -> (sprite id, style, length in micro units) of tools/art/vehicles.tab."""
    rows = {}
    with open(ART_TABLE) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words and words[0] == "vehicle":
                rows[words[1]] = (int(words[2], 16), words[3], int(words[5]))
    return rows


def crlf(lines):
    return "".join("%s\r\n" % line for line in lines).encode("ascii")


def vcl_text(vid, art):
    name, category, emergency, script = VEHICLES[vid]
    sprite, _, length = art[name]
    assert sprite == vid, "%s: the sprite id is the vehicle's own" % name
    assert length % 2 == 0 and (script in SCRIPTS or (script == 0 and category in CRAFT_SPEED)), name
    speed = RAIL_SPEED if category in ("locomotive", "rail car") else CRAFT_SPEED.get(category, ROAD_SPEED)
    return crlf(["%d" % int(emergency), "%d 0 0" % CATEGORY[category], "%d" % (length // 2),
                 "0 0 %d" % sprite, "0 0 %d" % script, "%d" % speed])


def psc_text(instructions):
    lines = ["%d" % len(instructions)]
    for function, args in instructions:
        assert len(args) >= ARGUMENTS_READ[function], (function, args)
        if function == 2:
            assert args[2] in SCRIPTS, args
        lines.append("%d %d" % (function, len(args)))
        lines += ["%d" % a for a in args]
        lines.append("-")
    return crlf(lines)


def vat_text(weight, entries):
    assert weight > 0 and entries and sum(f for f, _ in entries) == 100
    lines = ["%d %d" % (round(weight * 1000), len(entries))]
    for frequency, vid in entries:
        assert frequency >= 1 and vid in VEHICLES
        lines.append("%d 0 0 %d" % (frequency, vid))
    return crlf(lines)


def atm_text(most, vehicles):
    assert most >= 0 and vehicles and all(v in VEHICLES for v in vehicles)
    return crlf(["%d" % most, "%d" % len(vehicles)] + ["%d" % v for v in vehicles])


def trp_text(producer):
    low, high, types = producer
    assert 0 <= low < high and types
    lines = ["%d %d" % (low, high), "%d" % len(types)]
    for name, lead, front, long_group, short_group, rear in types:
        lines += [name, "%d" % lead]
        for part in (front, long_group, short_group, rear):
            lines.append("%d" % len(part))
            lines += ["%d" % v for v in part]
        assert all(VEHICLES[v][1] == "rail car" for p in (front, long_group, short_group, rear) for v in p)
        assert VEHICLES[lead][1] == "locomotive"
    return crlf(lines)


def vehicle_files():
    """(path below the root, bytes) of every vehicle data file."""
    art = art_rows()
    assert set(KEY_VEHICLES) | set(EMERGENCY_VEHICLES) <= set(VEHICLES)
    assert all(VEHICLES[v][2] for v in EMERGENCY_VEHICLES)
    files = []
    for vid in sorted(VEHICLES):
        files.append(("%s/%08x.vcl" % (VEHICLE_DIR, vid), vcl_text(vid, art)))
    for sid in sorted(SCRIPTS):
        files.append(("%s/%08x.psc" % (SCRIPT_DIR, sid), psc_text(SCRIPTS[sid])))
    for pid in sorted(PRODUCERS):
        files.append(("%s/%08x.vat" % (PRODUCER_DIR, pid), vat_text(*PRODUCERS[pid])))
    for pid in sorted(WATER_PRODUCERS):
        files.append(("%s/%08x.vat" % (PRODUCER_DIR, pid), vat_text(*WATER_PRODUCERS[pid])))
    files.append(("%s/%08x.trp" % (TRAIN_DIR, 1), trp_text(TRAIN_PRODUCER)))
    for aid in sorted(AIR_TRAFFIC):
        kind = "aeroplane" if aid == 1 else "helicopter"
        assert all(VEHICLES[v][1] == kind for v in AIR_TRAFFIC[aid][1])
        files.append(("%s/%08x.atm" % (AIR_DIR, aid), atm_text(*AIR_TRAFFIC[aid])))
    return files
