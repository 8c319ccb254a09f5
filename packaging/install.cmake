# Included by launcher/CMakeLists.txt. Install layout of the application (the device's, and the staged tree in the build folder):
#   bin/quorvant-launcher                      run path $ORIGIN/../share/<app id>/lib
#   share/<app id>/lib/libquorvant-embedder.so, libquorvant-app.so
#   share/<app id>/lib/libquorvant-camera.so     camera capture, loaded at the first camera call
#   share/<app id>/fonts/Roboto-*.ttf          the app's fonts, found beside the app library
#   share/applications/<app id>.desktop, share/icons/hicolor/scalable/apps/<app id>.svg
set(qv_roboto_dir /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
foreach(face Regular Italic Medium MediumItalic Bold BoldItalic Black)
  install(FILES ${qv_roboto_dir}/Roboto-${face}.ttf DESTINATION share/${QV_APP_ID}/fonts COMPONENT quorvant)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/quorvant.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop DESTINATION share/applications COMPONENT quorvant)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/quorvant.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ${QV_APP_ID}.svg
        COMPONENT quorvant)

# The staged tree: build/<dir>/stage, laid out as installed, rebuilt with every build. The
# launcher there runs without any library path from the environment.
set(qv_stage ${CMAKE_BINARY_DIR}/stage)
add_custom_target(quorvant-stage ALL
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${qv_stage} --component quorvant
  COMMENT "Staging the installed tree in ${qv_stage}"
  VERBATIM)
add_dependencies(quorvant-stage quorvant-launcher quorvant-app quorvant-camera qv_embedder)
