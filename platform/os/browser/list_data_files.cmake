# Writes DIR/data_files.txt: the files beside the program that the page fetches at start, one name a line
# (the shader pair, the model, textures); the page's own files are not among them.
file(GLOB entries RELATIVE ${DIR} ${DIR}/*)
set(names "")
foreach(entry ${entries})
  if(IS_DIRECTORY ${DIR}/${entry} OR entry MATCHES "^(point_lights\\.|index\\.html$|favicon\\.png$|data_files\\.txt$|Log\\.txt$)")
    continue()
  endif()
  string(APPEND names "${entry}\n")
endforeach()
file(WRITE ${DIR}/data_files.txt.new "${names}")
file(COPY_FILE ${DIR}/data_files.txt.new ${DIR}/data_files.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DIR}/data_files.txt.new)
