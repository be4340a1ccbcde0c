# Creates the Wine prefix the DXBC compiler runs in (cmake -P, from shader_pair.cmake):
#   -DWINEBOOT=... -DWINESERVER=... -DPREFIX=<folder> -DREADY=<file touched once the prefix works>
# A new prefix's first start can fail on a loaded machine ("could not load kernel32.dll": its boot waits time
# out) and leave the prefix unusable: such a prefix is removed and made once more.
foreach(attempt 1 2)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
                          ${WINEBOOT} -i
                  RESULT_VARIABLE result)
  if(result EQUAL 0)
    file(TOUCH ${READY})
    return()
  endif()
  message(WARNING "wineboot -i failed (${result}) in ${PREFIX}")
  # Its server first, then the half-made prefix.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -k)
  file(REMOVE_RECURSE ${PREFIX})
endforeach()
message(FATAL_ERROR "cannot create the Wine prefix ${PREFIX} for the shader compiler: wineboot -i failed twice")
