# TobrixHelpers.cmake - platform choice, warning flags and the small functions
# every folder uses to declare its library, its tests and its fuzz targets.

if(WIN32)
  set(TOBRIX_PLATFORM win32)
else()
  set(TOBRIX_PLATFORM posix)
endif()

if(CMAKE_CXX_COMPILER_LAUNCHER STREQUAL "" OR NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TOBRIX_CCACHE ccache)
  if(TOBRIX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${TOBRIX_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TOBRIX_CCACHE})
  endif()
endif()

# Flags for our own code only (third-party code such as GoogleTest keeps its own).
add_library(tobrix_flags INTERFACE)
target_compile_options(tobrix_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
target_include_directories(tobrix_flags INTERFACE ${PROJECT_SOURCE_DIR})
if(WIN32)
  target_compile_definitions(tobrix_flags INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

if(TOBRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Static runtime: the module must run with system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The module is built for size (codec/ keeps -O2 for its hot loops); unused functions and
  # data are dropped at link time.
  add_compile_options($<$<CONFIG:Release>:-Os> -ffunction-sections -fdata-sections)
endif()

# tobrix_library(<name> DEPS lib ... SYSTEM_LIBS lib ...)
# Collects the .cpp files of the calling folder: portable files always; files ending
# in _win32.cpp only in the Windows build; _posix.cpp and _console.cpp only in the
# POSIX build. Program entry files (*_main*.cpp) are left to the executables.
# CPU-specific variants use __attribute__((target(...))) and need no flags here.
function(tobrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  file(GLOB all_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs "")
  foreach(src IN LISTS all_srcs)
    get_filename_component(base ${src} NAME_WE)
    if(base MATCHES "_main")
      continue()
    elseif(base MATCHES "_win32$")
      if(NOT WIN32)
        continue()
      endif()
    elseif(base MATCHES "_(posix|console)$")
      if(WIN32)
        continue()
      endif()
    endif()
    list(APPEND srcs ${src})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC tobrix_flags ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tobrix_flags ${ARG_DEPS})
  endif()
endfunction()

# tobrix_add_test(<name> SOURCES ... LIBS ...) builds a GoogleTest program and
# registers it with CTest. In the Windows build CTest runs it through the Wine
# wrapper (CMAKE_CROSSCOMPILING_EMULATOR).
function(tobrix_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tobrix_flags ${ARG_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TOBRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOBRIX_BINARY_DIR=${PROJECT_BINARY_DIR}"
    LABELS "unit;${ARG_LABELS}")
endfunction()
