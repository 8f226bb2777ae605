# Cross-builds the model digest for 64-bit ARM in BUILD, runs it under qemu
# and compares its output line by line with the native program's.
#
# cmake -DSOURCE=... -DBUILD=... -DTOOLCHAIN=... -DWERROR=... -DNATIVE=... -DQEMU=... -P run_cross.cmake

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEK_WERROR=${WERROR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring the aarch64 build in ${BUILD} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j 2 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building the aarch64 digest failed")
endif()

execute_process(COMMAND ${NATIVE} OUTPUT_FILE ${BUILD}/native.txt RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The native digest failed (${result})")
endif()
execute_process(COMMAND ${QEMU} -L /usr/aarch64-linux-gnu ${BUILD}/model_digest OUTPUT_FILE ${BUILD}/aarch64.txt
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The aarch64 digest failed under qemu (${result})")
endif()

file(STRINGS ${BUILD}/native.txt native)
file(STRINGS ${BUILD}/aarch64.txt aarch64)
list(LENGTH native nativeLines)
list(LENGTH aarch64 aarch64Lines)
set(differences 0)
math(EXPR last "${nativeLines} - 1")
foreach(i RANGE ${last})
  list(GET native ${i} nativeLine)
  if(i LESS aarch64Lines)
    list(GET aarch64 ${i} aarch64Line)
  else()
    set(aarch64Line "(missing)")
  endif()
  if(NOT nativeLine STREQUAL aarch64Line)
    math(EXPR differences "${differences} + 1")
    if(differences LESS_EQUAL 10)
      message("x86-64:  ${nativeLine}\naarch64: ${aarch64Line}")
    endif()
  endif()
endforeach()
if(differences GREATER 0 OR NOT nativeLines EQUAL aarch64Lines)
  message(FATAL_ERROR "${differences} of ${nativeLines} lines differ (aarch64 printed ${aarch64Lines}); "
                      "both outputs are in ${BUILD}")
endif()
message(STATUS "${nativeLines} lines alike on x86-64 (x87) and aarch64 (software)")
