# The window and its settings, driven through Qt Test on the offscreen platform.
if(TARGET vantorel_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)

  function(vantorel_window_test name)
    add_executable(${name} ${name}.cpp window_support.h)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE vantorel_window Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    # A dialog left open by a fault would wait for ever; the timeout ends such a run.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endfunction()

  vantorel_window_test(window_test)
  vantorel_window_test(settings_test)
  # The finishing dialog; its programs are compared with the command line's.
  if(TARGET vantorel-cli)
    vantorel_window_test(finishing_test)
    add_dependencies(finishing_test vantorel-cli)
    target_compile_definitions(finishing_test PRIVATE VANTOREL_CLI="$<TARGET_FILE:vantorel-cli>")
  endif()

  vantorel_window_test(background_run_test)
  # A model chosen in the window; its program is compared with the command line's.
  if(TARGET vantorel-cli)
    vantorel_window_test(model_window_test)
    add_dependencies(model_window_test vantorel-cli)
    target_compile_definitions(model_window_test PRIVATE VANTOREL_CLI="$<TARGET_FILE:vantorel-cli>")
  endif()

  # The 3D view needs OpenGL: a real X server (Xvfb) and Mesa's software renderer.
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_executable(preview_window_test preview_window_test.cpp window_support.h)
    set_target_properties(preview_window_test PROPERTIES AUTOMOC ON)
    target_include_directories(preview_window_test PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(preview_window_test PRIVATE vantorel_window Qt6::Test)
    add_test(NAME preview_window_test
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:preview_window_test>)
    # In the sanitizer build the leak checker is off for this one test: the OpenGL driver and
    # the desktop bus keep memory to the end, some of it in modules unloaded before the report,
    # whose frames have no name a suppression could match. Memory errors still stop it.
    set_tests_properties(preview_window_test PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1:halt_on_error=1"
      TIMEOUT 300)
  endif()
endif()
