# Included by launcher/CMakeLists.txt. Install layout of the application (the device's, and the staged tree in the build folder):
#   bin/<app id>                               the launcher; run path (DT_RPATH) $ORIGIN/../share/<app id>/lib
#   share/<app id>/lib/libquorvant-embedder.so, libquorvant-app.so
#   share/<app id>/lib/libquorvant-camera.so     camera capture, loaded at the first camera call
#   share/<app id>/lib/libquorvant-codecs.so     migration payload and QR code, loaded at first use
#   share/<app id>/lib/libquorvant-relay.so      the push relay's WebSocket, loaded when push connects
#   share/<app id>/fonts/Roboto-*.ttf          the app's fonts, found beside the app library
#   share/applications/<app id>.desktop        with the [X-Application] group the device reads
#   share/icons/hicolor/<n>x<n>/apps/<app id>.png  86, 108, 128 and 172, rendered from the SVG
#   share/icons/hicolor/scalable/apps/<app id>.svg
# The device derives the data folder <cache>/<organisation>/<name> from the desktop file's
# OrganizationName and ApplicationName: the app id split at its last dot.
string(FIND "${QV_APP_ID}" "." _qv_last_dot REVERSE)
string(SUBSTRING "${QV_APP_ID}" 0 ${_qv_last_dot} QV_ORGANIZATION_NAME)
math(EXPR _qv_name_start "${_qv_last_dot} + 1")
string(SUBSTRING "${QV_APP_ID}" ${_qv_name_start} -1 QV_APPLICATION_NAME)
set(qv_roboto_dir /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
foreach(face Regular Italic Medium MediumItalic Bold BoldItalic Black)
  install(FILES ${qv_roboto_dir}/Roboto-${face}.ttf DESTINATION share/${QV_APP_ID}/fonts COMPONENT quorvant)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/quorvant.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop DESTINATION share/applications COMPONENT quorvant)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/quorvant.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ${QV_APP_ID}.svg
        COMPONENT quorvant)

# The device's launcher grid takes PNG icons of these sizes only. A build for release must have
# them; a development build renders them when the rasteriser is there.
find_program(QV_RSVG_CONVERT rsvg-convert)
if(NOT QV_RSVG_CONVERT AND NOT QV_TEST_OVERRIDES)
  message(FATAL_ERROR "A build for release renders the PNG icons with rsvg-convert (apt-get install librsvg2-bin)")
endif()
set(qv_icon_files "")
if(QV_RSVG_CONVERT)
  foreach(size 86 108 128 172)
    set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/${QV_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}
      COMMAND ${QV_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/packaging/icons/quorvant.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/icons/quorvant.svg
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND qv_icon_files ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT quorvant)
  endforeach()
endif()
add_custom_target(quorvant-icons ALL DEPENDS ${qv_icon_files})

# The staged tree: build/<dir>/stage, laid out as installed, rebuilt with every build. The
# launcher there runs without any library path from the environment.
set(qv_stage ${CMAKE_BINARY_DIR}/stage)
add_custom_target(quorvant-stage ALL
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${qv_stage} --component quorvant
  COMMENT "Staging the installed tree in ${qv_stage}"
  VERBATIM)
add_dependencies(quorvant-stage quorvant-launcher quorvant-app quorvant-camera quorvant-codecs quorvant-relay
                 qv_embedder quorvant-icons)
