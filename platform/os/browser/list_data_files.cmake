# Writes DIR/data_files.txt: the files beside the program that the page fetches at start, one name a line
# (the shader pair, the model, textures); the page's own files and the program's are not among them.
#   cmake -DDIR=folder -DPROGRAM=name -P list_data_files.cmake
file(GLOB entries RELATIVE ${DIR} ${DIR}/*)
set(names "")
foreach(entry ${entries})
  if(IS_DIRECTORY ${DIR}/${entry} OR entry MATCHES "^(${PROGRAM}\\.(js|wasm)$|index\\.html$|favicon\\.png$|data_files\\.txt$|Log\\.txt$)")
    continue()
  endif()
  string(APPEND names "${entry}\n")
endforeach()
file(WRITE ${DIR}/data_files.txt.new "${names}")
file(COPY_FILE ${DIR}/data_files.txt.new ${DIR}/data_files.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DIR}/data_files.txt.new)
