# Run by CPack after the install into its staging folder: man pages and the
# changelog gzip-compressed at the highest level, without a name or time stamp in
# the header, so the same build gives the same package.
file(GLOB_RECURSE platix_compress "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER platix_compress INCLUDE REGEX "/share/(man/man[0-9]/[^/]+\\.[0-9]|doc/platix/changelog)$")
foreach(file ${platix_compress})
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
