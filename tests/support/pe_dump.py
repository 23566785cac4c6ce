#!/usr/bin/python3
"""Reads a PE file with pefile and prints, as JSON, what the icon-stamping
tests check: the resource tree with each resource's bytes (hex), the section
layout and the header values a loader relies on, each recomputed here."""
import hashlib
import json
import sys

import pefile


def key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def main(path):
    pe = pefile.PE(path)
    opt = pe.OPTIONAL_HEADER
    sa, fa = opt.SectionAlignment, opt.FileAlignment
    sections = []
    for s in pe.sections:
        sections.append({
            "name": s.Name.rstrip(b"\0").decode("latin-1"),
            "va": s.VirtualAddress, "vsize": s.Misc_VirtualSize,
            "raw": s.PointerToRawData, "rawsize": s.SizeOfRawData,
            "flags": s.Characteristics,
            "sha256": hashlib.sha256(s.get_data()).hexdigest(),
        })
    problems = []
    prev_end = None
    for s in sections:
        if s["va"] % sa:
            problems.append("%s: VirtualAddress not aligned" % s["name"])
        if s["rawsize"] and (s["raw"] % fa or s["rawsize"] % fa):
            problems.append("%s: raw data not file-aligned" % s["name"])
        if prev_end is not None and s["va"] != prev_end:
            problems.append("%s: not adjacent to the previous section" % s["name"])
        extent = s["vsize"] or s["rawsize"]
        prev_end = (s["va"] + extent + sa - 1) // sa * sa
    if opt.SizeOfImage != prev_end:
        problems.append("SizeOfImage %#x, sections end at %#x" % (opt.SizeOfImage, prev_end))
    if opt.CheckSum != pe.generate_checksum():
        problems.append("checksum %#x, computed %#x" % (opt.CheckSum, pe.generate_checksum()))
    last_table = pe.DOS_HEADER.e_lfanew + 24 + pe.FILE_HEADER.SizeOfOptionalHeader + 40 * len(sections)
    if last_table > opt.SizeOfHeaders:
        problems.append("section table runs past SizeOfHeaders")
    init = sum(s["rawsize"] for s in sections if s["flags"] & 0x40)
    rsrc = opt.DATA_DIRECTORY[2]
    holder = [s for s in sections if s["va"] <= rsrc.VirtualAddress < s["va"] + (s["vsize"] or s["rawsize"])]
    if rsrc.Size and (not holder or rsrc.VirtualAddress + rsrc.Size > holder[0]["va"] + holder[0]["vsize"]):
        problems.append("resource directory outside its section")
    problems += pe.get_warnings()

    resources = []
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for n in t.directory.entries:
                for l in n.directory.entries:
                    d = l.data.struct
                    resources.append({
                        "type": key(t), "name": key(n), "lang": l.id,
                        "codepage": d.CodePage,
                        "data": pe.get_data(d.OffsetToData, d.Size).hex(),
                    })
    print(json.dumps({
        "problems": problems, "sections": sections, "resources": resources,
        "sizeOfInitializedData": opt.SizeOfInitializedData, "initializedRawSum": init,
        "resourceSection": holder[0]["name"] if holder else "",
        "resourceRva": rsrc.VirtualAddress,
        "symbolTable": pe.FILE_HEADER.PointerToSymbolTable,
        "certificate": [opt.DATA_DIRECTORY[4].VirtualAddress, opt.DATA_DIRECTORY[4].Size],
        "fileSize": len(pe.__data__),
    }))


if __name__ == "__main__":
    main(sys.argv[1])
