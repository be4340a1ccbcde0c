# platform_files: files by UTF-8 name, read and written so that what sits at a name cannot block or redirect
# them: what a read or write promises (core/file_access.h, .cpp) over the system calls, one file per system
# here beside the OS layer. The core and the loader link it as they link a system library. Included by
# platform/CMakeLists.txt and by the loader's fuzz project, which builds the loader on its own.
if(WIN32)
  set(POINT_LIGHTS_FILES_SYSTEM files_win32.cpp)
else()
  set(POINT_LIGHTS_FILES_SYSTEM files_posix.cpp)
endif()
add_library(platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../core/file_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${POINT_LIGHTS_FILES_SYSTEM})
target_include_directories(platform_files PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/..>)
