# The panel's identity as the installer shows it, read from the manifest of the payload that is
# compiled in, so that the window, the version resource, the application manifest and the release
# report name the panel that an install writes:
#
#   cmake -DPACKER=<pelmora-payload> -DPAYLOAD=<payload file> -DMANIFEST_NAME=<name for messages>
#         -DMANIFEST_TEMPLATE=<app.manifest.in> -DOUT=<folder> -P panel_identity.cmake
#
# reads the panel's identity from CSXS/manifest.xml with `pelmora-payload identity` (the
# installer's own manifest reader) and writes into OUT: panel_identity.h (the window's title and
# completion note, the version resource's fields, the bundle ID and version, the extension IDs
# and host ranges the installer looks for),
# app.manifest, version (the version, for the release report) and menu (the menu text, UTF-8, for
# the launch picture), then touches identity.stamp. A file is rewritten only when its contents
# change, so an unchanged panel rebuilds nothing. A manifest the reader refuses, or one without a
# version, a menu text, an extension or a host, stops the build, naming MANIFEST_NAME.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/refusal.cmake)
foreach(var PACKER PAYLOAD MANIFEST_NAME MANIFEST_TEMPLATE OUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# The installer's own manifest reader, through the tool's machine-readable form: what the build
# compiles in is what the installer reads from an installed copy.
execute_process(COMMAND ${PACKER} identity ${PAYLOAD}
                RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  string(STRIP "${out}" out)
  string(REPLACE "\n" " " out "${out}")
  pel_refuse("cannot read ${MANIFEST_NAME}: ${out}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/tool_lines.cmake)
pel_tool_lines("${lines}" manifest)

if(NOT DEFINED manifest_bundle_version)
  pel_refuse("${MANIFEST_NAME} has no ExtensionBundleVersion on its <ExtensionManifest> element: "
             "write the panel's version there, for example ExtensionBundleVersion=\"5.1.0\"")
endif()
set(version "${manifest_bundle_version}")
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

if(NOT DEFINED manifest_menu)
  pel_refuse("${MANIFEST_NAME} has no <Menu> text: write the name that the host's 窗口 → 扩展 menu "
             "shows for the panel inside <UI>, for example <Menu>Pelmora V5.1</Menu>")
endif()
set(menu "${manifest_menu}")
if(menu MATCHES "[\r\n\t]")
  pel_refuse("${MANIFEST_NAME}: the <Menu> text spans lines: write the panel's menu name on one "
             "line, for example <Menu>Pelmora V5.1</Menu>")
endif()

# The installer finds its own copies, and the copies that would win over them, by these.
if(NOT DEFINED manifest_extension_id)
  pel_refuse("${MANIFEST_NAME} has no <Extension Id=\"...\"> in its <ExtensionList>: name the "
             "panel's extension there, for example <Extension Id=\"com.tovane.pelmora.panel\"/>")
endif()
if(NOT DEFINED manifest_host)
  pel_refuse("${MANIFEST_NAME} has no <Host> in its <HostList>: name the host and the versions "
             "the panel accepts, for example <Host Name=\"AEFT\" Version=\"[13.0,99.9]\"/>")
endif()

# C++ string literals, narrow (UTF-8) and wide; the header is UTF-8 like every source file.
function(narrow out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
function(wide out text)
  narrow(literal "${text}")
  set(${out} "L${literal}" PARENT_SCOPE)
endfunction()
set(title "Pelmora ${major}.${minor}")
wide(title_literal "${title}")
wide(menu_literal "${menu}")
narrow(bundle_id_literal "${manifest_bundle_id}")
narrow(bundle_version_literal "${version}")
set(extension_ids)
math(EXPR last "${manifest_extension_id_count} - 1")
foreach(i RANGE ${last})
  narrow(literal "${manifest_extension_id_${i}}")
  string(APPEND extension_ids "${literal}, ")
endforeach()
set(host_ranges)
math(EXPR last "${manifest_host_count} - 1")
foreach(i RANGE ${last})
  # "AEFT [13.0,99.9]": the name, a space, the version or range, which holds no white space.
  string(FIND "${manifest_host_${i}}" " " space REVERSE)
  string(SUBSTRING "${manifest_host_${i}}" 0 ${space} name)
  math(EXPR space "${space} + 1")
  string(SUBSTRING "${manifest_host_${i}}" ${space} -1 range)
  narrow(name "${name}")
  narrow(range "${range}")
  string(APPEND host_ranges "{${name}, ${range}}, ")
endforeach()
string(REGEX REPLACE ", $" "" extension_ids "${extension_ids}")
string(REGEX REPLACE ", $" "" host_ranges "${host_ranges}")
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

// The bundle as the host identifies it (UTF-8): copies of the panel are found by the bundle ID,
// and the one with the higher version wins.
#define PEL_PANEL_BUNDLE_ID ${bundle_id_literal}
#define PEL_PANEL_BUNDLE_VERSION ${bundle_version_literal}
// The extension IDs, in the manifest's order, as the elements of an array:
//   constexpr std::string_view ids[] = {PEL_PANEL_EXTENSION_IDS};
#define PEL_PANEL_EXTENSION_IDS ${extension_ids}
// The hosts and the versions each accepts, {name, version or range as written}, as the elements
// of an array of pairs; parseHostVersionRange (xml/panel_manifest.h) reads a range:
//   constexpr std::pair<std::string_view, std::string_view> hosts[] = {PEL_PANEL_HOST_RANGES};
#define PEL_PANEL_HOST_RANGES ${host_ranges}
")
set(PEL_MANIFEST_VERSION "${version4}")
set(PEL_MANIFEST_DESCRIPTION "${title}")
configure_file(${MANIFEST_TEMPLATE} ${OUT}/app.manifest @ONLY)
write_if_changed(${OUT}/version "${version}\n")
write_if_changed(${OUT}/menu "${menu}\n")
file(TOUCH ${OUT}/identity.stamp)
