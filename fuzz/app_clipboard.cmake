quillary_fuzzer(album_items ${CMAKE_CURRENT_SOURCE_DIR}/AlbumItemsFuzz.cpp DEPS quillary_app)
