# Turns data files into a C++ source file of byte arrays (run with cmake -P at build time).
#
#   -DMODE=map    -DINPUT=world-map.jpg -DOUTPUT=earth_map.cpp
#       earth_jpg / earth_jpg_len; the build stops unless the file is a baseline JPEG of
#       682 x 341 pixels with 3 components (the GPS window draws exactly that size).
#   -DMODE=table  -DINPUTS=a.txt;b.txt -DNAMES=a;b -DOUTPUT=licence_texts.cpp
#       licence_files[] (name, bytes, size) and licence_file_count.
cmake_minimum_required(VERSION 3.18)

# The bytes of path as C initialiser text into var, and their count into var_len.
function(bytes_of path var)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR n "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," text "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
  set(${var}_len ${n} PARENT_SCOPE)
endfunction()

# Byte i of the hex string as a number.
function(hex_byte hex i var)
  math(EXPR at "${i} * 2")
  string(SUBSTRING "${hex}" ${at} 2 h)
  math(EXPR v "0x${h}")
  set(${var} ${v} PARENT_SCOPE)
endfunction()

# Checks a JPEG's frame header: baseline (SOF0), the size and the component count.
function(check_jpeg path want_w want_h want_c)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR n "${n} / 2")
  hex_byte("${hex}" 0 b0)
  hex_byte("${hex}" 1 b1)
  if(NOT (b0 EQUAL 255 AND b1 EQUAL 216))
    message(FATAL_ERROR "${path}: not a JPEG file")
  endif()
  set(q 2)
  while(TRUE)
    math(EXPR end "${q} + 4")
    if(end GREATER n)
      message(FATAL_ERROR "${path}: no frame header")
    endif()
    hex_byte("${hex}" ${q} ff)
    math(EXPR q1 "${q} + 1")
    hex_byte("${hex}" ${q1} m)
    if(NOT ff EQUAL 255)
      message(FATAL_ERROR "${path}: broken marker at ${q}")
    endif()
    math(EXPR q2 "${q} + 2")
    math(EXPR q3 "${q} + 3")
    hex_byte("${hex}" ${q2} l0)
    hex_byte("${hex}" ${q3} l1)
    math(EXPR len "${l0} * 256 + ${l1}")
    if(m GREATER_EQUAL 192 AND m LESS_EQUAL 207 AND NOT m EQUAL 196 AND NOT m EQUAL 200
       AND NOT m EQUAL 204)
      if(NOT m EQUAL 192)
        message(FATAL_ERROR "${path}: not a baseline JPEG (frame marker ${m})")
      endif()
      math(EXPR end "${q} + 10")
      if(end GREATER n)
        message(FATAL_ERROR "${path}: truncated frame header")
      endif()
      foreach(k 5 6 7 8 9)
        math(EXPR at "${q} + ${k}")
        hex_byte("${hex}" ${at} f${k})
      endforeach()
      math(EXPR h "${f5} * 256 + ${f6}")
      math(EXPR w "${f7} * 256 + ${f8}")
      if(NOT (w EQUAL want_w AND h EQUAL want_h AND f9 EQUAL want_c))
        message(FATAL_ERROR "${path}: ${w} x ${h} with ${f9} components; "
                            "the map must be ${want_w} x ${want_h} with ${want_c}")
      endif()
      return()
    endif()
    math(EXPR q "${q} + 2 + ${len}")
  endwhile()
endfunction()

set(head "// Generated at build time by data/embed.cmake; do not edit.\n")
if(MODE STREQUAL "map")
  check_jpeg("${INPUT}" 682 341 3)
  bytes_of("${INPUT}" map)
  file(WRITE "${OUTPUT}.tmp"
       "${head}#include \"app/info_data.h\"\n\nnamespace dax {\n\nextern const unsigned char earth_jpg[] = {\n${map}};\n"
       "extern const unsigned long earth_jpg_len = ${map_len};\n\n}  // namespace dax\n")
elseif(MODE STREQUAL "table")
  set(arrays "")
  set(rows "")
  set(i 0)
  foreach(path IN LISTS INPUTS)
    list(GET NAMES ${i} name)
    bytes_of("${path}" text)
    string(APPEND arrays "const unsigned char file_${i}[] = {\n${text}0};\n")
    string(APPEND rows "    {\"${name}\", file_${i}, ${text_len}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(WRITE "${OUTPUT}.tmp"
       "${head}#include \"app/info_data.h\"\n\nnamespace dax {\n\nnamespace {\n\n${arrays}\n"
       "}  // namespace\n\nextern const EmbeddedFile licence_files[] = {\n${rows}};\n"
       "extern const int licence_file_count = ${i};\n\n}  // namespace dax\n")
else()
  message(FATAL_ERROR "MODE must be map or table")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
