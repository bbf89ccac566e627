# Installs the build into a fresh prefix and checks the tree as a desktop and
# the program use it. Run with -DBUILD_DIR -DPREFIX -DSOURCE_DIR [-DVALIDATE]
# [-DAPPSTREAMCLI].
function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}): ${errors}")
endif()

# The command on the path is a link to the program in its own folder.
set(command "${PREFIX}/bin/songloft")
if(NOT IS_SYMLINK "${command}")
  fail("${command} is not a link")
endif()
file(REAL_PATH "${command}" program)
file(REAL_PATH "${PREFIX}/lib/songloft/songloft" expected_program)
if(NOT program STREQUAL expected_program)
  fail("${command} leads to ${program}, not ${expected_program}")
endif()

# The desktop entry names the command and an icon that the icon theme has.
set(entry "${PREFIX}/share/applications/songloft.desktop")
if(NOT EXISTS "${entry}")
  fail("no desktop entry ${entry}")
endif()
file(STRINGS "${entry}" lines)
set(exec "")
set(icon "")
set(categories "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Desktop Action")
    break()  # the main entry's keys come first
  elseif(line MATCHES "^Exec=([^ ]+)")
    set(exec "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Icon=(.+)$")
    set(icon "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Categories=(.+)$")
    set(categories "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/bin/${exec}")
  fail("the entry's Exec '${exec}' is not in ${PREFIX}/bin")
endif()
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg")
  fail("the entry's Icon '${icon}' has no scalable icon")
endif()
if(NOT categories MATCHES "(^|;)AudioVideo;")
  fail("the entry's categories '${categories}' lack AudioVideo")
endif()
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    fail("desktop-file-validate: ${said}")
  endif()
endif()

# The software centre's description names the desktop entry and passes the
# validator, which reads no network here.
set(metainfo "${PREFIX}/share/metainfo/org.songloft.Songloft.metainfo.xml")
if(NOT EXISTS "${metainfo}")
  fail("no ${metainfo}")
endif()
file(READ "${metainfo}" description)
if(NOT description MATCHES "<launchable type=\"desktop-id\">songloft.desktop</launchable>"
   OR NOT description MATCHES "<project_license>MIT</project_license>")
  fail("the metainfo names no songloft.desktop or no MIT licence")
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    fail("appstreamcli validate: ${said}")
  endif()
endif()

# The installed program, started through the link without a display, names
# the folder it reads README.TXT and songloft.ENV from; both are there, with
# the trees' icon files, as the sources have them.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        --unset=QT_QPA_PLATFORM "${command}" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0)
  fail("songloft --help ended with ${result}")
endif()
if(NOT help MATCHES "README.TXT and songloft.ENV are read from: ([^\n]+)")
  fail("songloft --help names no program folder:\n${help}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" read_from)
file(REAL_PATH "${PREFIX}/lib/songloft" expected_folder)
if(NOT read_from STREQUAL expected_folder)
  fail("the program reads its files from ${read_from}, not ${expected_folder}")
endif()
foreach(pair "README.TXT;README.TXT" "songloft.ENV;packaging/songloft.ENV"
             "STAR1.ICO;packaging/icons/STAR1.ICO" "STAR2.ICO;packaging/icons/STAR2.ICO"
             "STAR3.ICO;packaging/icons/STAR3.ICO")
  list(GET pair 0 name)
  list(GET pair 1 source)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${read_from}/${name}"
                          "${SOURCE_DIR}/${source}" RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    fail("${read_from}/${name} is missing or differs from ${source}")
  endif()
endforeach()
execute_process(COMMAND "${command}" --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^songloft [0-9]")
  fail("songloft --version said '${version}' (${result})")
endif()
# The manual pages, the licence and the changelog are where Debian looks,
# compressed, and the catalogue's tool is on the path beside the program.
foreach(file share/man/man1/songloft.1.gz share/man/man1/pagefile.1.gz
             share/doc/songloft/copyright share/doc/songloft/changelog.gz bin/pagefile)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("no ${file} in the installed tree")
  endif()
endforeach()
file(READ "${PREFIX}/share/doc/songloft/copyright" copyright)
if(NOT copyright MATCHES "License: Expat")
  fail("the copyright file names no MIT (Expat) licence")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed tree complete")
