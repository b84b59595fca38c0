# Run by vrede_man_page (cmake -P): writes OUTPUT, the manual page of
# PROGRAM, with help2man. With COMMANDS, each subcommand that PROGRAM's
# --help lists gets a section with its own --help text.
set(ENV{VREDE_DATA} ${DATA_DIR})
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(include_args)
if(COMMANDS)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
  endif()
  # The names under "Subcommands:", one a line after two spaces.
  string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${help}")
  string(REGEX MATCHALL "(^|\n)  [a-z0-9-]+" names "${listed}")
  set(sections "[COMMANDS]\n")
  foreach(name ${names})
    string(STRIP "${name}" name)
    execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
    endif()
    # As preformatted text: backslashes and a line's leading dot or quote
    # would otherwise be read as roff.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(APPEND sections ".SS ${name}\n.nf\n${text}.fi\n")
  endforeach()
  file(WRITE ${OUTPUT}.commands "${sections}")
  set(include_args --include=${OUTPUT}.commands)
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --name=${SUMMARY} ${include_args} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "help2man could not make ${OUTPUT}: ${error}")
endif()
