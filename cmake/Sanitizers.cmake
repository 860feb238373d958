if(SANDBASH_SANITIZE)
  add_compile_options(-fsanitize=${SANDBASH_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SANDBASH_SANITIZE})
endif()
