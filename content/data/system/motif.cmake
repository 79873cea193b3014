# The motif: the system definition with its pictures, sounds and fonts,
# the select definition and the storyboards of the logo, the intro, the
# game over screen, the default ending and the credits. Included by
# content/CMakeLists.txt after its functions.
#
#   data/system.def, system.sff, system.snd   the motif
#   data/select.def                           the select screen's fighters
#   data/logo.def, intro.def, gameover.def, ending.def, credits.def,
#   data/story.sff                            the storyboards
#   font/menu.fnt, heading.fnt, small.fnt     the motif's fonts

set(MOTIF_SRC ${CONTENT_SRC}/data/system)
set(MOTIF_STORY ${CONTENT_SRC}/data/story)
set(MOTIF_STROKES ${CONTENT_SRC}/font/strokes.txt)

# A font drawn from a style: the glyph description is written first, then
# packed.
function(motif_font name)
  set(style ${CONTENT_SRC}/font/${name}.style)
  set(glyphs ${CONTENT_WORK}/font/${name}.txt)
  add_custom_command(OUTPUT ${glyphs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CONTENT_WORK}/font
    COMMAND $<TARGET_FILE:tarox-content-gen> glyphs ${glyphs} ${style}
    DEPENDS tarox-content-gen ${style} ${MOTIF_STROKES} ${CONTENT_SRC}/font/f-6x9.txt
    COMMENT "Content: ${name} glyphs" VERBATIM)
  content_font(${glyphs} ${TAROX_RUN_DIR}/font/${name}.fnt)
  set(CONTENT_OUTPUTS ${CONTENT_OUTPUTS} PARENT_SCOPE)
endfunction()

motif_font(menu)
motif_font(heading)
motif_font(small)

content_copy(${MOTIF_SRC}/system.def ${TAROX_RUN_DIR}/data/system.def)
content_sprites(${MOTIF_SRC}/sprites.txt ${TAROX_RUN_DIR}/data/system.sff ${MOTIF_STROKES})
content_sounds(${MOTIF_SRC}/sounds ${CONTENT_WORK}/system ${TAROX_RUN_DIR}/data/system.snd)
content_copy(${CONTENT_SRC}/data/select.def ${TAROX_RUN_DIR}/data/select.def)

content_sprites(${MOTIF_STORY}/sprites.txt ${TAROX_RUN_DIR}/data/story.sff ${MOTIF_STROKES})
foreach(story logo intro gameover ending credits)
  content_copy(${MOTIF_STORY}/${story}.def ${TAROX_RUN_DIR}/data/${story}.def)
endforeach()

# What the contact sheet shows of the motif: the archives through the
# definitions that name them, and every font in each of its banks.
set(MOTIF_SHEET_SOURCES)
foreach(file data/system.def data/logo.def data/intro.def data/gameover.def data/ending.def data/credits.def
             font/menu.fnt font/heading.fnt font/small.fnt)
  list(APPEND MOTIF_SHEET_SOURCES ${TAROX_RUN_DIR}/${file})
endforeach()
set(MOTIF_SHEET_INPUTS ${MOTIF_SHEET_SOURCES} ${TAROX_RUN_DIR}/data/system.sff ${TAROX_RUN_DIR}/data/story.sff)
