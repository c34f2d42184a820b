if(ORVESSA_SANITIZE)
  add_compile_options(-fsanitize=${ORVESSA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORVESSA_SANITIZE})
endif()
