# Third-party libraries from Debian's packages. Each engine library links privately only the ones
# it wraps (src/engine/CMakeLists.txt); ud_thirdparty gathers them all for the tests, which may
# use everything.
find_package(PkgConfig REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Where a line of text may break, per language (dictionaries for Thai, phrases for Japanese).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# Debian's BulletConfig.cmake is broken: pkg-config instead. The library is Debian's single-precision
# build, compiled without our -ffp-contract=off: only the inline code of its headers gets our flags.
# On amd64 that changes nothing (the baseline has no fused multiply-add to contract into); on a
# target with one, physics may differ in the last bits from a Bullet built with our flags.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(TINYGLTF REQUIRED IMPORTED_TARGET tinygltf)
# Reduced meshes for far characters, made when a model is read.
find_package(meshoptimizer REQUIRED)
# Real mouse events through the X server, for the end-to-end tests only (./test installs it).
pkg_check_modules(XTST IMPORTED_TARGET xtst x11)
# The online game-services client: HTTP and signed requests.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The server alone needs PostgreSQL's client library: without it the server is not built (./test
# installs it).
pkg_check_modules(PQXX IMPORTED_TARGET libpqxx)
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)

# Recast/Detour ship no CMake file: their three libraries and headers as one target.
add_library(ud_recast INTERFACE)
target_include_directories(ud_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(ud_recast INTERFACE ${DETOUR_CROWD_LIB} ${DETOUR_LIB} ${RECAST_LIB})

add_library(ud_thirdparty INTERFACE)
target_link_libraries(ud_thirdparty INTERFACE
  SDL2::SDL2 SDL2_ttf::SDL2_ttf OpenSSL::Crypto SQLite::SQLite3 nlohmann_json::nlohmann_json
  PkgConfig::EPOXY PkgConfig::STB PkgConfig::FONTCONFIG PkgConfig::ICU PkgConfig::BULLET PkgConfig::TINYGLTF
  meshoptimizer::meshoptimizer
  ud_recast Threads::Threads PkgConfig::HTTPLIB PkgConfig::SODIUM)
