# Third-party libraries: Debian packages found normally, the rest built from the sources that
# scripts/install-deps.sh unpacked under TAVORN_DEPS_DIR.
set(TAVORN_SDL3_DIR "${TAVORN_DEPS_DIR}/sdl3-3.2.10")
set(TAVORN_MINIAUDIO_DIR "${TAVORN_DEPS_DIR}/miniaudio-0.11.22")
set(TAVORN_IMGUI_DIR "${TAVORN_DEPS_DIR}/imgui")
set(TAVORN_SIGNALSMITH_ROOT "${TAVORN_DEPS_DIR}/signalsmith-1.3.2/package/common/cpp")

foreach(dir IN ITEMS "${TAVORN_SDL3_DIR}" "${TAVORN_MINIAUDIO_DIR}" "${TAVORN_IMGUI_DIR}" "${TAVORN_SIGNALSMITH_ROOT}")
  if(NOT EXISTS "${dir}")
    message(FATAL_ERROR "Missing dependency folder ${dir}: run scripts/install-deps.sh first")
  endif()
endforeach()

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(pugixml REQUIRED)

# SDL3, static, nothing but the library.
set(SDL_SHARED OFF CACHE BOOL "" FORCE)
set(SDL_STATIC ON CACHE BOOL "" FORCE)
set(SDL_TEST_LIBRARY OFF CACHE BOOL "" FORCE)
set(SDL_TESTS OFF CACHE BOOL "" FORCE)
set(SDL_EXAMPLES OFF CACHE BOOL "" FORCE)
set(SDL_INSTALL OFF CACHE BOOL "" FORCE)
set(SDL_DISABLE_INSTALL ON CACHE BOOL "" FORCE)
add_subdirectory("${TAVORN_SDL3_DIR}" "${CMAKE_BINARY_DIR}/_deps/sdl3" EXCLUDE_FROM_ALL SYSTEM)

# miniaudio: one C translation unit. Its own optimisation keeps the audio thread cheap in every build type.
add_library(tavorn_miniaudio STATIC "${TAVORN_MINIAUDIO_DIR}/miniaudio.c")
target_include_directories(tavorn_miniaudio SYSTEM PUBLIC "${TAVORN_MINIAUDIO_DIR}")
target_compile_options(tavorn_miniaudio PRIVATE -O2 -w)
target_link_libraries(tavorn_miniaudio PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

# signalsmith-stretch: headers plus the pffft it is configured to use.
add_library(tavorn_signalsmith STATIC "${TAVORN_SIGNALSMITH_ROOT}/audioapi/libs/pffft/pffft.c")
target_include_directories(tavorn_signalsmith SYSTEM PUBLIC "${TAVORN_SIGNALSMITH_ROOT}")
target_compile_options(tavorn_signalsmith PRIVATE -O2 -w)
target_link_libraries(tavorn_signalsmith PUBLIC m)

# Dear ImGui with the SDL3 platform and SDL_Renderer back ends.
add_library(tavorn_imgui STATIC
  "${TAVORN_IMGUI_DIR}/imgui.cpp"
  "${TAVORN_IMGUI_DIR}/imgui_draw.cpp"
  "${TAVORN_IMGUI_DIR}/imgui_tables.cpp"
  "${TAVORN_IMGUI_DIR}/imgui_widgets.cpp"
  "${TAVORN_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp"
  "${TAVORN_IMGUI_DIR}/backends/imgui_impl_sdlrenderer3.cpp"
  "${TAVORN_IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp")
target_include_directories(tavorn_imgui SYSTEM PUBLIC "${TAVORN_IMGUI_DIR}" "${TAVORN_IMGUI_DIR}/backends" "${TAVORN_IMGUI_DIR}/misc/cpp")
target_compile_options(tavorn_imgui PRIVATE -w)
target_link_libraries(tavorn_imgui PUBLIC SDL3::SDL3-static)

# stb_image: header from libstb-dev; the implementation is compiled once in the ui library.
find_path(TAVORN_STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
add_library(tavorn_stb INTERFACE)
target_include_directories(tavorn_stb SYSTEM INTERFACE "${TAVORN_STB_INCLUDE_DIR}")

if(TAVORN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TAVORN_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
endif()
