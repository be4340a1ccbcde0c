# cmake --install: the platform's libraries, its public headers and the shader headers, a CMake package
# (find_package(PointLights CONFIG REQUIRED), target PointLights::platform, point_lights_add_shader_pair) and a
# pkg-config file, point-lights.pc. Programs link the static libraries; the files name the system's libraries
# those need.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PointLights)
set(shader_header_dir ${CMAKE_INSTALL_INCLUDEDIR}/point_lights/shaders)

# The link order of the archives for pkg-config, each after the ones that call it.
set(layers platform platform_entry platform_os platform_gpu platform_core platform_mqo platform_files platform_image)
set(installed_targets platform_program)
set(archive_flags)
foreach(layer IN LISTS layers)
  if(TARGET ${layer})
    # Installed under names of their own: "libplatform.a" in a shared library folder could be anyone's.
    string(REGEX REPLACE "^platform_" "" short ${layer})
    set_target_properties(${layer} PROPERTIES OUTPUT_NAME point_lights_${short})
    list(APPEND installed_targets ${layer})
    list(APPEND archive_flags -lpoint_lights_${short})
  endif()
endforeach()
# The operations' library is exported under a name of its own: PointLights::platform is what programs link.
set_target_properties(platform PROPERTIES EXPORT_NAME platform_operations)
install(TARGETS ${installed_targets} EXPORT PointLightsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET dxbc_compiler)
  # The shader compiler point_lights_add_shader_pair runs for a Windows build.
  install(TARGETS dxbc_compiler EXPORT PointLightsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/point_lights)
endif()
install(EXPORT PointLightsTargets NAMESPACE PointLights:: DESTINATION ${package_dir})

install(FILES ${PROJECT_SOURCE_DIR}/platform/include/point_lights/platform.h
              ${PROJECT_BINARY_DIR}/platform/include/point_lights/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/point_lights)
install(FILES ${PROJECT_SOURCE_DIR}/shaders/shader_constants.h ${PROJECT_SOURCE_DIR}/shaders/mesh_vertex.hlsli
              ${PROJECT_SOURCE_DIR}/shaders/light_terms.hlsli
        DESTINATION ${shader_header_dir})
install(FILES ${PROJECT_SOURCE_DIR}/shaders/shader_pair.cmake ${PROJECT_SOURCE_DIR}/shaders/glsl_from_spirv.cmake
              ${PROJECT_SOURCE_DIR}/shaders/wine_prefix.cmake
        DESTINATION ${package_dir})
if(EMSCRIPTEN)
  # The page's start-up script, where the exported link options name it, and point_lights_add_page.
  install(FILES ${PROJECT_SOURCE_DIR}/platform/os/browser/page_setup.js DESTINATION ${CMAKE_INSTALL_DATADIR}/point_lights)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/os/browser/page.cmake ${PROJECT_SOURCE_DIR}/platform/os/browser/index.html
                ${PROJECT_SOURCE_DIR}/platform/os/browser/list_data_files.cmake DESTINATION ${package_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/point_lights.png DESTINATION ${package_dir} RENAME favicon.png)
  set(POINT_LIGHTS_PAGE_SETUP "
set_property(GLOBAL PROPERTY POINT_LIGHTS_PAGE_ICON \${CMAKE_CURRENT_LIST_DIR}/favicon.png)
include(\${CMAKE_CURRENT_LIST_DIR}/page.cmake)")
endif()

# What the package's configuration finds again on the user's machine: the system libraries named by the
# exported targets.
if(POINT_LIGHTS_OS_BACKEND STREQUAL "glfw")
  set(POINT_LIGHTS_DEPENDENCIES "
find_dependency(PNG)
find_dependency(JPEG)
find_dependency(Vulkan)
find_dependency(PkgConfig)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(X11_XCB REQUIRED IMPORTED_TARGET x11-xcb)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
if(NOT TARGET PointLights::spirv_tools)
  find_library(POINT_LIGHTS_SPIRV_TOOLS_LIBRARY NAMES SPIRV-Tools REQUIRED)
  add_library(PointLights::spirv_tools UNKNOWN IMPORTED)
  set_target_properties(PointLights::spirv_tools PROPERTIES IMPORTED_LOCATION \${POINT_LIGHTS_SPIRV_TOOLS_LIBRARY})
endif()")
  set(pc_requires "glfw3 x11 x11-xcb xext vulkan libpng libjpeg")
  set(pc_system_libs "-lSPIRV-Tools -lstb")
elseif(POINT_LIGHTS_OS_BACKEND STREQUAL "none")
  set(POINT_LIGHTS_DEPENDENCIES "
find_dependency(PNG)
find_dependency(JPEG)")
  set(pc_requires "libpng libjpeg")
  set(pc_system_libs "-lstb")
elseif(WIN32)
  set(pc_requires "")
  set(pc_system_libs "-lwinmm -lole32 -luuid")
else()
  set(pc_requires "")
  set(pc_system_libs "")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PointLightsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/PointLightsConfig.cmake INSTALL_DESTINATION ${package_dir}
                              PATH_VARS shader_header_dir)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PointLightsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PointLightsConfig.cmake ${PROJECT_BINARY_DIR}/PointLightsConfigVersion.cmake
        DESTINATION ${package_dir})

list(JOIN archive_flags " " pc_archives)
# Relative to the file itself, so that the installed tree can be moved or unpacked anywhere.
file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/point-lights.pc.in ${PROJECT_BINARY_DIR}/point-lights.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/point-lights.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
