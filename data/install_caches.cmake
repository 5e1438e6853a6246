# Run by `cmake --install` after the files are in place. Brings the shared
# MIME database of the prefix up to date, so that the file type of .qvs is
# known at once, and the index of the desktop entries' file types with it. A
# staged install (DESTDIR set) leaves both to the package's triggers, which
# run the same tools on the system's folders.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged install: the MIME database is left to the package's triggers")
  return()
endif()

if(IS_ABSOLUTE "${QV_INSTALL_DATADIR}")
  set(datadir "${QV_INSTALL_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_DATADIR}")
endif()

function(qv_refresh tool folder)
  if(NOT IS_DIRECTORY "${folder}")
    return()
  endif()
  find_program(path ${tool} NO_CACHE)
  if(NOT path)
    message(STATUS "${tool} not found: run it on ${folder} to make the new files known")
    return()
  endif()
  message(STATUS "Updating: ${folder}")
  execute_process(COMMAND "${path}" "${folder}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(WARNING "${tool} ${folder} failed (${result})")
  endif()
endfunction()

qv_refresh(update-mime-database "${datadir}/mime")
qv_refresh(update-desktop-database "${datadir}/applications")
