# expect_refusal.cmake: one test of palomerine_refusal_tests (cmake -P).
# Compiles SOURCE (headers from ROOT) with COMPILER. Without CASE the file
# must compile without a warning; with CASE (and REFUSE) defined the compiler
# must fail, and its report must hold WORDS, the refusal meant.
set(flags -std=c++20 -fsyntax-only -fdiagnostics-color=never -Wall -Wextra -Werror "-I${ROOT}")
if(CASE)
  list(APPEND flags -DREFUSE "-D${CASE}")
endif()
execute_process(COMMAND "${COMPILER}" ${flags} "${SOURCE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT CASE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the allowed tables do not compile cleanly:\n${report}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${CASE} compiled; it must be refused with: ${WORDS}")
else()
  string(FIND "${report}" "${WORDS}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CASE} was refused, but not with: ${WORDS}\n${report}")
  endif()
endif()
