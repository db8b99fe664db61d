# tulmar_compile_resources(<out_var> <gresource.xml> <sourcedir>... [GENERATED <file>...]):
# compiles a GResource bundle into a C source in the current build folder and sets <out_var> to
# its path, for a target's sources. The files the bundle names (asked of glib-compile-resources
# when configuring) and the bundle itself are its dependencies, so editing a definition or a
# picture rebuilds it.
#
# GENERATED names files made by the build (full paths): they do not exist yet when configuring,
# so glib-compile-resources lists them by their bare names; their folders are searched too, and
# the target that compiles the bundle must depend on whatever makes them. A name the bundle lists
# that is neither found nor generated stops the configuration.
#
# A file marked preprocess="to-pixdata" is decoded here, at build time, by gdk-pixbuf-pixdata
# (GdkPixbuf's own loaders) and stored as GdkPixdata, which the program wraps without decoding.
# glib-compile-resources would look for that tool on PATH; it is found here and handed over in
# GDK_PIXBUF_PIXDATA instead, so a build without it fails when configured, never half-way.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
find_program(GDK_PIXBUF_PIXDATA gdk-pixbuf-pixdata REQUIRED)

function(tulmar_compile_resources out_var xml)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "GENERATED")
  get_filename_component(name ${xml} NAME_WE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_gresource.c)
  set(dirs ${arg_UNPARSED_ARGUMENTS})
  set(generated_names)
  foreach(file ${arg_GENERATED})
    get_filename_component(dir ${file} DIRECTORY)
    get_filename_component(file_name ${file} NAME)
    list(APPEND dirs ${dir})
    list(APPEND generated_names ${file_name})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(dir_options)
  foreach(dir ${dirs})
    list(APPEND dir_options --sourcedir=${dir})
  endforeach()
  execute_process(
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies ${dir_options} ${xml}
    OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listed "${listed}")
  set(deps ${arg_GENERATED})
  foreach(file ${listed})
    if(IS_ABSOLUTE ${file})  # found in one of the folders, which are given as full paths
      list(APPEND deps ${file})
    elseif(NOT file IN_LIST generated_names)
      message(FATAL_ERROR "${xml} names ${file}, which is in none of: ${dirs}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xml})
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E env GDK_PIXBUF_PIXDATA=${GDK_PIXBUF_PIXDATA}
            ${GLIB_COMPILE_RESOURCES} --generate-source --target=${source} ${dir_options} ${xml}
    DEPENDS ${xml} ${deps}
    COMMENT "Compiling the resources of ${name}")
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()
