# CTest include file: every discovered links test requires the namespace clean-up.
if(links_tests_TESTS)
    set_tests_properties(${links_tests_TESTS} PROPERTIES FIXTURES_REQUIRED ostrel_netns)
endif()
