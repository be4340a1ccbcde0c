target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_native_device.cpp)
