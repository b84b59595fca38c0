# Manual pages made from the programs' own --help and --version texts with
# help2man when the programs are built, and installed with them.
#
# vrede_man_page(<target> "<one line of what it is>" [COMMANDS]): <target>.1
# in the build's man/ folder; COMMANDS adds each subcommand's --help as a
# section of its own. The examples in the help texts name the data folder
# where `make install` puts it.
include(GNUInstallDirs)
find_program(VREDE_HELP2MAN help2man REQUIRED)

function(vrede_man_page target summary)
  cmake_parse_arguments(ARG "COMMANDS" "" "" ${ARGN})
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VREDE_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
            "-DSUMMARY=${summary}" -DCOMMANDS=${ARG_COMMANDS} -DOUTPUT=${page}
            -DDATA_DIR=${CMAKE_INSTALL_FULL_DATADIR}/vrede/data -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Making the manual page ${target}.1"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endfunction()
