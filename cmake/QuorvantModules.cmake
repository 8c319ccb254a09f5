# Small helpers so that each folder declares one library, program or test in a few lines.

# qv_library(name [SOURCES ...] [DEPS ...]) - a static library of the .cpp files of the
# current folder (or SOURCES when given). Include paths are rooted at app/, the source root
# and the build's generated folder, so headers are included as "utils/support/stream.h" and
# "platform/...". The platform's libraries do not see app/: the platform sits below the app.
function(qv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/platform(/|$)")
    target_include_directories(${name} BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/app)
  endif()
  target_link_libraries(${name} PUBLIC Qt5::Core ${A_DEPS})
endfunction()

# qv_test(name SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s]) - one QtTest binary, run by CTest
# headless and with its own XDG folders so no test touches the user's data.
function(qv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_SOURCES)
    set(A_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE qv_testsupport Qt5::Test ${A_DEPS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # Sanitized code runs a few times slower; the limits are there to catch hangs, not to time.
  if(QV_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  # QtTest's own watchdog ends a test function after 5 minutes whatever CTest allows; a walk over
  # every screen takes longer than that under the sanitizers, so it follows CTest's limit.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    LABELS "${A_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QT_QUICK_CONTROLS_STYLE=Default;QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BINARY_DIR=${CMAKE_BINARY_DIR};QTEST_FUNCTION_TIMEOUT=${A_TIMEOUT}000")
endfunction()
