# Checks cmake/panel_identity.cmake, the build's reading of the panel's identity from the manifest
# inside a payload through `pelmora-payload identity`, on payloads packed from a copy of the
# extension with one manifest each, and the command's lines themselves; run as a test of the
# native build:
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder>
#         -P panel_identity_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var PACKER SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(READ ${SOURCE_DIR}/assets/extension/CSXS/manifest.xml shipped)
set_property(GLOBAL PROPERTY failures 0)

# identity(<name> <manifest text>): packs the extension with that manifest and runs the script;
# sets status, out (everything printed) and, on success, the files it wrote.
function(identity name manifest)
  set(copy ${WORK_DIR}/${name}/extension)
  file(COPY ${SOURCE_DIR}/assets/extension/ DESTINATION ${copy})
  file(WRITE ${copy}/CSXS/manifest.xml "${manifest}")
  execute_process(COMMAND ${PACKER} pack ${copy} ${WORK_DIR}/${name}/payload.bin
                  RESULT_VARIABLE packed ERROR_VARIABLE out)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "${name}: packing failed: ${out}")
  endif()
  set(generated ${WORK_DIR}/${name}/out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACKER=${PACKER}
                          -DPAYLOAD=${WORK_DIR}/${name}/payload.bin
                          -DMANIFEST_NAME=assets/extension/CSXS/manifest.xml
                          -DMANIFEST_TEMPLATE=${SOURCE_DIR}/assets/app.manifest.in
                          -DOUT=${generated} -P ${SOURCE_DIR}/cmake/panel_identity.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(generated ${generated} PARENT_SCOPE)
endfunction()

function(fail text)
  message(NOTICE "FAIL: ${text}")
  get_property(n GLOBAL PROPERTY failures)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY failures ${n})
endfunction()

# expect_file(<file> <text>...): the file holds every text.
function(expect_file name file)
  file(READ ${file} content)
  foreach(want ${ARGN})
    string(FIND "${content}" "${want}" at)
    if(at EQUAL -1)
      fail("${name}: ${file} lacks ${want}:\n${content}")
    endif()
  endforeach()
endfunction()

# The shipped manifest: what the window, resources and release said before they were derived.
identity(shipped "${shipped}")
if(NOT status EQUAL 0)
  fail("shipped: refused:\n${out}")
else()
  expect_file(shipped ${generated}/panel_identity.h
    "#define PEL_PANEL_VERSION_NUMBERS 5,0,0,0\n" "#define PEL_PANEL_VERSION_TEXT \"5.0.0.0\"\n"
    "#define PEL_PANEL_DESCRIPTION_TEXT \"Pelmora 5.0 安装程序\"\n"
    "#define PEL_PANEL_TITLE L\"Pelmora 5.0\"\n"
    "#define PEL_PANEL_MENU L\"Pelmora_Ae模板表达式修复脚本V5.0\"\n"
    "#define PEL_PANEL_BUNDLE_ID \"com.tovane.pelmora\"\n"
    "#define PEL_PANEL_BUNDLE_VERSION \"5.0.0\"\n"
    "#define PEL_PANEL_EXTENSION_IDS \"com.tovane.pelmora.panel\"\n"
    "#define PEL_PANEL_HOST_RANGES {\"AEFT\", \"[13.0,99.9]\"}\n")
  expect_file(shipped ${generated}/app.manifest "version=\"5.0.0.0\" type=\"win32\""
              "<description>Pelmora 5.0</description>")
  expect_file(shipped ${generated}/version "5.0.0\n")
  expect_file(shipped ${generated}/menu "Pelmora_Ae模板表达式修复脚本V5.0\n")
endif()

# Another version and menu text, with what XML allows around them: attributes over lines, an old
# value in a comment, an entity and a quote in the text, attributes on <Menu>.
string(REPLACE "ExtensionBundleVersion=\"5.0.0\"" "\n   ExtensionBundleVersion = '5.12.3'" next "${shipped}")
string(REPLACE "<Menu>Pelmora_Ae模板表达式修复脚本V5.0</Menu>"
               "<!-- <Menu>old</Menu> --><Menu Placement=\"x\">\n  修复 &amp; \"检查\" V5.12\n</Menu>"
               next "${next}")
identity(next "${next}")
if(NOT status EQUAL 0)
  fail("next: refused:\n${out}")
else()
  expect_file(next ${generated}/panel_identity.h "#define PEL_PANEL_VERSION_NUMBERS 5,12,3,0\n"
              "#define PEL_PANEL_TITLE L\"Pelmora 5.12\"\n"
              "#define PEL_PANEL_MENU L\"修复 & \\\"检查\\\" V5.12\"\n")
  expect_file(next ${generated}/version "5.12.3\n")
endif()

# What regular expressions could not read: the version as the first attribute, a menu in CDATA
# with a character reference beside it, two extensions and two hosts, one of them a range that
# excludes its bounds.
string(REPLACE "<ExtensionManifest Version=\"6.0\" ExtensionBundleId=\"com.tovane.pelmora\" ExtensionBundleVersion=\"5.0.0\""
               "<ExtensionManifest ExtensionBundleVersion=\"5.3\" Version=\"6.0\" ExtensionBundleId=\"com.tovane.pelmora\""
               first "${shipped}")
string(REPLACE "<Menu>Pelmora_Ae模板表达式修复脚本V5.0</Menu>"
               "<Menu><![CDATA[修复 & <检查>]]>&#x20;V5.3</Menu>" first "${first}")
string(REPLACE "<Extension Id=\"com.tovane.pelmora.panel\" Version=\"5.0.0\" />"
               "<Extension Id=\"com.tovane.pelmora.panel\"/><Extension Id='com.tovane.pelmora.worker'/>"
               first "${first}")
string(REPLACE "<Host Name=\"AEFT\" Version=\"[13.0,99.9]\" />"
               "<Host Version='[13.0,99.9]' Name='AEFT'/><Host Name=\"AEFT\" Version=\"(12.0, 13.0)\"/>"
               first "${first}")
identity(first "${first}")
if(NOT status EQUAL 0)
  fail("first: refused:\n${out}")
else()
  expect_file(first ${generated}/panel_identity.h "#define PEL_PANEL_VERSION_NUMBERS 5,3,0,0\n"
              "#define PEL_PANEL_MENU L\"修复 & <检查> V5.3\"\n"
              "#define PEL_PANEL_BUNDLE_VERSION \"5.3\"\n"
              "#define PEL_PANEL_EXTENSION_IDS \"com.tovane.pelmora.panel\", \"com.tovane.pelmora.worker\"\n"
              "#define PEL_PANEL_HOST_RANGES {\"AEFT\", \"[13.0,99.9]\"}, {\"AEFT\", \"(12.0,13.0)\"}\n")
  expect_file(first ${generated}/menu "修复 & <检查> V5.3\n")
endif()

# The command's own lines, read from the folder as from a payload: every key, repeated keys in
# document order, "%" and a line end in a value escaped.
set(folder ${WORK_DIR}/lines/extension)
file(COPY ${SOURCE_DIR}/assets/extension/ DESTINATION ${folder})
file(WRITE ${folder}/CSXS/manifest.xml "${first}")
execute_process(COMMAND ${PACKER} identity ${folder} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(want "bundle-id=com.tovane.pelmora
bundle-version=5.3
extension-id=com.tovane.pelmora.panel
extension-id=com.tovane.pelmora.worker
host=AEFT [13.0,99.9]
host=AEFT (12.0,13.0)
runtime=CSXS 6.0
menu=修复 & <检查> V5.3
")
if(NOT status EQUAL 0 OR NOT out STREQUAL want)
  fail("identity of a folder: status ${status}, got:\n${out}${err}\nwanted:\n${want}")
endif()
string(REPLACE "<Menu><![CDATA[修复 & <检查>]]>&#x20;V5.3</Menu>" "<Menu>100% &#10;fix</Menu>" lines
       "${first}")
file(WRITE ${folder}/CSXS/manifest.xml "${lines}")
execute_process(COMMAND ${PACKER} identity ${folder} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(FIND "${out}" "\nmenu=100%25 %0Afix\n" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  fail("identity of a menu with % and a line end: status ${status}, got:\n${out}${err}")
endif()

# Refusals: each names the manifest and the value, on one line.
string(REPLACE "ExtensionBundleVersion=\"5.0.0\" " "" no_version "${shipped}")
string(REGEX REPLACE "<Menu>[^<]*</Menu>" "" no_menu "${shipped}")
string(REPLACE "<Menu>Pelmora" "<!-- <Menu>Pelmora" commented_menu "${shipped}")
string(REPLACE "V5.0</Menu>" "V5.0</Menu> -->" commented_menu "${commented_menu}")
string(REPLACE "ExtensionBundleVersion=\"5.0.0\"" "ExtensionBundleVersion=\"5.1-beta\"" word "${shipped}")
string(REPLACE "ExtensionBundleVersion=\"5.0.0\"" "ExtensionBundleVersion=\"5.70000.0\"" large "${shipped}")
string(REPLACE "ExtensionBundleVersion=\"5.0.0\"" "ExtensionBundleVersion=\"5.0.0'" mismatched_quotes
       "${shipped}")
string(REPLACE "<Host Name=\"AEFT\" Version=\"[13.0,99.9]\" />" "" no_host "${shipped}")
string(REPLACE "[13.0,99.9]" "[13.0,99.9" open_range "${shipped}")
foreach(case
    "no_version|assets/extension/CSXS/manifest.xml has no ExtensionBundleVersion on its <ExtensionManifest> element: write"
    "no_menu|assets/extension/CSXS/manifest.xml has no <Menu> text: write"
    "commented_menu|assets/extension/CSXS/manifest.xml has no <Menu> text"
    "word|ExtensionBundleVersion=\"5.1-beta\" is not two to four numbers"
    "large|ExtensionBundleVersion=\"5.70000.0\" has a number above 65535"
    "mismatched_quotes|cannot read assets/extension/CSXS/manifest.xml: "
    "no_host|assets/extension/CSXS/manifest.xml has no <Host> in its <HostList>"
    "open_range|[13.0,99.9")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 want)
  identity(${name} "${${name}}")
  string(FIND "${out}" "${want}" at)
  if(status EQUAL 0)
    fail("${name}: not refused")
  elseif(at EQUAL -1)
    fail("${name}: the refusal lacks \"${want}\" on one line:\n${out}")
  endif()
endforeach()

get_property(failures GLOBAL PROPERTY failures)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failures")
endif()
