#!/usr/bin/env python3
"""Lists the functions that the public header declares, as the C compiler sees them, and writes
from that list the linker's version script, the list itself and a C file that takes the address
of every function (linked against the shared library, it fails for any function the library does
not export).

exported_functions.py COMPILER_ID COMPILER HEADER INCLUDE_DIR OUT_MAP OUT_NAMES OUT_C

GCC writes the declarations of a translation unit with -aux-info; clang dumps its syntax tree
as JSON. Either way the compiler reads the header, so no declaration can be missed by a pattern
over its text."""
import json
import os
import subprocess
import sys
import tempfile


def gcc_functions(compiler, header, include_dir, work):
    source = os.path.join(work, 'header.c')
    aux = os.path.join(work, 'header.aux')
    with open(source, 'w') as f:
        f.write('#include "%s"\n' % header)
    subprocess.run([compiler, '-fsyntax-only', '-aux-info', aux, '-I', include_dir, source],
                   check=True)
    names = []
    real = os.path.realpath(header)
    for line in open(aux):
        # /* FILE:LINE:NC */ extern TYPE NAME (PARAMETERS);
        if not line.startswith('/* '):
            continue
        where, _, declaration = line[3:].partition(' */ ')
        if os.path.realpath(where.rsplit(':', 2)[0]) != real:
            continue
        before_parameters = declaration.split(' (', 1)[0]
        names.append(before_parameters.split()[-1].lstrip('*'))
    return names


def clang_functions(compiler, header, include_dir, work):
    source = os.path.join(work, 'header.c')
    with open(source, 'w') as f:
        f.write('#include "%s"\n' % header)
    dump = subprocess.run([compiler, '-fsyntax-only', '-Xclang', '-ast-dump=json', '-I',
                           include_dir, source], check=True, capture_output=True, text=True)
    tree = json.loads(dump.stdout)
    real = os.path.realpath(header)
    names = []
    # The dump names a location's file only where it differs from the location printed before
    # it, so the locations are followed in the order they were printed.
    current = [None]

    def location(loc):
        for inner in ('spellingLoc', 'expansionLoc'):
            if inner in loc:
                location(loc[inner])
        if 'file' in loc:
            current[0] = loc['file']

    def walk(node):
        if isinstance(node, list):
            for item in node:
                walk(item)
            return
        if not isinstance(node, dict):
            return
        for key, value in node.items():
            if key in ('loc', 'begin', 'end') and isinstance(value, dict):
                location(value)
                if key == 'loc' and node.get('kind') == 'FunctionDecl' and current[0] and \
                        os.path.realpath(current[0]) == real:
                    names.append(node['name'])
            else:
                walk(value)

    walk(tree)
    return names


def main():
    compiler_id, compiler, header, include_dir, out_map, out_names, out_c = sys.argv[1:8]
    with tempfile.TemporaryDirectory() as work:
        if compiler_id == 'GNU':
            names = gcc_functions(compiler, header, include_dir, work)
        elif compiler_id in ('Clang', 'AppleClang'):
            names = clang_functions(compiler, header, include_dir, work)
        else:
            sys.exit('exported_functions.py: no way to list declarations with ' + compiler_id)
    names = sorted(set(names))
    if not names:
        sys.exit('exported_functions.py: the compiler found no function in ' + header)

    def write_if_changed(path, text):
        if os.path.exists(path) and open(path).read() == text:
            return
        with open(path, 'w') as f:
            f.write(text)

    write_if_changed(out_map, 'OCUTRAX_0 {\n  global:\n' +
                     ''.join('    %s;\n' % n for n in names) + '  local:\n    *;\n};\n')
    write_if_changed(out_names, ''.join(n + '\n' for n in names))
    write_if_changed(out_c, '/* Made from the public header: the address of every function it '
                     'declares. */\n#include <ocutrax/ocutrax.h>\n#include <stdio.h>\n\n'
                     'static void (*const exported[])(void) = {\n' +
                     ''.join('    (void (*)(void))%s,\n' % n for n in names) +
                     '};\n\nint main(void) {\n    size_t defined = 0;\n'
                     '    for (size_t i = 0; i < sizeof exported / sizeof exported[0]; ++i) {\n'
                     '        defined += exported[i] != NULL;\n    }\n'
                     '    printf("%zu functions of the header resolved in the library\\n", '
                     'defined);\n'
                     '    return defined == sizeof exported / sizeof exported[0] ? 0 : 1;\n}\n')


if __name__ == '__main__':
    main()
