target_sources(platform_gpu PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_native_device.cpp)
