# vantorel_model_corpus(TARGET FOLDER [--fuzz]): a target that writes the hostile and valid
# model corpus (STL, OBJ, PLY, OFF, 3MF) into FOLDER at build time from its script, as the
# bitmap corpus is written; --fuzz: as the model fuzzer's seeds, each led by its format's byte.
function(vantorel_model_corpus target folder)
  find_program(VANTOREL_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VANTOREL_PYTHON3 NAMES python3 REQUIRED)
  add_custom_command(
    OUTPUT "${folder}/manifest.txt"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${folder}"
    COMMAND ${VANTOREL_PYTHON3} "${PROJECT_SOURCE_DIR}/scripts/make-model-corpus.py" "${folder}"
            ${ARGN}
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make-model-corpus.py"
    COMMENT "Writing the model corpus"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${folder}/manifest.txt")
endfunction()
