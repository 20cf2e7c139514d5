# The fuzz cases as a library, shared by the libFuzzer targets (fuzz/) and by the regression
# suite and the fault matrix that replay them (tests/regressions/, tests/fault_matrix/).
if(TARGET faxpage_fuzz_cases)
  return()
endif()

set(FAXPAGE_FUZZ_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(faxpage_fuzz_cases STATIC
  ${FAXPAGE_FUZZ_HARNESS_DIR}/scratch.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/raw_chain.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/info_case.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/load_case.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/loaded_page.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/save_case.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/delete_case.cpp
  ${FAXPAGE_FUZZ_HARNESS_DIR}/recover_case.cpp
)
target_include_directories(faxpage_fuzz_cases PUBLIC ${FAXPAGE_FUZZ_HARNESS_DIR})
# The request records as the test suites fill them in (header-only, nothing to link).
target_include_directories(faxpage_fuzz_cases PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(faxpage_fuzz_cases PUBLIC faxmodule_testing faxpage_library_testing)
faxpage_warnings(faxpage_fuzz_cases)
