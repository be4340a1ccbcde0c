# The browser page as the system: Emscripten's HTML5 events, the page (index.html) and its start-up script.
#
# The frame loop blocks as on the desktop: -sASYNCIFY lets the page's turn between frames await the next
# animation frame and the system layer await a hidden page becoming visible again.
# NOTE: the program links to .js and the page is our own (browser/index.html): linking to .html runs Debian's
# HTML minifier, which crashes at -O1 and above.
# Stop requests are POSIX signals, which a page never gets: the posix file is a harmless stand-in.
target_sources(platform_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/browser/browser_window.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/browser/page_frame_yield.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/browser/page_notes.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/posix_stop_requests.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/no_stop_watchdog.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_timer_period.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/environment_posix.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_frame_heap.cpp)
set(page_script ${CMAKE_CURRENT_LIST_DIR}/browser/page_setup.js)
# Installed beside the page (cmake/install.cmake), where an installed program's link finds it.
set(page_script_used "$<BUILD_INTERFACE:${page_script}>$<INSTALL_INTERFACE:$<INSTALL_PREFIX>/share/point_lights/page_setup.js>")
target_link_options(platform_os INTERFACE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS
  # Quoted inside SHELL: (which splits as a shell does), so that a folder with a space in its name builds.
  "SHELL:--pre-js \"${page_script_used}\"")
set_property(TARGET platform_os APPEND PROPERTY INTERFACE_LINK_DEPENDS $<BUILD_INTERFACE:${page_script}>)

# The page beside a program: point_lights_add_page(<target>), which the demo calls too.
set_property(GLOBAL PROPERTY POINT_LIGHTS_PAGE_ICON ${PROJECT_SOURCE_DIR}/assets/icon/point_lights.png)
include(${CMAKE_CURRENT_LIST_DIR}/browser/page.cmake)
