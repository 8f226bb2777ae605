# The version is written once, in project(VERSION). Whatever else shows it is
# made from a template into the build tree: the header the program's texts
# take it from (zorvek_version, #include "zorvek/Version.h"), the AppStream
# metadata and the manual page.
set(ZORVEK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${ZORVEK_GENERATED_DIR}/zorvek/Version.h @ONLY)
add_library(zorvek_version INTERFACE)
include(${CMAKE_CURRENT_LIST_DIR}/FolderHeaders.cmake)
zorvek_folder_headers(zorvek_version INTERFACE ${ZORVEK_GENERATED_DIR}/zorvek)

# Named as installed, so that the validator checks the very file.
set(ZORVEK_METAINFO ${ZORVEK_GENERATED_DIR}/io.github.zorvek.zorvek.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/assets/zorvek.metainfo.xml.in ${ZORVEK_METAINFO} @ONLY)
set(ZORVEK_MANUAL ${ZORVEK_GENERATED_DIR}/zorvek.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/zorvek.1.in ${ZORVEK_MANUAL} @ONLY)
