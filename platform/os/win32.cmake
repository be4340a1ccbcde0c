# The window on Windows: Win32, with winmm for the 1 ms timer period the frame pacer sleeps by.
target_sources(platform_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win32_window.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/no_page.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/win32_timer_period.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/environment_win32.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_frame_heap.cpp)
target_link_libraries(platform_os PRIVATE winmm)
