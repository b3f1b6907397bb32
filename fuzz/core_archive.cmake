quillary_fuzzer(archive_reader ${CMAKE_CURRENT_SOURCE_DIR}/ArchiveFuzz.cpp DEPS quillary_core)
