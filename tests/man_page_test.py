#!/usr/bin/python3
"""The manual page of vantorel-cli says what --help says: the same options, each with the
same default, the program's version, and no complaint from groff.

Usage: man_page_test.py VANTOREL_CLI MAN_PAGE"""

import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--?[a-z][a-z-]*")
DEFAULT = re.compile(r"\(default:? [^)]*\)")


def words(text):
    return " ".join(text.split())


def help_blocks(text):
    """Option name -> the text of its entry. An entry opens with a line "  -..." whose names
    stand before the first gap of two spaces; its further lines are indented."""
    blocks, block = {}, None
    for line in text.splitlines():
        if line.startswith("  -"):
            block = [line]
            for name in OPTION.findall(re.split(r" {2,}", line.strip())[0]):
                blocks[name] = block
        elif block is not None and line.startswith("     "):
            block.append(line)
        else:
            block = None
    return {name: words(" ".join(lines)) for name, lines in blocks.items()}


def plain(roff):
    text = re.sub(r"\\f[BIRP]", "", roff)
    return text.replace("\\-", "-").replace('\\(dq', '"')


def man_blocks(roff):
    """Option name -> the text of its .TP entry."""
    blocks, lines = {}, roff.splitlines()
    for k, line in enumerate(lines):
        if line != ".TP" or k + 1 >= len(lines) or not lines[k + 1].startswith("\\fB\\-"):
            continue
        tag = plain(lines[k + 1])
        body = []
        for following in lines[k + 2:]:
            if following.startswith((".TP", ".SS", ".SH")):
                break
            body.append(plain(following))
        for name in OPTION.findall(tag):
            blocks[name] = words(tag + " " + " ".join(body))
    return blocks


def main():
    cli, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    version = subprocess.run([cli, "--version"], capture_output=True, text=True,
                             check=True).stdout.split()[-1]
    roff = open(page, encoding="utf-8").read()
    helped, manned = help_blocks(help_text), man_blocks(roff)
    faults = []
    for name in sorted(set(helped) - set(manned)):
        faults.append(f"{name} is in --help but not in the manual page")
    for name in sorted(set(manned) - set(helped)):
        faults.append(f"{name} is in the manual page but not in --help")
    for name in sorted(set(helped) & set(manned)):
        for default in DEFAULT.findall(helped[name]):
            if default not in manned[name]:
                faults.append(f"{name}: --help says {default}; the manual page does not")
    if f'"Vantorel {version}"' not in roff.splitlines()[0]:
        faults.append(f"the manual page's title line does not name version {version}")
    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                           capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr:
        faults.append("groff: " + groff.stderr.strip())
    if len(helped) < 20:
        faults.append(f"only {len(helped)} options read from --help: the reader is broken")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
