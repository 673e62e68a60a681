# Compiles a file of one include line: cmake -DCOMPILER=... -DINCLUDES=dir|dir...
#   -DHEADER=... -DEXPECT=builds|fails -DSOURCE=file.cpp -P compile_include.cmake
file(WRITE ${SOURCE} "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" directories "${INCLUDES}")
set(flags)
foreach(directory ${directories})
  list(APPEND flags -I${directory})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build here but does not:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} builds here, but its layer is not below this one")
elseif(NOT output MATCHES "No such file|file not found")
  message(FATAL_ERROR "${HEADER} fails to build here for another reason than being out of sight:\n${output}")
endif()
