# The 3D view's frame rate on the renderer at hand (run under Xvfb for Mesa's llvmpipe).
if(TARGET vantorel_window)
  add_executable(vantorel-preview-fps preview_fps.cpp)
  target_include_directories(vantorel-preview-fps PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vantorel-preview-fps PRIVATE vantorel_window)
endif()
