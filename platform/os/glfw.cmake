# The window on Linux: GLFW 3.3 on X11, with Xlib for the instance claim and the display's pixel format.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)  # MIT-SHM, the window's shared images
target_sources(platform_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/glfw_window.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/x11_shared_images.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/no_page.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/glfw_window_icon.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/posix_stop_requests.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/posix_stop_watchdog.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_timer_period.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/environment_posix.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/glibc_frame_heap.cpp)
target_link_libraries(platform_os PRIVATE PkgConfig::GLFW3 PkgConfig::X11 PkgConfig::XEXT)
