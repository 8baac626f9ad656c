# tarvelin_gzip(SOURCE OUTPUT VAR): the rule that writes OUTPUT, SOURCE
# gzipped as Debian keeps its documentation, and VAR set to the file to
# install: OUTPUT, or SOURCE itself where gzip is missing.
find_program(GZIP_PROGRAM gzip)
function(tarvelin_gzip source output var)
  if(GZIP_PROGRAM)
    # -n leaves out the name and time, so the same text always packs the same.
    add_custom_command(OUTPUT ${output}
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${output}
      DEPENDS ${source}
      VERBATIM)
    set(${var} ${output} PARENT_SCOPE)
  else()
    set(${var} ${source} PARENT_SCOPE)
  endif()
endfunction()
