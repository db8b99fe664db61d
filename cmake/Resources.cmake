# tulmar_compile_resources(<out_var> <gresource.xml> <sourcedir>...): compiles a GResource bundle
# into a C source in the current build folder and sets <out_var> to its path, for a target's
# sources. The files the bundle names (asked of glib-compile-resources when configuring) and the
# bundle itself are its dependencies, so editing a definition or a picture rebuilds it.
#
# A file marked preprocess="to-pixdata" is decoded here, at build time, by gdk-pixbuf-pixdata
# (GdkPixbuf's own loaders) and stored as GdkPixdata, which the program wraps without decoding.
# glib-compile-resources would look for that tool on PATH; it is found here and handed over in
# GDK_PIXBUF_PIXDATA instead, so a build without it fails when configured, never half-way.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
find_program(GDK_PIXBUF_PIXDATA gdk-pixbuf-pixdata REQUIRED)

function(tulmar_compile_resources out_var xml)
  get_filename_component(name ${xml} NAME_WE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_gresource.c)
  set(dir_options)
  foreach(dir ${ARGN})
    list(APPEND dir_options --sourcedir=${dir})
  endforeach()
  execute_process(
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies ${dir_options} ${xml}
    OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" deps "${deps}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xml})
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E env GDK_PIXBUF_PIXDATA=${GDK_PIXBUF_PIXDATA}
            ${GLIB_COMPILE_RESOURCES} --generate-source --target=${source} ${dir_options} ${xml}
    DEPENDS ${xml} ${deps}
    COMMENT "Compiling the resources of ${name}")
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()
