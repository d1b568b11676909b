#!/usr/bin/env python3
"""Checks the usage events a game run kept in its documents folder.

usage_events.py DOCUMENTS TYPE...: the events the marketing client kept
(those in its event database, then those in the saved user record) hold
every TYPE given, in one session whose steps count up from 1 without a gap.
Prints the events; exits 1 with the reason when the check fails.
"""
import json
import os
import sqlite3
import sys


def main():
    folder, wanted = sys.argv[1], sys.argv[2:]
    events = []
    db = os.path.join(folder, "9042_trackingdb.sqlite")
    if os.path.exists(db):
        con = sqlite3.connect(db)
        for row in con.execute("select session, eventType, step, eventValue01 from trackingdb "
                               "order by session, step, rowid"):
            events.append((row[0], int(row[1]), int(row[2]), row[3]))
        con.close()
    with open(os.path.join(folder, "defaults.json"), encoding="utf-8") as f:
        defaults = json.load(f)
    record = defaults["mtxprods"][0]
    memory = [(e["session"], int(e["eventType"]), int(e["step"]), e.get("eventValue01", ""))
              for e in record.get("trackingData", {}).values()]
    events += sorted(memory, key=lambda e: (e[0], e[2]))
    for e in events:
        print("%s type %d step %d %s" % e)
    sessions = {e[0] for e in events}
    if len(sessions) != 1:
        sys.exit("expected one session, found %d" % len(sessions))
    steps = [e[2] for e in events]
    if steps != list(range(1, len(steps) + 1)):
        sys.exit("the steps do not count up from 1: %s" % steps)
    types = {e[1] for e in events}
    missing = [t for t in wanted if int(t) not in types]
    if missing:
        sys.exit("missing event types: %s" % " ".join(missing))


if __name__ == "__main__":
    main()
