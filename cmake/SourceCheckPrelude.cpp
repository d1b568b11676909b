// The source checks' prelude is compiled with this source (see
// tw_source_check in cmake/Tarnwick.cmake); the source itself holds nothing.
