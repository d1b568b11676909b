#!/usr/bin/env bash
# Lists the project's functions that no program, tool, test or benchmark
# reaches, and those that only tests and benchmarks reach.
#
#   bash tools/deadcode.sh [BUILD] [JOBS]     (BUILD: build/deadcode)
#
# Builds everything (the game, every tool, test program and benchmark) in a
# scratch folder with clang, no sanitizers and no optimisation (nothing is
# inlined away), each function and datum in a section of its own, and links
# every program with the linker dropping the sections nothing refers to
# (--gc-sections), writing a link map beside it (NAME.map): the map lists
# every section the program keeps. A function is kept by a program when its
# section is in the program's map (a global function under its name, since a
# header's function compiled into several objects is kept from one of them; a
# function local to a source in that object). A function no map keeps is
# reached by nothing: no call, no address taken, no virtual table of a class
# something makes, no static initialiser. Each is named with the source file
# and line of its start (the line tables), and only those in the project's
# own folders are listed.
#
# Functions no object generates code for are not seen: an inline function or
# template in a header that no source uses is not compiled at all. The fuzz
# harnesses (fuzz/, a build of their own) are not built: what only they call
# shows as reached by nothing. The output lists "file:line: function", the
# functions reached by nothing first, then those only tests or benchmarks
# reach.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build/deadcode}"
jobs="${2:-4}"
cd "$root"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=Debug -DTW_TESTS=ON -DTW_BENCH=ON \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" \
  -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections" \
  "-DCMAKE_CXX_LINK_EXECUTABLE=<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,-Map=<TARGET>.map" \
  >/dev/null
cmake --build "$build" -j "$jobs"
python3 - "$root" "$build" <<'EOF'
import concurrent.futures, os, re, subprocess, sys

root, build = sys.argv[1], os.path.abspath(sys.argv[2])
folders = ("code/", "game/", "audx4/", "linux_main/", "street_sim/", "tools/")

def kind(exe):
    rel = os.path.relpath(exe, build)
    top = rel.split(os.sep)[0]
    return {"linux_main": "program", "tools": "tool", "tests": "test", "bench": "bench"}.get(top, "program")

# What each program keeps: "object:(.text.NAME)" lines of its map, or
# "library.a(object):(.text.NAME)" for an object of a static library of the
# build (its object under the library target's folder).
kept_local, kept_global = {}, {}
line = re.compile(r"\s(\S+?\.o|\S+?\.a\((\S+\.o)\)):\((\.text\.[^)]+)\)$")
members = {}
def member(archive, name):
    if (archive, name) not in members:
        lib = re.sub(r"^lib|\.a$", "", os.path.basename(archive))
        found = [os.path.join(d, name) for d, _, fs in
                 os.walk(os.path.join(os.path.dirname(archive), "CMakeFiles", lib + ".dir")) if name in fs]
        members[(archive, name)] = found[0] if len(found) == 1 else archive + "(" + name + ")"
    return members[(archive, name)]
for d, _, files in os.walk(build):
    if "CMakeFiles" in d:
        continue
    for f in files:
        if not f.endswith(".map"):
            continue
        k = kind(os.path.join(d, f))
        with open(os.path.join(d, f), errors="replace") as m:
            for l in m:
                hit = line.search(l.rstrip("\n"))
                if hit:
                    obj = os.path.normpath(os.path.join(build, hit.group(1)))
                    if hit.group(2):
                        obj = member(obj[:obj.rindex("(")], hit.group(2))
                    kept_local.setdefault((obj, hit.group(3)), set()).add(k)
                    kept_global.setdefault(hit.group(3), set()).add(k)

# Every function each object compiles, in a section of its own.
objects = []
for d, _, files in os.walk(build):
    if "CMakeFiles" in d and "CompilerId" not in d:
        objects += [os.path.join(d, f) for f in files if f.endswith(".o")]

def functions(obj):
    out = subprocess.run(["nm", "--defined-only", obj], capture_output=True, text=True).stdout
    secs = subprocess.run(["readelf", "-SW", obj], capture_output=True, text=True).stdout
    have = set(re.findall(r"\] (\.text\.\S+)", secs))
    res = []
    for l in out.splitlines():
        p = l.split()
        if len(p) == 3 and p[1] in "TtWw" and ".text." + p[2] in have:
            res.append((p[2], p[1] == "t"))
    return obj, res

def project_object(obj):
    rel = os.path.relpath(obj, build)
    return not rel.startswith(("tests" + os.sep, "bench" + os.sep)) and \
        not re.search(r"CMakeFiles/(tw_gfx_scenes|tw_city_fixture)\.dir/", rel)

reached = {}  # (object of a local function, symbol) -> (an object, kinds of program reaching it)
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    for obj, funcs in pool.map(functions, objects):
        for sym, local in funcs:
            sec = ".text." + sym
            if local:
                reached[(obj, sym)] = (obj, kept_local.get((os.path.normpath(obj), sec), set()))
            elif (None, sym) not in reached or project_object(obj):
                reached[(None, sym)] = (obj, kept_global.get(sec, set()))

# Name and place the functions no program or tool reaches, less those of the
# standard library and the test and benchmark frameworks (by their mangled
# names: std's abbreviations, __gnu_cxx, testing, benchmark).
# Of the functions only tests reach, those a program's or tool's object
# compiles (the objects of tests/, bench/ and the libraries of tests/support
# hold the tests' own).
theirs = re.compile(r"^_Z(N[rVKRO]*)?(S[tabsiod]|9__gnu_cxx|7testing|9benchmark)")
wanted = [(obj, sym, k) for (_, sym), (obj, k) in reached.items()
          if not (k - {"test", "bench"}) and not theirs.match(sym) and (not k or project_object(obj))]
print(f"placing {len(wanted)} functions", file=sys.stderr)
def place(item):
    obj, sym, k = item
    out = subprocess.run(["addr2line", "-e", obj, "-j", ".text." + sym, "0"], capture_output=True, text=True).stdout
    return out.strip().rsplit(":", 1)[0], out.strip(), sym, k
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    placed = list(pool.map(place, wanted))
names = subprocess.run(["c++filt"], input="\n".join(p[2] for p in placed), capture_output=True, text=True).stdout.splitlines()

# The registration macros give every registered class an allocator
# (s_allocClass, hxReg::allocate): one a class registered as not created by
# name never calls. They are counted, not listed.
generated = re.compile(r"::s_allocClass\(\)$|^Base\* hxReg::allocate<")
# A function whose every call is compiled inline (its callers flattened, or
# it always inlined) keeps an unused copy of its own: its object's debug
# information records it as inlined (a subprogram with DW_AT_inline).
inlined = {}
def inlined_in(obj):
    if obj not in inlined:
        out = subprocess.run(["readelf", "--debug-dump=info", obj], capture_output=True, text=True).stdout
        names = set()
        for die in re.split(r"\n <\d+><[0-9a-f]+>: ", out):
            if die.startswith("Abbrev Number") and "(DW_TAG_subprogram)" in die and "DW_AT_inline" in die:
                hit = re.search(r"DW_AT_name\s*:(?: \(.*?\):)? (\S+)", die)
                if hit:
                    names.add(hit.group(1))
        inlined[obj] = names
    return inlined[obj]
def short_name(name):
    name = re.sub(r" const$", "", name)
    depth, end = 0, len(name)
    for i in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if depth == 0 and name[i] == "(":
            end = i
            break
    head, depth = name[:end], 0
    for i in range(len(head) - 1, -1, -1):
        depth += {">": 1, "<": -1, ")": 1, "(": -1}.get(head[i], 0)
        if depth == 0 and head[i] == ":":
            return head[i + 1:]
    return head.split(" ")[-1]

dead, tested, macro, flattened = {}, {}, 0, 0
for (path, where, sym, k), name, (obj, _, _) in zip(placed, names, wanted):
    path = os.path.relpath(os.path.realpath(path), os.path.realpath(root)) if path.startswith("/") else path
    if not path.startswith(folders):
        continue
    if generated.search(name):
        macro += not k
        continue
    if short_name(name) in inlined_in(obj):
        flattened += 1
        continue
    line_no = where.rsplit(":", 1)[-1]
    (dead if not k else tested)[(path, name)] = f"{path}:{line_no}"

print(f"== {macro} allocators of registered classes not created by name (not listed)")
print(f"== {flattened} functions compiled inline into their callers (not listed)")
for title, found in (("reached by nothing", dead), ("reached only by tests or benchmarks", tested)):
    print(f"== {len(found)} project functions {title}")
    for (path, name), where in sorted(found.items(), key=lambda x: (x[0][0], int(x[1].rsplit(':', 1)[1]) if x[1].rsplit(':', 1)[1].isdigit() else 0)):
        print(f"{where}: {name}")
EOF
