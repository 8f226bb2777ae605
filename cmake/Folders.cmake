# The folders of the build, one library each, in the order of their layers:
# each uses only those before it. Written here once; the build, the layer
# check and the lint tests all read it.
include_guard(GLOBAL)

set(ZORVEK_FOLDERS
  model jobs study texts files documents scope plots assets exports
  widgets oscilloscope analysisview studywindow protocol mainwindow cli app)
# Folders of sources that are no library of the program's own.
set(ZORVEK_OTHER_SOURCE_FOLDERS bench tests)

# Says that target opens no windows: the layer check fails when it links the
# Widgets library, directly or through another of ours.
function(zorvek_windowless target)
  set_property(GLOBAL APPEND PROPERTY ZORVEK_WINDOWLESS_TARGETS ${target})
endfunction()
