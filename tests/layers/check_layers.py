#!/usr/bin/env python3
"""Checks that the project's libraries form layers: the libraries each folder's CMakeLists.txt
links have no cycle, and every source file includes only headers of its own folder or of the
folders its library links (directly or through them)."""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1])
link = re.compile(r"(?:quillary_library\((quillary_\w+)\s+DEPS|target_link_libraries\((quillary_app)\s+PUBLIC)([^)]*)\)", re.S)

folder_of = {}
deps = {}
for cmake in top.glob("*/CMakeLists.txt"):
    for m in link.finditer(cmake.read_text()):
        target = m.group(1) or m.group(2)
        folder_of[target] = cmake.parent.name
        deps[target] = [d for d in m.group(3).split() if d.startswith("quillary_")]

errors = []
below = {}


def closure(target, path):
    if target in path:
        errors.append("cycle: " + " -> ".join(path[path.index(target):] + [target]))
        return set()
    if target not in below:
        found = set()
        for dep in deps.get(target, []):
            found |= {dep} | closure(dep, path + [target])
        below[target] = found
    return below[target]


include = re.compile(r'^\s*#\s*include\s+"(\w+)/')
folders = set(folder_of.values())
for target, folder in sorted(folder_of.items()):
    allowed = {folder} | {folder_of[d] for d in closure(target, []) if d in folder_of}
    for source in sorted((top / folder).glob("*.[ch]*")):
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            m = include.match(line)
            if m and m.group(1) in folders and m.group(1) not in allowed:
                errors.append(f"{source.relative_to(top)}:{number}: {folder}/ includes {m.group(1)}/, "
                              f"which {target} does not link")

for error in errors:
    print(error)
sys.exit(1 if errors else 0)
