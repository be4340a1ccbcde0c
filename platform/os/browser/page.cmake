# point_lights_add_page(<target>): the page that runs <target> in the browser, written beside it (its
# RUNTIME_OUTPUT_DIRECTORY, else its binary folder): index.html, which loads <target>.js, the icon as
# favicon.png, and data_files.txt, the files beside the program that the page fetches into its file system
# at start, listed again after each link of the target (its shader pairs are built before it). Give the
# program a folder of its own: every other file there is fetched.
# Whoever includes this file sets the global property POINT_LIGHTS_PAGE_ICON (the tree and the installed
# package keep the icon in different places).
include_guard(GLOBAL)

function(point_lights_add_page target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  get_target_property(program ${target} OUTPUT_NAME)
  if(NOT program)
    set(program ${target})
  endif()
  get_property(icon GLOBAL PROPERTY POINT_LIGHTS_PAGE_ICON)
  set(POINT_LIGHTS_PROGRAM ${program})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/index.html ${dir}/index.html @ONLY)
  configure_file(${icon} ${dir}/favicon.png COPYONLY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DPROGRAM=${program}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/list_data_files.cmake
    COMMENT "Listing the page's data files"
    VERBATIM)
endfunction()
