# The web build's libraries. Emscripten cannot use the machine's own: Bullet and SQLite
# are compiled here from Debian's source packages (scripts/web.sh fetches them), and
# the header-only libraries are taken from the machine's include folder one by one, so
# no host system header reaches the compiler.
set(LIFESPAN_WEB_BULLET_DIR "" CACHE PATH "Bullet's source tree (Debian's source package)")
set(LIFESPAN_WEB_SQLITE_DIR "" CACHE PATH "A folder holding the SQLite amalgamation, sqlite3.c and sqlite3.h")
set(LIFESPAN_WEB_HEADERS_FROM /usr/include CACHE PATH "Where nlohmann/, glm/, CLI/ and stb/ are found")
if(NOT EXISTS "${LIFESPAN_WEB_BULLET_DIR}/src/btBulletDynamicsAll.cpp")
  message(FATAL_ERROR "LIFESPAN_WEB_BULLET_DIR must name Bullet's source tree (scripts/web.sh sets it)")
endif()
if(NOT EXISTS "${LIFESPAN_WEB_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "LIFESPAN_WEB_SQLITE_DIR must hold sqlite3.c (scripts/web.sh builds it)")
endif()

set(web_headers ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${web_headers})
foreach(dir nlohmann glm CLI stb)
  if(NOT EXISTS ${web_headers}/${dir})
    file(CREATE_LINK ${LIFESPAN_WEB_HEADERS_FROM}/${dir} ${web_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(glm::glm INTERFACE IMPORTED)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
foreach(t nlohmann_json::nlohmann_json glm::glm CLI11::CLI11)
  set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_headers})
endforeach()
set(STB_INCLUDE_DIRS ${web_headers}/stb)

# Outside code: built without our warnings, its own kept quiet.
add_library(web_bullet STATIC
  ${LIFESPAN_WEB_BULLET_DIR}/src/btLinearMathAll.cpp
  ${LIFESPAN_WEB_BULLET_DIR}/src/btBulletCollisionAll.cpp
  ${LIFESPAN_WEB_BULLET_DIR}/src/btBulletDynamicsAll.cpp)
target_include_directories(web_bullet SYSTEM PUBLIC ${LIFESPAN_WEB_BULLET_DIR}/src)
target_compile_options(web_bullet PRIVATE -w -O2)
add_library(PkgConfig::BULLET ALIAS web_bullet)

add_library(web_sqlite STATIC ${LIFESPAN_WEB_SQLITE_DIR}/sqlite3.c)
target_include_directories(web_sqlite SYSTEM PUBLIC ${LIFESPAN_WEB_SQLITE_DIR})
# No threads and no extension loading in the browser; the store is its only user. One
# connection holds the file, so the write-ahead log keeps its index in memory instead
# of the shared-memory file the browser's file system cannot map.
target_compile_definitions(web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_DEFAULT_LOCKING_MODE=1 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED)
target_compile_options(web_sqlite PRIVATE -w -O2)
add_library(SQLite::SQLite3 ALIAS web_sqlite)

# Parsers of outside input catch what a library throws; the browser build keeps that.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Its standard library has coroutines only under std::experimental (see
# platform/core/coroutine_compat.h), which this compiler calls deprecated.
add_compile_options(-Wno-deprecated-experimental-coroutine)
