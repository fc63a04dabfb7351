# Read by cpack itself. QUILLMARK_PACKAGE_COMPRESSION (none, gzip, xz, zstd) overrides the
# packages' compression: the package test builds them from a debug tree, where xz costs minutes.
if(DEFINED ENV{QUILLMARK_PACKAGE_COMPRESSION})
  set(CPACK_DEBIAN_COMPRESSION_TYPE "$ENV{QUILLMARK_PACKAGE_COMPRESSION}")
endif()
