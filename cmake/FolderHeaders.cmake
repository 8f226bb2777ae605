# A library's headers are reachable only by the targets that link it: its
# include directory is a root of its own in the build tree, holding one link
# named after its folder, so that "scope/Renderers.h" is found by zorvek_scope
# and whatever links it, and by nothing else.
#
#   zorvek_folder_headers(<target> <PUBLIC|PRIVATE|INTERFACE> [<folder>])
#
# <folder> is the calling CMakeLists.txt's own unless given, relative to it.
include_guard(GLOBAL)

function(zorvek_folder_headers target scope)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    get_filename_component(folder "${ARGV2}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(name ${folder} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(link ${root}/${name})
  # Left alone when it is right: check_layers reconfigures the tree while
  # other tests may read headers through it.
  set(target_of_link "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target_of_link)
  endif()
  if(NOT target_of_link STREQUAL folder)
    file(REMOVE ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
