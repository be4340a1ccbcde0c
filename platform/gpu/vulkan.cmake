# The graphics device on Linux: Vulkan through Debian's loader, with the SPIRV-Tools validator linked in to
# check shader files before the driver sees them.
find_package(Vulkan REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPIRV_TOOLS REQUIRED IMPORTED_TARGET SPIRV-Tools)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(X11_XCB REQUIRED IMPORTED_TARGET x11-xcb)  # the xcb surface on an Xlib display
target_sources(platform_gpu PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/spirv_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_process_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_frame_slots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_shared_image_present.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vk_uniform_ring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vulkan/vulkan_device.cpp)
# Only libSPIRV-Tools (the validator): pkg-config also lists the optimiser and linker, which are not needed.
# An imported target by the name the installed package gives it again (cmake/install.cmake).
find_library(SPIRV_TOOLS_LIBRARY NAMES SPIRV-Tools HINTS ${SPIRV_TOOLS_LIBRARY_DIRS} REQUIRED)
add_library(PointLights::spirv_tools UNKNOWN IMPORTED)
set_target_properties(PointLights::spirv_tools PROPERTIES IMPORTED_LOCATION ${SPIRV_TOOLS_LIBRARY})
target_include_directories(platform_gpu SYSTEM PRIVATE ${SPIRV_TOOLS_INCLUDE_DIRS})
target_link_libraries(platform_gpu PRIVATE Vulkan::Vulkan PointLights::spirv_tools PkgConfig::X11 PkgConfig::X11_XCB)
