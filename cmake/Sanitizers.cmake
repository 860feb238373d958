if(SANDBASH_SANITIZE)
  add_compile_options(-fsanitize=${SANDBASH_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SANDBASH_SANITIZE})
  # clang 14 cannot compile coroutines with the function-type check that -fsanitize=undefined turns on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND SANDBASH_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
