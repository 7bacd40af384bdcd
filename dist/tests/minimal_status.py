#!/usr/bin/env python3
"""Writes the dpkg status of a minimal system: the installed packages that are essential or
required, and every installed package that they depend on.

usage: minimal_status.py STATUS OUT
"""
import sys


def fields(paragraph):
    result, key = {}, None
    for line in paragraph.split("\n"):
        if line[:1] in (" ", "\t") and key:
            result[key] += " " + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            result[key] = value.strip()
    return result


def main(status, out):
    installed, providers = {}, {}
    for paragraph in open(status, encoding="utf-8").read().split("\n\n"):
        package = fields(paragraph)
        if "install ok installed" not in package.get("Status", ""):
            continue
        installed[package["Package"]] = (paragraph, package)
        for provided in package.get("Provides", "").split(","):
            name = provided.strip().split(" ")[0]
            if name:
                providers.setdefault(name, package["Package"])
    wanted = [name for name, (_, package) in installed.items()
              if package.get("Essential") == "yes" or package.get("Priority") == "required"]
    chosen = set()
    while wanted:
        name = wanted.pop()
        if name in chosen:
            continue
        chosen.add(name)
        package = installed[name][1]
        for field in ("Pre-Depends", "Depends"):
            for group in filter(str.strip, package.get(field, "").split(",")):
                for alternative in group.split("|"):
                    wanted_name = alternative.strip().split(" ")[0].split(":")[0]
                    found = wanted_name if wanted_name in installed else providers.get(wanted_name)
                    if found:
                        wanted.append(found)
                        break
    with open(out, "w", encoding="utf-8") as written:
        written.write("\n\n".join(installed[name][0].strip("\n") for name in sorted(chosen)) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:3])
