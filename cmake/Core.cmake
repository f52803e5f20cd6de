# PavikIICore: the module's sources, compiled once, here, with the exactness
# options (cmake/Exactness.cmake) and the target's code-generation options.
# Every binary of the module is made of these objects: the shared library
# and the Windows DLLs, the WebAssembly module (the exported function's
# objects, PAVIKII_MODULE_OBJECTS), the streaming engine, the engine of many
# series and the Python extension (all of them).
add_library(PavikIICore OBJECT
  src/PavikII.cpp
  src/band_variants.cpp
  src/band_modes.cpp
  src/band_stream.cpp
  src/band_engine.cpp
  src/band_period.cpp
  src/series_keys.cpp)
target_include_directories(PavikIICore PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/src>
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
target_compile_options(PavikIICore PRIVATE ${PAVIKII_WARNINGS})
pavikii_exact_arithmetic(PavikIICore)
set_target_properties(PavikIICore PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

if(MINGW)
  target_compile_options(PavikIICore PRIVATE -fno-exceptions -fno-rtti)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The host may call with a stack aligned to 4 bytes only.
    target_compile_options(PavikIICore PRIVATE -mstackrealign)
  endif()
endif()

# The objects of the exported function: PavikII.cpp, and on Linux the
# variant list its run-time dispatch may choose from (band_variants.h). The
# Windows DLLs and the WebAssembly module dispatch nothing: PavikII alone.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(pavikii_module_sources "/(PavikII|band_variants)\\.cpp\\.o")
else()
  set(pavikii_module_sources "/PavikII\\.cpp\\.o")
endif()
set(PAVIKII_MODULE_OBJECTS
  "$<FILTER:$<TARGET_OBJECTS:PavikIICore>,INCLUDE,${pavikii_module_sources}>")
