#!/bin/sh
# Regenerates the main window's three images in artwork/ from the drawings in artwork/src/:
#   artwork/banner.jpg  400 x 150, progressive JFIF, 8 bits per sample, 3 components
#   artwork/icon.ico    one 256 x 256 RGBA image stored as PNG inside an icon container
#   artwork/glyph.bmp   24 x 24, 32 bits per pixel, bottom-up, straight alpha (V5 header)
#
# Debian packages it needs:
#   imagemagick          /usr/bin/convert: renders the .mvg drawings, gradients and text
#   libjpeg-turbo-progs  /usr/bin/cjpeg: writes the progressive JPEG
#   python3              /usr/bin/python3: wraps the PNG into the icon container and writes
#                        the bitmap's headers
#   fonts-dejavu-core    DejaVu Sans Bold for the banner's title
#
# The output depends only on these tools' versions: no dates or other metadata are stored.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
src="$here/artwork/src"
out="$here/artwork"
# The real ImageMagick; a convert earlier in PATH may be something else.
convert=/usr/bin/convert
# The JPEG encoder from libjpeg-turbo.
cjpeg=/usr/bin/cjpeg
python3=/usr/bin/python3
# The banner's title font.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# The banner's title, as the window shows it.
title='Tulmar RirovAzizar'

for tool in "$convert" "$cjpeg" "$python3" "$font"; do
  [ -e "$tool" ] || { echo "make-artwork: missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Banner -------------------------------------------------------------------------------
# A diagonal blue gradient with a soft glow behind the play button, the film-strip overlay of
# banner.mvg, and the title with a blurred shadow; flattened to RGB and encoded progressive.
"$convert" -size 400x150 -define gradient:angle=115 gradient:'#0b1736-#23529e' \
  \( -size 240x240 radial-gradient:'rgba(90,170,255,0.55)-rgba(90,170,255,0)' \) \
  -geometry -57-45 -compose screen -composite -compose over +geometry \
  \( -size 400x150 -background none "mvg:$src/banner.mvg" \) -composite \
  \( -size 400x150 xc:none -font "$font" -pointsize 24 -fill black \
     -annotate +124+87 "$title" -blur 0x2 -channel A -evaluate multiply 0.6 +channel \) \
  -composite \
  -font "$font" -pointsize 24 -fill white -annotate +123+85 "$title" \
  -alpha off -depth 8 "ppm:$work/banner.ppm"
"$cjpeg" -quality 92 -sample 1x1 -optimize -progressive -outfile "$out/banner.jpg" \
  "$work/banner.ppm"

# --- Window icon --------------------------------------------------------------------------
# A blue rounded square with a soft drop shadow and the white play symbol, written as an
# 8-bit RGBA PNG, then put into an icon container by the few lines of Python below.
"$convert" -size 256x256 -background none \
  \( "mvg:$src/icon-shape.mvg" -fill black -colorize 100 \
     -channel A -evaluate multiply 0.45 +channel -blur 0x5 -roll +0+5 \) \
  \( -size 256x256 gradient:'#4f9dff-#1c3f91' -alpha set \
     \( -background none "mvg:$src/icon-shape.mvg" \) -compose DstIn -composite \) \
  -compose over -composite \
  \( -background none "mvg:$src/icon-symbol.mvg" \) -composite \
  -strip -define png:exclude-chunks=date,time "PNG32:$work/icon.png"

"$python3" - "$work/icon.png" "$out/icon.ico" <<'EOF'
import struct, sys
png = open(sys.argv[1], "rb").read()
# The PNG must be what the container promises: 256 x 256, 8 bits, colour type 6 (RGBA).
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
assert (width, height, depth, colour) == (256, 256, 8, 6), (width, height, depth, colour)
header = struct.pack("<HHH", 0, 1, 1)          # reserved, type 1 = icon, one image
entry_size = 16
offset = len(header) + entry_size
# Width and height 0 mean 256; no palette; reserved; 1 plane; 32 bits; size; offset.
entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), offset)
with open(sys.argv[2], "wb") as f:
    f.write(header + entry + png)
EOF

# --- Button glyph -------------------------------------------------------------------------
# Drawn at 8 times the size without anti-aliasing, reduced by averaging 8 x 8 blocks (which
# blends colours by their alpha), then written as raw straight-alpha RGBA for the Python
# below to store as a bitmap.
"$convert" -size 192x192 -background none +antialias "mvg:$src/glyph.mvg" \
  -filter box -resize 24x24 -depth 8 "rgba:$work/glyph.rgba"

"$python3" - "$work/glyph.rgba" "$out/glyph.bmp" <<'EOF'
import struct, sys
size = 24
rgba = open(sys.argv[1], "rb").read()
assert len(rgba) == size * size * 4, len(rgba)
rows = []
for y in range(size):
    row = bytearray()
    for x in range(size):
        r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
        if a == 0:
            r = g = b = 0                      # invisible pixels carry no stray colour
        row += bytes((b, g, r, a))             # stored blue, green, red, alpha
    rows.append(bytes(row))
pixels = b"".join(reversed(rows))              # bottom-up: the last row comes first
info_size = 124                                # BITMAPV5HEADER
offset = 14 + info_size
file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
info = struct.pack(
    "<IiiHHIIiiII", info_size, size, size, 1, 32,
    3,                                          # BI_BITFIELDS
    len(pixels), 2835, 2835, 0, 0)              # 72 dots per inch
info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)  # R G B A
info += b"BGRs"                                 # LCS_sRGB, stored little-endian
info += bytes(36)                               # endpoints (unused for sRGB)
info += struct.pack("<III", 0, 0, 0)            # gamma red, green, blue (unused)
info += struct.pack("<IIII", 4, 0, 0, 0)        # LCS_GM_IMAGES, no profile, reserved
assert len(info) == info_size
with open(sys.argv[2], "wb") as f:
    f.write(file_header + info + pixels)
EOF

echo "make-artwork: wrote $out/banner.jpg, $out/icon.ico, $out/glyph.bmp"
