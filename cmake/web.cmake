# The web build's two programs, on the same modules as the desktop:
#  lifespan       the page: WebGL 2, the browser's touch and mouse, saves in IndexedDB
#  lifespan_node  the command line under Node, for the determinism test against the
#                 native build (headless modes only)
set(web_fonts /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
# SHELL: keeps CMake from folding the repeated option into one.
set(web_assets "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
set(web_packed ${web_assets} "SHELL:--preload-file ${web_fonts}@${web_fonts}")

file(GLOB web_render CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/render/*.cpp)
add_executable(lifespan
  ${web_render}
  ${CMAKE_SOURCE_DIR}/src/app/web/web_main.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web/web_saves.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web/no_window.cpp)
target_include_directories(lifespan SYSTEM PRIVATE ${STB_INCLUDE_DIRS})
target_link_libraries(lifespan PRIVATE ${LIFESPAN_MODULES})
target_link_options(lifespan PRIVATE
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_lifespan_web_start,_lifespan_web_command,_lifespan_audio_pull
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -lidbfs.js ${web_packed})

add_executable(lifespan_node
  ${CMAKE_SOURCE_DIR}/src/app/web/node_main.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web/no_window.cpp)
target_link_libraries(lifespan_node PRIVATE ${LIFESPAN_MODULES})
target_link_options(lifespan_node PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0  # Node's fetch cannot read a file path
  ${web_assets})
