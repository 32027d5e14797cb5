# The 3D preview's scenes, camera and display-free rasteriser.
if(TARGET vantorel_preview)
  vantorel_test(preview_scene_test preview_scene_test.cpp LIBS vantorel_preview)
endif()
