# gvfconv -v over every data file of the bundle (layouts, machines, sprites,
# fonts, game data): a damaged shipped file fails here, never in a player's run.
# Run with -DGVFCONV=<gvfconv> -DDATA=<the bundle's data folder>.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${DATA}/*.gvf" "${DATA}/*.spr" "${DATA}/*.fnt")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no data files under ${DATA}")
endif()
execute_process(COMMAND ${GVFCONV} -v ${files} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(REGEX REPLACE "[^\n]*: ok\n" "" failures "${out}${err}")
  message(FATAL_ERROR "gvfconv -v refused data files:\n${failures}")
endif()
