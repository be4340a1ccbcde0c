# The release archive of this build (scripts/package.sh runs CPack on a Release build of each system): the
# program, its data files, the licence and a README for users, in one folder named after the archive.
#   Linux    point-lights-<version>-linux-x86_64.tar.gz, also the desktop entry and the icon
#   Windows  point-lights-<version>-windows-x86_64.zip
#   browser  point-lights-<version>-web.zip: the page, its program and its data files
# Only the component "demo" goes in: nothing of the platform's development files, the tests or the benchmarks.
# Its rules are left out of a plain cmake --install, which installs the platform for programs.
set(release_files ${POINT_LIGHTS_DATA_DIR}/NormalMesh_PointLight6_PhongVS.vso
                  ${POINT_LIGHTS_DATA_DIR}/NormalMesh_PointLight6_PhongPS.pso ${POINT_LIGHTS_DATA_DIR}/NormalBox.mqo)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
if(EMSCRIPTEN)
  set(release_system web)
  list(APPEND release_files ${POINT_LIGHTS_DATA_DIR}/point_lights.wasm ${POINT_LIGHTS_DATA_DIR}/index.html
       ${POINT_LIGHTS_DATA_DIR}/data_files.txt ${POINT_LIGHTS_DATA_DIR}/favicon.png)
  set(CPACK_GENERATOR ZIP)
elseif(WIN32)
  set(release_system windows-${processor})
  set(CPACK_GENERATOR ZIP)
else()
  set(release_system linux-${processor})
  set(CPACK_GENERATOR TGZ)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/point-lights.desktop DESTINATION . COMPONENT demo EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/point_lights.png DESTINATION . RENAME point-lights.png
          COMPONENT demo EXCLUDE_FROM_ALL)
endif()
install(TARGETS point_lights RUNTIME DESTINATION . COMPONENT demo EXCLUDE_FROM_ALL)
install(FILES ${release_files} DESTINATION . COMPONENT demo EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT demo EXCLUDE_FROM_ALL)
if(EMSCRIPTEN)
  set(release_readme README-web.txt)
elseif(WIN32)
  set(release_readme README-windows.txt)
else()
  set(release_readme README-linux.txt)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/${release_readme} ${PROJECT_BINARY_DIR}/release/README.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/release/README.txt DESTINATION . COMPONENT demo EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME point-lights)
set(CPACK_PACKAGE_VENDOR "The Point Lights developers")
set(CPACK_PACKAGE_FILE_NAME point-lights-${PROJECT_VERSION}-${release_system})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};demo;/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
if(NOT EMSCRIPTEN)
  set(CPACK_STRIP_FILES TRUE)
endif()
include(CPack)
