# Values fixed at build time. The hosts and the passphrase are settings of the build, not
# constants of the code: a device build passes its own with -D.
set(QV_APP_VERSION "1.4.1" CACHE STRING "Application version text sent to the service")
set(QV_APP_ID "ru.quorvant.qv" CACHE STRING "Application identifier")
set(QV_HOST_RU "api.quorvant.ru" CACHE STRING "API host of region ru")
set(QV_HOST_KZ "api.quorvant.kz" CACHE STRING "API host of region kz")
set(QV_HOST_DEV "api-dev.quorvant.ru" CACHE STRING "API host of region dev")
set(QV_RELAY_HOST "push.quorvant.ru" CACHE STRING "Push relay host")
set(QV_STORAGE_PASSPHRASE "qv7Rk2mZ9tLp4Xw8Bn3Hd6Jf1" CACHE STRING
    "25-character passphrase the storage key is derived from; every build sharing storage files needs the same")
string(LENGTH "${QV_STORAGE_PASSPHRASE}" _qv_pp_len)
if(NOT _qv_pp_len EQUAL 25)
  message(FATAL_ERROR "QV_STORAGE_PASSPHRASE must be 25 characters")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
