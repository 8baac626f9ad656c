# The hardening Debian builds its packages with: fortified functions, the
# stack protector, full RELRO (relro and bindnow) and position-independent
# programs. The flags come from dpkg-buildflags where it is installed, so they
# follow Debian's defaults; the build type keeps choosing -O and -g. Debug
# builds have no optimiser for the fortified functions to work with, and the
# sanitizers bring their own checks, so neither is hardened; nor is the
# Windows cross build, whose runtime has no fortified functions.
option(TARVELIN_HARDENING "Build with Debian's hardening flags" ON)

function(tarvelin_hardening_flags out)
  find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS_PROGRAM)
    set(${out} -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security
        -Wl,-z,relro -Wl,-z,now PARENT_SCOPE)
    return()
  endif()
  set(flags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(value UNIX_COMMAND "${value}")
    list(APPEND flags ${value})
  endforeach()
  # Optimisation and debug information are the build type's; a prefix map
  # names the directory dpkg-buildflags was asked in, not the source tree.
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(TARVELIN_HARDENED OFF)
if(TARVELIN_HARDENING AND NOT CMAKE_CROSSCOMPILING AND NOT TARVELIN_SANITIZE AND NOT TARVELIN_FUZZ
   AND build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  tarvelin_hardening_flags(hardening)
  set(linker_flags ${hardening})
  list(FILTER linker_flags INCLUDE REGEX "^-Wl,")
  list(FILTER hardening EXCLUDE REGEX "^-Wl,")
  add_compile_options(${hardening})
  add_link_options(${linker_flags})
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(TARVELIN_HARDENED ON)
endif()
