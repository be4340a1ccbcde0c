target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_window_os.cpp)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/posix_stop_requests.cpp)
