# Reads every source file under SOURCE_DIR/FOLDER and fails when one
# includes a header of a folder in FORBIDDEN (separated by |): the folder
# layering by the files themselves, whatever target builds them, so that a
# file placed in a lower folder cannot reach up (a program's entry point in
# host/ reading tools/, say).
file(GLOB_RECURSE files LIST_DIRECTORIES false ${SOURCE_DIR}/${FOLDER}/*.cpp ${SOURCE_DIR}/${FOLDER}/*.h)
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
set(found "")
foreach(file IN LISTS files)
  if(file MATCHES "/node_modules/")
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    foreach(prefix IN LISTS forbidden)
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        string(APPEND found "  ${name}: #include \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN forbidden ", " shown)
  message(FATAL_ERROR "${FOLDER}/ may not include from ${shown}, but:\n${found}")
endif()
