# The fuzz cases as a library, shared by the libFuzzer targets (fuzz/) and by the regression
# suite that replays saved inputs (tests/regressions/). Cases for entry points whose sources
# are not in the tree yet are left out.
if(TARGET faxpage_fuzz_cases)
  return()
endif()

set(FAXPAGE_FUZZ_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(faxpage_fuzz_case_sources
  ${FAXPAGE_FUZZ_HARNESS_DIR}/scratch.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/raw_chain.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/info_case.cpp
)
set(faxpage_fuzz_case_definitions)
set(FAXPAGE_FUZZ_CAN_LOAD OFF)
if(TARGET faxcodec AND EXISTS ${PROJECT_SOURCE_DIR}/src/filter/flt_load.cpp)
  set(FAXPAGE_FUZZ_CAN_LOAD ON)
  list(APPEND faxpage_fuzz_case_sources ${FAXPAGE_FUZZ_HARNESS_DIR}/load_case.cpp
    ${FAXPAGE_FUZZ_HARNESS_DIR}/loaded_page.cpp)
  list(APPEND faxpage_fuzz_case_definitions FAXPAGE_HAVE_LOAD=1)
endif()
set(FAXPAGE_FUZZ_CAN_SAVE OFF)
if(FAXPAGE_FUZZ_CAN_LOAD AND EXISTS ${PROJECT_SOURCE_DIR}/src/filter/flt_save.cpp)
  set(FAXPAGE_FUZZ_CAN_SAVE ON)
  list(APPEND faxpage_fuzz_case_sources ${FAXPAGE_FUZZ_HARNESS_DIR}/save_case.cpp)
  list(APPEND faxpage_fuzz_case_definitions FAXPAGE_HAVE_SAVE=1)
endif()
set(FAXPAGE_FUZZ_CAN_DELETE OFF)
if(EXISTS ${PROJECT_SOURCE_DIR}/src/filter/flt_delete_page.cpp)
  set(FAXPAGE_FUZZ_CAN_DELETE ON)
  list(APPEND faxpage_fuzz_case_sources ${FAXPAGE_FUZZ_HARNESS_DIR}/delete_case.cpp)
  list(APPEND faxpage_fuzz_case_definitions FAXPAGE_HAVE_DELETE=1)
endif()

add_library(faxpage_fuzz_cases STATIC ${faxpage_fuzz_case_sources})
target_include_directories(faxpage_fuzz_cases PUBLIC ${FAXPAGE_FUZZ_HARNESS_DIR})
# The request records as the test suites fill them in (header-only, nothing to link).
target_include_directories(faxpage_fuzz_cases PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(faxpage_fuzz_cases PUBLIC ${faxpage_fuzz_case_definitions})
target_link_libraries(faxpage_fuzz_cases PUBLIC faxmodule faxhostkernel)
if(TARGET faxcodec)
  target_link_libraries(faxpage_fuzz_cases PUBLIC faxcodec)
endif()
faxpage_warnings(faxpage_fuzz_cases)
