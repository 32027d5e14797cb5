# What an installation carries: the command line's manual page says what its --help says.
if(TARGET vantorel-cli AND TARGET vantorel_man_page)
  add_test(NAME man_page_matches_help
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/man_page_test.py
            $<TARGET_FILE:vantorel-cli> ${PROJECT_BINARY_DIR}/packaging/vantorel-cli.1)
endif()
