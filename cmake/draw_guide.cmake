# Draws the launch picture for the panel's menu text (tools/assets/draw_guide.py):
#
#   cmake -DDRAW=<draw_guide.py> -DMENU=<file with the menu text> -DOUT=<guide.jpg>
#         -DMANIFEST_NAME=<name for messages> -P draw_guide.cmake
#
# A text the picture cannot hold stops the build with what to do.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/refusal.cmake)
file(STRINGS ${MENU} menu ENCODING UTF-8 LIMIT_COUNT 1)
# Debian's own Python, which has Pillow; another python3 earlier on PATH may not.
set(PYTHON /usr/bin/python3)
execute_process(COMMAND ${PYTHON} ${DRAW} --menu "${menu}" --out ${OUT}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  string(STRIP "${out}" out)
  string(REGEX REPLACE ".*\n" "" out "${out}")
  pel_refuse("the launch picture cannot show the <Menu> text \"${menu}\" of ${MANIFEST_NAME} "
             "(${out}): shorten the text, or give a picture of your own with "
             "-DPEL_GUIDE_PICTURE=<file.jpg> in PEL_WIN_CMAKE_ARGS")
endif()
