# A model's benchmark, run by hand: a million triangles, the finishing program and its
# simulation, each stage's time and peak memory.
if(TARGET vantorel_io)
  add_executable(vantorel-model-bench model_bench.cpp)
  target_link_libraries(vantorel-model-bench PRIVATE vantorel_io vantorel_sim vantorel_writers)
endif()
