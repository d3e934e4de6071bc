# The code/data map library of the discovery benchmark, shared by the bench
# tools and the tests that check them (included from both; defined once).
if(NOT TARGET bench_maps)
  add_library(bench_maps STATIC
              ${CMAKE_CURRENT_LIST_DIR}/code_map.cpp ${CMAKE_CURRENT_LIST_DIR}/peer_source.cpp
              ${CMAKE_CURRENT_LIST_DIR}/corpus_images.cpp ${CMAKE_CURRENT_LIST_DIR}/program_gen.cpp)
  target_include_directories(bench_maps PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(bench_maps PUBLIC z8dec)
endif()
