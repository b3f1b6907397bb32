quillary_fuzzer(disc_program ${CMAKE_CURRENT_SOURCE_DIR}/DiscProgramFuzz.cpp DEPS quillary_dvd PkgConfig::DVDNAV)
quillary_fuzzer(disc_drawing ${CMAKE_CURRENT_SOURCE_DIR}/DiscDrawingFuzz.cpp DEPS quillary_dvd)
