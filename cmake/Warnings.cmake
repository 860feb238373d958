add_library(sandbash_warnings INTERFACE)
target_compile_options(sandbash_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
