# Values fixed at build time. The hosts and the passphrase are settings of the build, not
# constants of the code: a device build passes its own with -D.
set(QV_APP_VERSION "1.4.1" CACHE STRING "Application version text sent to the service")
set(QV_APP_ID "ru.quorvant.qv" CACHE STRING "Application identifier")
set(QV_HOST_RU "api.quorvant.ru" CACHE STRING "API host of region ru")
set(QV_HOST_KZ "api.quorvant.kz" CACHE STRING "API host of region kz")
set(QV_HOST_DEV "api-dev.quorvant.ru" CACHE STRING "API host of region dev")
set(QV_RELAY_HOST "push.quorvant.ru" CACHE STRING "Push relay host")
set(qv_dev_storage_passphrase "qv7Rk2mZ9tLp4Xw8Bn3Hd6Jf1")
set(QV_STORAGE_PASSPHRASE "${qv_dev_storage_passphrase}" CACHE STRING
    "25-character passphrase the storage key is derived from; every build sharing storage files needs the same")
string(LENGTH "${QV_STORAGE_PASSPHRASE}" _qv_pp_len)
if(NOT _qv_pp_len EQUAL 25)
  message(FATAL_ERROR "QV_STORAGE_PASSPHRASE must be 25 characters")
endif()

# The tests, benchmarks, fuzzers and developer tools; a package build leaves them out and keeps
# only the programs it ships.
option(QV_BUILD_TESTS "Build the tests, benchmarks, fuzzers and developer tools" ON)
# The environment overrides of the hosts and the extra trusted certificates (QUORVANT_HOST_*,
# QUORVANT_RELAY_HOST, QUORVANT_EXTRA_CA) let whoever sets the app's environment redirect it and
# its trust, so they exist only in builds that ask for them: the development build and the tests,
# which run against the local stand-in service. Never in a package.
option(QV_TEST_OVERRIDES "Let the environment redirect the hosts and add trusted certificates (development and tests only)"
       ${QV_BUILD_TESTS})
if(QV_BUILD_TESTS AND NOT QV_TEST_OVERRIDES)
  message(FATAL_ERROR "The tests run against the local stand-in service and need -DQV_TEST_OVERRIDES=ON; "
                      "a build for release sets -DQV_BUILD_TESTS=OFF")
endif()
# The development passphrase is public (it is in this file); a build for release needs its own.
if(NOT QV_TEST_OVERRIDES AND QV_STORAGE_PASSPHRASE STREQUAL qv_dev_storage_passphrase)
  message(FATAL_ERROR "A build for release needs its own storage passphrase: -DQV_STORAGE_PASSPHRASE=<25 characters>")
endif()
if(QV_TEST_OVERRIDES)
  set(QV_TEST_OVERRIDES_VALUE true)
else()
  set(QV_TEST_OVERRIDES_VALUE false)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
