# Every quoted include in the tree points at its own folder or a lower layer:
# core < sim < script < file < draw < app < media and study (side by side,
# never including one another) < the front ends (shell, cli, python, which
# never include one another) < tests, bench, fuzz and examples. No include
# climbs out of its folder with "..". The layers' own include roots already
# make most upward includes fail to build; this also catches what they
# cannot see: includes found beside the including file, and those of the
# front ends.
#
#   cmake -DSOURCE=<tree> -P include_rule.cmake
cmake_minimum_required(VERSION 3.25)
set(ranks core 0 sim 1 script 2 file 3 draw 4 app 5 media 6 study 6 shell 7 cli 7 python 7
          tests 8 bench 8 fuzz 8 examples 8)
set(front_ends shell cli python)
set(libraries_above media study)

function(rank_of folder out)
  list(FIND ranks ${folder} at)
  if(at EQUAL -1)
    set(${out} -1 PARENT_SCOPE)
  else()
    math(EXPR value_at "${at} + 1")
    list(GET ranks ${value_at} value)
    set(${out} ${value} PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
foreach(folder core sim script file draw app media study shell cli python tests bench fuzz examples)
  rank_of(${folder} own)
  file(GLOB_RECURSE sources ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH shown ${SOURCE} ${source})
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(included MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND faults "${shown}: \"${included}\" climbs out of its folder")
        continue()
      endif()
      if(NOT included MATCHES "/")
        continue() # beside the including file, in its own folder
      endif()
      string(REGEX REPLACE "/.*" "" target "${included}")
      rank_of(${target} theirs)
      if(theirs EQUAL -1)
        continue() # a library's own header, such as pybind11/numpy.h
      endif()
      if(theirs GREATER own)
        list(APPEND faults "${shown}: \"${included}\" points up, from ${folder} to ${target}")
      elseif(folder IN_LIST front_ends AND target IN_LIST front_ends AND NOT target STREQUAL folder)
        list(APPEND faults "${shown}: \"${included}\" reaches another front end")
      elseif(folder IN_LIST libraries_above AND target IN_LIST libraries_above
             AND NOT target STREQUAL folder)
        list(APPEND faults "${shown}: \"${included}\" reaches the library beside it")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the layers:\n${text}")
endif()
