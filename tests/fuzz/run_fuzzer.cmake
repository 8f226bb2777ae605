# Runs the number text fuzzer for a fixed number of inputs. The seeds in the
# source tree are read only; new inputs go to a corpus in the build tree that
# is emptied first, so that every run starts alike and the seeds never grow.
# Inputs that break a check are kept in ARTIFACTS.
#
# cmake -DFUZZER=... -DSEEDS=... -DDICTIONARY=... -DWORK=... -DARTIFACTS=... -DRUNS=... -P run_fuzzer.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${ARTIFACTS}")

execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -max_len=64 -dict=${DICTIONARY} -print_final_stats=1
          -artifact_prefix=${ARTIFACTS}/ "${WORK}" "${SEEDS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The number text fuzzer failed (${result}); the input is kept in ${ARTIFACTS}. "
                      "Run ${FUZZER} on that file to see the report again.")
endif()
