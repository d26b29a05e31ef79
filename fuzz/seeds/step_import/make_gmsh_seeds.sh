#!/bin/sh
# Writes the STEP seeds of the STEP import target that come from another writer than ours:
# Gmsh's (Debian's gmsh, through its OpenCASCADE kernel). Those of our own writer are made by
# kv-fuzz-seeds-kernel-blob in the build folder. The tests read gmsh-box.step and
# gmsh-two-volumes.step as Gmsh wrote them, and the desktop's plate capacitor test reads
# gmsh-plate-capacitor.step, so gmsh is needed only to make them again.
#
# Run from this folder: sh make_gmsh_seeds.sh
set -eu
write() {
  # $1: file name, then the model's lines
  name="$1"
  shift
  geo="$(mktemp --suffix=.geo)"
  {
    echo 'SetFactory("OpenCASCADE");'
    for line in "$@"; do echo "$line"; done
    echo "Save \"$PWD/$name\";"
  } >"$geo"
  gmsh "$geo" -parse_and_exit -v 0 >/dev/null
  rm -f "$geo"
}
# A box: one volume, six faces.
write gmsh-box.step 'Box(1) = {0, 0, 0, 10, 20, 30};'
# Two boxes side by side, fragmented so that they share their touching face: two volumes.
write gmsh-two-volumes.step 'Box(1) = {0, 0, 0, 10, 10, 10};' 'Box(2) = {10, 0, 0, 10, 10, 10};' \
  'BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }'
# A cylinder with a spherical hole, and a torus: curved faces, seam edges, a cavity.
write gmsh-curved.step 'Cylinder(1) = {0, 0, 0, 0, 0, 10, 5};' 'Sphere(2) = {0, 0, 5, 2};' \
  'BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }' 'Torus(3) = {20, 0, 0, 5, 1};'
# A plate capacitor: a dielectric slab of 20 x 20 x 2 mm, its top and bottom faces the plates.
write gmsh-plate-capacitor.step 'Box(1) = {0, 0, 0, 20, 20, 2};'
