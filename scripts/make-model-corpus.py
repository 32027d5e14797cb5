#!/usr/bin/python3
"""Writes a corpus of model files for the model reader's tests and the model fuzzer's seeds:
well-formed variants of every format the reader takes, and hostile files that must be
refused or read without harm.

    make-model-corpus.py FOLDER [--fuzz]

FOLDER/manifest.txt has one line per file:
    valid NAME TRIANGLES POINTS DROPPED   read, welded into that many triangles and points,
                                          with DROPPED triangles of no area left out
    refuse NAME WORDS...                  must be refused, the reason naming WORDS
    survive NAME                          may be refused or read, but never crash or hang
With --fuzz each file starts with one more byte, the number of its format in FORMATS: the
model fuzzer's seeds, which choose their format so.
Only the standard library is used, so the corpus can be made on any machine.
"""
import io
import os
import random
import struct
import sys
import zipfile

# The formats in the order the model fuzzer numbers them (fuzz/model_fuzz.cpp).
FORMATS = ["stl", "obj", "ply", "off"]

# A unit cube: 8 corners, 6 square faces turning outwards.
CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
SQUARES = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
TRIANGLES = [t for q in SQUARES for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]


def binary_stl(triangles, header=b"binary cube", count=None, tail=b""):
    out = bytearray(header.ljust(80, b" ")[:80])
    out += struct.pack("<I", len(triangles) if count is None else count)
    for t in triangles:
        out += struct.pack("<3f", 0, 0, 0)
        for p in t:
            out += struct.pack("<3f", *p)
        out += b"\0\0"
    return bytes(out) + tail


def ascii_stl(triangles, newline="\n", keyword=lambda w: w):
    lines = [keyword("solid") + " cube"]
    for t in triangles:
        lines.append("  " + keyword("facet normal") + " 0 0 0")
        lines.append("    " + keyword("outer loop"))
        for p in t:
            lines.append("      " + keyword("vertex") + " %r %r %r" % p)
        lines.append("    " + keyword("endloop"))
        lines.append("  " + keyword("endfacet"))
    lines.append(keyword("endsolid") + " cube")
    return (newline.join(lines) + newline).encode()


def cube_triangles(drop=()):
    return [tuple(CORNERS[i] for i in t) for k, t in enumerate(TRIANGLES) if k not in drop]


def obj(points, faces, extra=""):
    text = "# a cube\no cube\n" + extra
    text += "".join("v %r %r %r\n" % p for p in points)
    text += "".join("f " + " ".join(faces_word for faces_word in f) + "\n" for f in faces)
    return text.encode()


def ply_ascii():
    head = ("ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
            "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n")
    body = "".join("%d %d %d\n" % p for p in CORNERS)
    body += "".join("4 %d %d %d %d\n" % q for q in SQUARES)
    return (head + body).encode()


def ply_binary():
    head = ("ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\n"
            "property float y\nproperty float z\nelement face 12\n"
            "property list uchar int vertex_indices\nend_header\n").encode()
    body = b"".join(struct.pack("<3f", *p) for p in CORNERS)
    body += b"".join(struct.pack("<B3i", 3, *t) for t in TRIANGLES)
    return head + body


def off():
    text = "OFF\n8 6 0\n" + "".join("%d %d %d\n" % p for p in CORNERS)
    text += "".join("4 %d %d %d %d\n" % q for q in SQUARES)
    return text.encode()


def three_mf():
    model = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">',
             '<resources><object id="1" type="model"><mesh><vertices>']
    model += ['<vertex x="%d" y="%d" z="%d"/>' % p for p in CORNERS]
    model += ['</vertices><triangles>']
    model += ['<triangle v1="%d" v2="%d" v3="%d"/>' % t for t in TRIANGLES]
    model += ['</triangles></mesh></object></resources>',
              '<build><item objectid="1"/></build></model>']
    types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
             'package/2006/content-types"><Default Extension="rels" ContentType="application/'
             'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" '
             'ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" '
            'Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>'
            '</Relationships>')
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels)
        z.writestr("3D/3dmodel.model", "\n".join(model))
    return out.getvalue()


def main():
    folder = sys.argv[1]
    fuzz = "--fuzz" in sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    manifest = []

    def put(kind, name, data, *fields):
        if fuzz:
            ext = name.rsplit(".", 1)[1]
            data = bytes([FORMATS.index(ext) if ext in FORMATS else 0]) + data
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        manifest.append(" ".join([kind, name] + [str(x) for x in fields]))

    cube = cube_triangles()
    # Read whole: every format, with the odd forms files really have.
    put("valid", "cube-binary.stl", binary_stl(cube), 12, 8, 0)
    put("valid", "cube-binary-header-says-solid.stl", binary_stl(cube, b"solid but binary"), 12, 8, 0)
    put("valid", "cube-binary-trailing-bytes.stl", binary_stl(cube, tail=b"\0" * 7), 12, 8, 0)
    put("valid", "cube-ascii.stl", ascii_stl(cube), 12, 8, 0)
    put("valid", "cube-ascii-crlf-upper.stl", ascii_stl(cube, "\r\n", str.upper), 12, 8, 0)
    sliver = cube + [((0, 0, 0), (0, 0, 0), (1, 0, 0))]
    put("valid", "cube-with-pointless-triangle.stl", binary_stl(sliver), 12, 8, 1)
    words = [[str(i + 1) for i in q] for q in SQUARES]
    put("valid", "cube-quads.obj", obj(CORNERS, words), 12, 8, 0)
    forms = [["%d/%d/%d" % (i + 1, 1, 1) if k % 2 else "%d//1" % (i + 1) for k, i in enumerate(q)]
             for q in SQUARES]
    put("valid", "cube-slashes.obj", obj(CORNERS, forms, "vt 0 0\nvn 0 0 1\ns off\ng all\n"), 12, 8, 0)
    relative = "".join("v %r %r %r\n" % p for p in CORNERS)
    relative += "".join("f " + " ".join(str(i - 8) for i in q) + "\n" for q in SQUARES)
    put("valid", "cube-relative.obj", relative.encode(), 12, 8, 0)
    put("valid", "cube-ascii.ply", ply_ascii(), 12, 8, 0)
    put("valid", "cube-binary.ply", ply_binary(), 12, 8, 0)
    put("valid", "cube.off", off(), 12, 8, 0)
    off_text = off().decode()
    put("valid", "cube-comments.off", ("# made by hand\n" + off_text.replace("8 6 0\n", "8 6 0 # counts\n")).encode(),
        12, 8, 0)

    # Refused with the reason.
    put("refuse", "empty.stl", b"", "too short")
    put("refuse", "no-triangles.stl", binary_stl([]), "no triangles")
    put("refuse", "binary-cut-short.stl", binary_stl(cube)[:-30], "cut short")
    put("refuse", "binary-count-huge.stl", binary_stl(cube, count=0xFFFFFFFF), "cut short")
    nan = [((float("nan"), 0, 0), (1, 0, 0), (0, 1, 0))] + cube
    put("refuse", "binary-nan.stl", binary_stl(nan), "not a number")
    put("refuse", "open-cube.stl", binary_stl(cube_triangles(drop=(3,))), "not closed")
    flat = [((0, 0, 0), (1, 0, 0), (2, 0, 0)), ((0, 0, 0), (2, 0, 0), (1, 0, 0))]
    put("refuse", "all-flat.stl", binary_stl(flat), "degenerate")
    text = ascii_stl(cube).decode()
    put("refuse", "ascii-vertex-two-numbers.stl",
        text.replace("vertex 0 0 0", "vertex 0 0", 1).encode(), "three numbers")
    put("refuse", "ascii-vertex-inf.stl",
        text.replace("vertex 0 0 0", "vertex 0 0 inf", 1).encode(), "three numbers")
    put("refuse", "ascii-facet-two-corners.stl",
        text.replace("      vertex 0 0 0\n", "", 1).encode(), "three corners")
    put("refuse", "ascii-junk.stl", text.replace("endloop", "endlop", 1).encode(),
        "no part of an ASCII STL")
    put("refuse", "ascii-cut-short.stl", text[:text.index("endloop")].encode(), "cut short")
    put("refuse", "obj-corner-beyond.obj", obj(CORNERS, words + [["1", "2", "99"]]), "point 99")
    put("refuse", "obj-face-two-corners.obj", obj(CORNERS, words + [["1", "2"]]), "three corners")
    put("refuse", "obj-corner-zero.obj", obj(CORNERS, words + [["0", "1", "2"]]),
        "not a corner number")
    put("refuse", "obj-nan.obj", b"v nan 0 0\n" + obj(CORNERS, words), "needs three numbers")
    put("refuse", "obj-junk.obj", obj(CORNERS, words, "vertex 1 2 3\n"), "no part of an OBJ")
    put("refuse", "open.obj", obj(CORNERS, words[:5]), "not closed")
    put("refuse", "garbage.ply", b"ply\nformat nonsense\n", "PLY format")
    put("refuse", "binary-cut-short.ply", ply_binary()[:-20], "cut short")
    put("refuse", "ply-face-beyond.ply", ply_ascii().replace(b"4 0 3 2 1", b"4 0 3 2 8"),
        "vertex the file does not give")
    put("refuse", "ply-list-count-misread.ply",
        ply_binary().replace(b"list uchar int", b"list int int"), "a PLY")
    put("refuse", "colour.off", b"COFF\n" + off()[4:], "only plain OFF")
    put("refuse", "off-face-beyond.off", off().replace(b"4 0 3 2 1", b"4 0 3 2 9"),
        "point the file does not give")
    put("refuse", "off-cut-short.off", off()[:-12], "cut short")
    put("refuse", "model.3mf", three_mf(), "STL, OBJ, PLY and OFF")

    # Never a crash: random bytes and damaged files in every format.
    rng = random.Random(22)
    for ext in ("stl", "obj", "ply", "off"):
        put("survive", "random.%s" % ext, bytes(rng.randrange(256) for _ in range(300)))
    good = {"stl": binary_stl(cube), "obj": obj(CORNERS, words), "ply": ply_binary(),
            "off": off()}
    for ext, data in good.items():
        damaged = bytearray(data)
        for _ in range(8):
            damaged[rng.randrange(len(damaged))] = rng.randrange(256)
        put("survive", "damaged.%s" % ext, bytes(damaged))
        put("survive", "half.%s" % ext, data[: len(data) // 2])

    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
