# The fuzz targets, one for each fuzz/<target>.cpp: that file defines LLVMFuzzerTestOneInput,
# fuzz/seeds/<target>.cpp its seed maker (makeSeeds) and fuzz/<target>.dict its dictionary. A target
# is built either for libFuzzer (fuzz/CMakeLists.txt, ZELOX_FUZZ=ON) or with the suite's compiler
# and a main that feeds it its seeds, as its regression test (tests/CMakeLists.txt).
set(ZELOX_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB ZELOX_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${ZELOX_FUZZ_DIR}/*.cpp)
set(ZELOX_FUZZ_TARGETS)
foreach(source ${ZELOX_FUZZ_TARGET_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  list(APPEND ZELOX_FUZZ_TARGETS ${target})
endforeach()
# What every target shares; FuzzerEntry.cpp and RegressionMain.cpp are the two ways of running one.
file(GLOB ZELOX_FUZZ_SUPPORT_SOURCES CONFIGURE_DEPENDS ${ZELOX_FUZZ_DIR}/support/*.cpp
  ${ZELOX_FUZZ_DIR}/support/*.h)
list(FILTER ZELOX_FUZZ_SUPPORT_SOURCES EXCLUDE REGEX "/(FuzzerEntry|RegressionMain)\\.cpp$")

set(ZELOX_FUZZ_TEST_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/MatroskaShapes.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/MemoryIo.cpp)

# zelox_fuzz_executable(EXECUTABLE TARGET ENTRY LIBRARY): TARGET's input reader, seed maker and the
# shared support, run through ENTRY (FuzzerEntry or RegressionMain), linked with LIBRARY, which
# holds the app's code the target reads with.
function(zelox_fuzz_executable executable target entry library)
  add_executable(${executable} ${ZELOX_FUZZ_DIR}/${target}.cpp ${ZELOX_FUZZ_DIR}/seeds/${target}.cpp
    ${ZELOX_FUZZ_SUPPORT_SOURCES} ${ZELOX_FUZZ_DIR}/support/${entry}.cpp ${ZELOX_FUZZ_TEST_SOURCES})
  # The tests' own makers of bytes (Matroska shapes, an I/O over memory) serve the targets too.
  target_include_directories(${executable} PRIVATE ${ZELOX_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${executable} PRIVATE ${library})
endfunction()
