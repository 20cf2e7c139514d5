#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not stand on.

The project is built in layers, and data flow one way: host interface -> page format -> codec
-> filter module, with the host kernel under the host interface, the faxpage library on the
format and the codec, the I/O library on the library, and the front-ends (tool, Python) on the
two libraries. A header belongs to the layer whose include folder holds it; an include that
names a header of a layer not listed for the including file's own layer runs the wrong way.

Usage: check_layers.py [ROOT]   (default: the project root). Exit 0 when every include is
allowed, 1 with one line per offending include otherwise.
"""
import pathlib
import re
import sys

# Each layer: the folders its files live in, the include folders it publishes (a header is
# named relative to one of them), and the layers it may include besides its own.
LAYERS = {
    "host": {"dirs": ["core/host"], "include": ["core/host/include"], "uses": []},
    "format": {"dirs": ["core/format"], "include": ["core/format/include"], "uses": ["host"]},
    "codec": {"dirs": ["core/codec"], "include": ["core/codec/include", "core/codec"],
              "uses": ["host"]},
    "module": {"dirs": ["core/module"], "include": ["core/module/include", "core/module/src"],
               "uses": ["host", "format", "codec"]},
    "hostkernel": {"dirs": ["platform/hostkernel"], "include": ["platform/hostkernel/include"],
                   "uses": ["host"]},
    "testkernel": {"dirs": ["testing/hostkernel"], "include": ["testing/hostkernel/include"],
                   "uses": ["host", "hostkernel"]},
    "library": {"dirs": ["lib/faxpage"], "include": ["lib/faxpage/include", "lib/faxpage/src"],
                "uses": ["host", "format", "codec"]},
    "io": {"dirs": ["lib/faxpage-io"],
           "include": ["lib/faxpage-io/include", "lib/faxpage-io/src"],
           "uses": ["library"]},
    "tool": {"dirs": ["tools"], "include": ["tools"], "uses": ["library", "io"]},
    "python": {"dirs": ["python/src"], "include": ["python/src"], "uses": ["library", "io"]},
    "windows": {"dirs": ["windows"], "include": ["windows/host"],
                "uses": ["host", "format", "module", "hostkernel"]},
}
# Folders whose files may include any layer: they test, measure or fuzz the layers.
UNRESTRICTED = ["tests", "bench", "fuzz"]
# A layer's public headers, and the installed include folders they may name headers of: what
# is installed may name only installed headers (the io library's, its own and the faxpage
# library's it is installed on), even where the layer's sources may include more.
PUBLIC_HEADERS = {
    "library": {"root": "lib/faxpage/include", "may_include": ["lib/faxpage/include"]},
    "io": {"root": "lib/faxpage-io/include",
           "may_include": ["lib/faxpage-io/include", "lib/faxpage/include"]},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def layer_of(path: str):
    best = None
    for name, layer in LAYERS.items():
        for d in layer["dirs"]:
            if path == d or path.startswith(d + "/"):
                if best is None or len(d) > len(best[1]):
                    best = (name, d)
    return best[0] if best else None


def header_index(root: pathlib.Path):
    """Maps an include name (as written) to the layers that publish a header under it."""
    index = {}
    for name, layer in LAYERS.items():
        for inc in layer["include"]:
            base = root / inc
            if not base.is_dir():
                continue
            for header in base.rglob("*"):
                if header.suffix in {".h", ".hpp"} and header.is_file():
                    index.setdefault(header.relative_to(base).as_posix(), set()).add(name)
    return index


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    root = root.resolve()
    index = header_index(root)
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        if rel.startswith(("build/", "out/", ".git/")) or rel.split("/")[0] in UNRESTRICTED:
            continue
        own = layer_of(rel)
        if own is None:
            continue
        allowed = {own, *LAYERS[own]["uses"]}
        public = PUBLIC_HEADERS.get(own)
        is_public = public is not None and rel.startswith(public["root"] + "/")
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            if ".." in pathlib.PurePosixPath(name).parts:
                problems.append(f"{rel}:{number}: includes \"{name}\" by a path that climbs out "
                                f"of its folder")
                continue
            if (file.parent / name).is_file():
                continue  # a header beside the file, in its own folder
            owners = index.get(name)
            if not owners:
                continue  # the standard library or a dependency's header
            installed = is_public and any((root / folder / name).is_file()
                                          for folder in public["may_include"])
            if is_public and not installed:
                problems.append(f"{rel}:{number}: a public header of the {own} layer includes "
                                f"\"{name}\" ({', '.join(sorted(owners))}), which is not "
                                f"installed with it")
            elif not owners & allowed:
                problems.append(f"{rel}:{number}: the {own} layer includes \"{name}\" of the "
                                f"{', '.join(sorted(owners))} layer, which it does not stand on")
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} include(s) run against the layers", file=sys.stderr)
        return 1
    print("layers: every include stands on a layer below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
