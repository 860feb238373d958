# Every library comes from Debian's packages (see packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(glm REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(TBB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(OpenAL REQUIRED)

# Bullet only works in module mode on Debian (its CMake config is broken).
find_package(Bullet REQUIRED)
add_library(sandbash_bullet INTERFACE)
target_include_directories(sandbash_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(sandbash_bullet INTERFACE ${BULLET_LIBRARIES})
add_library(sandbash::bullet ALIAS sandbash_bullet)

pkg_check_modules(stb REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(epoxy REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(imgui REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(sndfile REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(plist REQUIRED IMPORTED_TARGET libplist++-2.0 libplist-2.0)
pkg_check_modules(libzip REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ffmpeg REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# The video player opens the FFmpeg libraries when the first video plays (their ~130 dependencies would
# otherwise be mapped and relocated at every start): only their headers at build time.
add_library(sandbash_ffmpeg_headers INTERFACE)
target_include_directories(sandbash_ffmpeg_headers INTERFACE ${ffmpeg_INCLUDE_DIRS})
target_link_libraries(sandbash_ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(sandbash::ffmpeg_headers ALIAS sandbash_ffmpeg_headers)
# The same for SDL (opened when the first window opens) and libcurl (when the first transfer starts): a
# headless run that downloads nothing maps neither them nor the ~60 libraries they bring.
foreach(lib IN ITEMS SDL2::SDL2 CURL::libcurl)
  string(REGEX REPLACE "::.*" "" short "${lib}")
  string(TOLOWER "${short}" short)
  add_library(sandbash_${short}_headers INTERFACE)
  target_include_directories(sandbash_${short}_headers INTERFACE
                             $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(sandbash_${short}_headers INTERFACE
                             $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(sandbash_${short}_headers INTERFACE ${CMAKE_DL_LIBS})
  add_library(sandbash::${short}_headers ALIAS sandbash_${short}_headers)
endforeach()

# OpenAL and libsndfile are opened when the first sound device opens or the first clip that is not plain
# PCM WAV is read: a headless start maps neither them nor the codec and sound-server libraries behind them.
add_library(sandbash_audio_headers INTERFACE)
foreach(lib IN ITEMS OpenAL::OpenAL PkgConfig::sndfile)
  target_include_directories(sandbash_audio_headers INTERFACE
                             $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_link_libraries(sandbash_audio_headers INTERFACE ${CMAKE_DL_LIBS})
# libepoxy the same, when the first GL context is made (engine/core/GLLibrary.h).
add_library(sandbash_epoxy_headers INTERFACE)
target_include_directories(sandbash_epoxy_headers INTERFACE
                           $<TARGET_PROPERTY:PkgConfig::epoxy,INTERFACE_INCLUDE_DIRECTORIES>)
add_library(sandbash::epoxy_headers ALIAS sandbash_epoxy_headers)
# libcrypto the same, when the first subscription report is encrypted (random bytes come from getrandom).
add_library(sandbash_openssl_headers INTERFACE)
target_include_directories(sandbash_openssl_headers INTERFACE
                           $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(sandbash_openssl_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(sandbash::openssl_headers ALIAS sandbash_openssl_headers)
# libzip the same, when the first asset bundle is read.
add_library(sandbash_libzip_headers INTERFACE)
target_include_directories(sandbash_libzip_headers INTERFACE
                           $<TARGET_PROPERTY:PkgConfig::libzip,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(sandbash_libzip_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(sandbash::libzip_headers ALIAS sandbash_libzip_headers)
add_library(sandbash::audio_headers ALIAS sandbash_audio_headers)

if(SANDBASH_TESTS OR SANDBASH_BENCH)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(SANDBASH_BENCH)
  find_package(benchmark REQUIRED)
endif()
