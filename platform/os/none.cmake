target_sources(platform_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_window_os.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/no_page.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/posix_stop_requests.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/posix_stop_watchdog.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_timer_period.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/environment_posix.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/default_frame_heap.cpp)
