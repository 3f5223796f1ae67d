# Installs the build into a temporary prefix and checks what a desktop and a
# trader get there: exactly the programs, desktop files and user's guide meant
# for them, a valid desktop entry naming them, and programs that run from the
# prefix.
# Run by CTest with -DBUILD_DIR=... -DVERSION=...
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no temporary folder")
endif()
set(failures "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE ${prefix})
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(expected
  bin/tramelo
  bin/tramelo-cli
  share/applications/tramelo.desktop
  share/icons/hicolor/128x128/apps/tramelo.png
  share/icons/hicolor/48x48/apps/tramelo.png
  share/icons/hicolor/scalable/apps/tramelo.svg
  share/tramelo/help/index.html)
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  fail("installed ${installed}, expected ${expected}")
endif()

# "Справка → Помощь" looks for the guide in ../share/tramelo/help beside bin.
file(READ ${prefix}/share/tramelo/help/index.html guide)
string(FIND "${guide}" "Подготовка и отправка заявки" at)
if(at EQUAL -1)
  fail("the installed user's guide is not the guide")
endif()

set(entry ${prefix}/share/applications/tramelo.desktop)
file(STRINGS ${entry} lines ENCODING UTF-8)
if(NOT "Exec=tramelo" IN_LIST lines OR NOT "Icon=tramelo" IN_LIST lines)
  fail("the desktop entry does not start tramelo with its icon: ${lines}")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("desktop-file-validate: ${out}")
  endif()
else()
  fail("desktop-file-validate is missing (scripts/install-deps.sh installs it)")
endif()

# The installed programs find their libraries without the build tree.
find_program(READELF readelf)
foreach(program tramelo tramelo-cli)
  if(READELF)
    execute_process(COMMAND ${READELF} -d ${prefix}/bin/${program} OUTPUT_VARIABLE dynamic)
    string(FIND "${dynamic}" "${BUILD_DIR}" at)
    if(NOT at EQUAL -1)
      fail("${program} looks for libraries in the build tree")
    endif()
  endif()
endforeach()

# As a user would start them, without a display.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
                        ${prefix}/bin/tramelo --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
string(FIND "${out}" "${VERSION}" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  fail("tramelo --version: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ${prefix}/bin/tramelo-cli --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 30)
string(FIND "${out}" "Usage: tramelo-cli" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  fail("tramelo-cli --help: ${rc} ${out} ${err}")
endif()

file(REMOVE_RECURSE ${prefix})
if(failures)
  message(FATAL_ERROR "installation:${failures}")
endif()
