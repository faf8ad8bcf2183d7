# What a screenshot shows of the rendering page (rendering/index.html beside this file):
# sourced by the end-to-end test rendering-pages.sh and by scripts/renderer-choice.sh.
# Needs ImageMagick (import, convert).
#
# The page puts a grid of 12 cells, one a feature, in a frame of pure green; the frame's
# outer box sits at the top left of the web view. A cell is 200 x 170 pixels, 12 pixels in
# from the frame's outer corner, cells 8 pixels apart.

pixels_cells=(cube card parallax backface backdrop-blur backdrop-gray-invert filters blend-modes fixed-sticky
  video canvas webgl)

# Takes screenshots of the whole display until two in a row are the same (at most about
# SECONDS, default 15) and keeps the last in OUT; true when the screen settled.
#   pixels_settled OUT [SECONDS]
pixels_settled() {
  local out=$1 tries=$((${2:-15} * 2)) previous= sum
  for _ in $(seq "$tries"); do
    import -window root "$out.tmp.png" 2>/dev/null || { sleep 0.5; continue; }
    sum=$(convert "$out.tmp.png" -depth 8 rgb:- | md5sum)
    mv "$out.tmp.png" "$out"
    [ "$sum" = "$previous" ] && return 0
    previous=$sum
    sleep 0.5
  done
  return 1
}

# The green frame's outer box in SHOT as "WIDTHxHEIGHT+X+Y", or nothing when it is not
# there whole (848 x 550).
pixels_page_area() {
  local box
  box=$(convert "$1" -fill black -fuzz 2% +opaque "#00ff00" -fill white -opaque "#00ff00" -format "%@" info: 2>/dev/null)
  case $box in
    848x550+*) echo "$box" ;;
  esac
}

# Compares the page in SHOT with the page in REFERENCE, cell by cell: a pixel differs when
# one of its colour channels is more than 10% apart; lines up to two pixels wide (the edges
# of shapes, anti-aliased a little differently by each way of drawing) are left out
# (eroded), and what is left is counted. Prints one line a cell, "NAME COUNT", and
# returns false when a cell has more than LIMIT such pixels (default 40 of its 34000) or a
# page is not found.
#   pixels_compare SHOT REFERENCE [LIMIT]
pixels_compare() {
  local shot=$1 reference=$2 limit=${3:-40} a b ax ay bx by i x y count status=0
  a=$(pixels_page_area "$shot")
  b=$(pixels_page_area "$reference")
  [ -n "$a" ] || { echo "page not found in $shot"; return 1; }
  [ -n "$b" ] || { echo "page not found in $reference"; return 1; }
  ax=$(cut -d+ -f2 <<<"$a") ay=$(cut -d+ -f3 <<<"$a") bx=$(cut -d+ -f2 <<<"$b") by=$(cut -d+ -f3 <<<"$b")
  for i in "${!pixels_cells[@]}"; do
    x=$((12 + (i % 4) * 208)) y=$((12 + (i / 4) * 178))
    count=$(convert "$shot[200x170+$((ax + x))+$((ay + y))]" "$reference[200x170+$((bx + x))+$((by + y))]" \
      -compose difference -composite -separate -evaluate-sequence max -threshold 10% \
      -morphology Erode Square:1 -format "%[fx:round(mean*w*h)]" info:)
    echo "${pixels_cells[$i]} $count"
    [ "$count" -le "$limit" ] || status=1
  done
  return "$status"
}

# The colour of the title bar above the page in SHOT, as "R G B" (0-255): the colour most
# of a row 10 pixels above the web view has, over the width of the page.
pixels_title_colour() {
  local area x y hex
  area=$(pixels_page_area "$1")
  [ -n "$area" ] || return 1
  x=$(cut -d+ -f2 <<<"$area") y=$(cut -d+ -f3 <<<"$area")
  ((y >= 10)) || return 1
  hex=$(convert "$1[848x1+$x+$((y - 10))]" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' |
    sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')
  [ -n "$hex" ] || return 1
  echo "$((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2}))"
}

# Whether the colour "R G B" is within 12 of each channel of the colour "R G B".
pixels_near() {
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " "); split(b, q, " ");
    for (i = 1; i <= 3; i++) { d = p[i] - q[i]; if (d < 0) d = -d; if (d > 12 || p[i] == "") exit 1 } }'
}
