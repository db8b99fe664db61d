# Takes the one PNG image out of an icon container, byte for byte:
#   cmake -DICO=artwork/icon.ico -DPNG=out.png -P ico-to-png.cmake
# The container must hold exactly one image, stored as a 256 x 256 RGBA PNG with 8 bits per
# channel (the window icon of the launcher); anything else is an error that names the fault.
cmake_minimum_required(VERSION 3.25)

# The PNG signature, in hexadecimal.
set(PNG_SIGNATURE "89504e470d0a1a0a")
# Size of the container's header: reserved, type, number of images (16 bits each).
set(ICONDIR_SIZE 6)
# Size of one image entry in the container's directory.
set(ICONDIRENTRY_SIZE 16)
# Offset of the image's width inside a PNG (signature, chunk length, "IHDR").
set(PNG_WIDTH_OFFSET 16)
# Size of the PNG fields read for the check: width, height (32 bits each), depth, colour type.
set(PNG_HEADER_FIELDS_SIZE 10)
# Width and height, bit depth 8 and colour type 6 (RGBA) of the expected image, in hexadecimal.
set(PNG_EXPECTED_FIELDS "00000100000001000806")

function(fail what)
  message(FATAL_ERROR "ico-to-png: ${ICO}: ${what}")
endfunction()

# Reads `count` bytes at `offset` as lower-case hexadecimal.
function(read_hex offset count out)
  file(READ "${ICO}" hex OFFSET ${offset} LIMIT ${count} HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR expected "${count} * 2")
  if(NOT digits EQUAL expected)
    math(EXPR end "${offset} + ${count}")
    fail("is cut short: it ends before byte ${end}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Reads an unsigned little-endian number of `count` bytes at `offset`.
function(read_le offset count out)
  read_hex(${offset} ${count} hex)
  set(big_endian "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(PREPEND big_endian "${byte}")
  endforeach()
  math(EXPR value "0x${big_endian}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

if(NOT DEFINED ICO OR NOT DEFINED PNG)
  message(FATAL_ERROR "usage: cmake -DICO=in.ico -DPNG=out.png -P ico-to-png.cmake")
endif()
if(NOT EXISTS "${ICO}")
  fail("no such file")
endif()
file(SIZE "${ICO}" ico_size)

read_le(0 2 reserved)
read_le(2 2 type)
read_le(4 2 count)
if(NOT reserved EQUAL 0 OR NOT type EQUAL 1)
  fail("not an icon container (reserved ${reserved}, type ${type})")
endif()
if(NOT count EQUAL 1)
  fail("holds ${count} images; the window icon is exactly one")
endif()

math(EXPR size_at "${ICONDIR_SIZE} + 8")
math(EXPR offset_at "${ICONDIR_SIZE} + 12")
read_le(${size_at} 4 png_size)
read_le(${offset_at} 4 png_offset)
math(EXPR directory_end "${ICONDIR_SIZE} + ${ICONDIRENTRY_SIZE}")
math(EXPR png_end "${png_offset} + ${png_size}")
if(png_offset LESS directory_end OR png_end GREATER ico_size)
  fail("the image (${png_size} bytes at ${png_offset}) lies outside the file of ${ico_size} bytes")
endif()

read_hex(${png_offset} 8 signature)
if(NOT signature STREQUAL PNG_SIGNATURE)
  fail("the image is not stored as PNG")
endif()
math(EXPR fields_at "${png_offset} + ${PNG_WIDTH_OFFSET}")
read_hex(${fields_at} ${PNG_HEADER_FIELDS_SIZE} fields)
if(NOT fields STREQUAL PNG_EXPECTED_FIELDS)
  fail("the PNG is not 256 x 256 RGBA with 8 bits per channel (header fields ${fields})")
endif()

# CMake cannot write arbitrary bytes itself; dd copies the range unchanged.
find_program(DD dd REQUIRED)
execute_process(
  COMMAND "${DD}" "if=${ICO}" "of=${PNG}.part" bs=1 "skip=${png_offset}" "count=${png_size}"
  RESULT_VARIABLE status ERROR_VARIABLE dd_output)
if(NOT status EQUAL 0)
  fail("dd failed: ${dd_output}")
endif()
file(SIZE "${PNG}.part" written)
if(NOT written EQUAL png_size)
  fail("copied ${written} of ${png_size} bytes")
endif()
file(RENAME "${PNG}.part" "${PNG}")
