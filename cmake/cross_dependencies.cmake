# What the cross build takes from the build host's Debian packages.
#
# GoogleTest: built from Debian's sources (googletest) with the cross compiler,
# under the target names its CMake package gives (GTest::gtest, GTest::gmock).
# SYSTEM, so its headers are held to its own warnings, not the project's.
if(TARVELIN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# CLI11 and nlohmann-json are header-only. Their CMake packages hand on
# /usr/include whole, whose glibc headers must never reach the mingw compiler,
# so the cross build gets a directory that holds these two and nothing else.
set(header_only_dir ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only_dir})
foreach(header_dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${header_dir} ${header_only_dir}/${header_dir} SYMBOLIC)
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir})
endforeach()
