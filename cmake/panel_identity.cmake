# The panel's identity as the installer shows it, read from the manifest of the payload that is
# compiled in, so that the window, the version resource, the application manifest and the release
# report name the panel that an install writes:
#
#   cmake -DPACKER=<pelmora-payload> -DPAYLOAD=<payload file> -DMANIFEST_NAME=<name for messages>
#         -DMANIFEST_TEMPLATE=<app.manifest.in> -DOUT=<folder> -P panel_identity.cmake
#
# reads ExtensionBundleVersion and the panel's <Menu> text from CSXS/manifest.xml and writes into
# OUT: panel_identity.h (the window's title and completion note, the version resource's fields),
# app.manifest, version (the version, for the release report) and menu (the menu text, UTF-8, for
# the launch picture), then touches identity.stamp. A file is rewritten only when its contents change, so an unchanged panel
# rebuilds nothing. A manifest without either value stops the build, naming MANIFEST_NAME.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/refusal.cmake)
foreach(var PACKER PAYLOAD MANIFEST_NAME MANIFEST_TEMPLATE OUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${PACKER} show ${PAYLOAD} CSXS/manifest.xml
                RESULT_VARIABLE status OUTPUT_VARIABLE xml ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  string(STRIP "${out}" out)
  pel_refuse("cannot read ${MANIFEST_NAME}: ${out}")
endif()

# Comments may hold an old value; they are not the manifest's.
while(TRUE)
  string(FIND "${xml}" "<!--" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${xml}" ${start} -1 rest)
  string(FIND "${rest}" "-->" length)
  if(length EQUAL -1)
    pel_refuse("${MANIFEST_NAME} has a comment that never ends (<!-- without -->): close it")
  endif()
  math(EXPR end "${start} + ${length} + 3")
  string(SUBSTRING "${xml}" 0 ${start} before)
  string(SUBSTRING "${xml}" ${end} -1 after)
  set(xml "${before}${after}")
endwhile()

set(space "[ \t\r\n]")
if(NOT xml MATCHES "<ExtensionManifest${space}[^>]*${space}ExtensionBundleVersion${space}*=${space}*[\"']([^\"']*)[\"']")
  pel_refuse("${MANIFEST_NAME} has no ExtensionBundleVersion on its <ExtensionManifest> element: "
             "write the panel's version there, for example ExtensionBundleVersion=\"5.1.0\"")
endif()
set(version "${CMAKE_MATCH_1}")
if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?$")
  pel_refuse("${MANIFEST_NAME}: ExtensionBundleVersion=\"${version}\" is not two to four numbers "
             "separated by dots: write it as, for example, 5.1.0")
endif()
set(numbers)
foreach(i 1 2 4 6)
  set(n "${CMAKE_MATCH_${i}}")
  if(n STREQUAL "")
    set(n 0)
  endif()
  # Plain decimal numbers: the resource compiler reads one with a leading zero as octal.
  math(EXPR n "${n}")
  if(n GREATER 65535)
    pel_refuse("${MANIFEST_NAME}: ExtensionBundleVersion=\"${version}\" has a number above 65535, "
               "which a Windows version resource cannot hold: use smaller numbers")
  endif()
  list(APPEND numbers ${n})
endforeach()
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(JOIN numbers "," version_numbers)
list(JOIN numbers "." version4)

if(NOT xml MATCHES "<Menu(${space}[^>]*)?>([^<]*)</Menu>")
  pel_refuse("${MANIFEST_NAME} has no <Menu> text: write the name that the host's 窗口 → 扩展 menu "
             "shows for the panel inside <UI>, for example <Menu>Pelmora V5.1</Menu>")
endif()
set(menu "${CMAKE_MATCH_2}")
string(STRIP "${menu}" menu)
if(menu MATCHES "&#")
  pel_refuse("${MANIFEST_NAME}: the <Menu> text \"${menu}\" uses a numeric character reference: "
             "write the character itself")
endif()
string(REPLACE "&lt;" "<" menu "${menu}")
string(REPLACE "&gt;" ">" menu "${menu}")
string(REPLACE "&quot;" "\"" menu "${menu}")
string(REPLACE "&apos;" "'" menu "${menu}")
string(REPLACE "&amp;" "&" menu "${menu}")
if(menu STREQUAL "" OR menu MATCHES "[\r\n\t]")
  pel_refuse("${MANIFEST_NAME}: the <Menu> text is empty or spans lines: write the panel's menu "
             "name on one line, for example <Menu>Pelmora V5.1</Menu>")
endif()

# C++ wide literals; the header is UTF-8 like every source file.
function(wide out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "L\"${text}\"" PARENT_SCOPE)
endfunction()
set(title "Pelmora ${major}.${minor}")
wide(title_literal "${title}")
wide(menu_literal "${menu}")
# Written only when changed: an unchanged panel leaves everything that includes these built.
function(write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file}.new "${text}")
  file(RENAME ${file}.new ${file})
endfunction()
write_if_changed(${OUT}/panel_identity.h
"// Written by the build from ${MANIFEST_NAME}; edit that file, not this one.
#pragma once

#define PEL_PANEL_VERSION_NUMBERS ${version_numbers}
#define PEL_PANEL_VERSION_TEXT \"${version4}\"
#define PEL_PANEL_DESCRIPTION_TEXT \"${title} 安装程序\"
#define PEL_PANEL_TITLE ${title_literal}
#define PEL_PANEL_MENU ${menu_literal}
")
set(PEL_MANIFEST_VERSION "${version4}")
set(PEL_MANIFEST_DESCRIPTION "${title}")
configure_file(${MANIFEST_TEMPLATE} ${OUT}/app.manifest @ONLY)
write_if_changed(${OUT}/version "${version}\n")
write_if_changed(${OUT}/menu "${menu}\n")
file(TOUCH ${OUT}/identity.stamp)
