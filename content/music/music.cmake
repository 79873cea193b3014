# The music: MIDI files and modules written by tarox-pack from the songs of
# this folder. A module's instruments are synthesised from the sound
# descriptions in instruments/, so every module depends on all of them.

file(GLOB MUSIC_INSTRUMENTS CONFIGURE_DEPENDS ${CONTENT_SRC}/music/instruments/*.synth)

# A song: `kind` is the tarox-pack sub-command, mid or xm.
function(content_song kind source target)
  get_filename_component(dir ${target} DIRECTORY)
  set(inputs ${source})
  if(kind STREQUAL "xm")
    list(APPEND inputs ${MUSIC_INSTRUMENTS})
  endif()
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND $<TARGET_FILE:tarox-pack> ${kind} ${target} ${source}
    DEPENDS tarox-pack ${inputs}
    COMMENT "Content: ${target}" VERBATIM)
  set(CONTENT_OUTPUTS ${CONTENT_OUTPUTS} ${target} PARENT_SCOPE)
endfunction()

content_song(mid ${CONTENT_SRC}/music/title.mid.txt ${TAROX_RUN_DIR}/sound/title.mid)
content_song(xm ${CONTENT_SRC}/music/select.xm.txt ${TAROX_RUN_DIR}/sound/select.xm)
content_song(mid ${CONTENT_SRC}/music/versus.mid.txt ${TAROX_RUN_DIR}/sound/versus.mid)
content_song(xm ${CONTENT_SRC}/music/terrace.xm.txt ${TAROX_RUN_DIR}/sound/terrace.xm)
content_song(mid ${CONTENT_SRC}/music/intro.mid.txt ${TAROX_RUN_DIR}/data/intro.mid)
