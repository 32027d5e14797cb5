# The 3D preview's scenes, camera and display-free rasteriser.
if(TARGET vantorel_preview)
  vantorel_test(preview_scene_test preview_scene_test.cpp LIBS vantorel_preview)
endif()
if(TARGET vantorel-cli AND TARGET vantorel_preview)
  vantorel_test(cli_preview_test cli_preview_test.cpp LIBS vantorel_test_files Qt6::Gui)
  add_dependencies(cli_preview_test vantorel-cli)
endif()
