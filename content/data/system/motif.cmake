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

foreach(font menu heading small)
  content_styled_font(${font})
endforeach()

content_copy(${MOTIF_SRC}/system.def ${TAROX_RUN_DIR}/data/system.def)
content_sprites(${MOTIF_SRC}/sprites.txt ${TAROX_RUN_DIR}/data/system.sff ${MOTIF_STROKES})
content_sounds(${MOTIF_SRC}/sounds ${CONTENT_WORK}/system ${TAROX_RUN_DIR}/data/system.snd)
content_copy(${CONTENT_SRC}/data/select.def ${TAROX_RUN_DIR}/data/select.def)

content_sprites(${MOTIF_STORY}/sprites.txt ${TAROX_RUN_DIR}/data/story.sff ${MOTIF_STROKES})
foreach(story logo intro gameover ending credits)
  content_copy(${MOTIF_STORY}/${story}.def ${TAROX_RUN_DIR}/data/${story}.def)
endforeach()

# What the contact sheet shows of the motif: the actions of each
# definition drawn from its archive, every sprite of both archives, and
# every font in each of its banks.
set(run ${TAROX_RUN_DIR})
list(APPEND CONTENT_SHEET_ITEMS anims:${run}/data/system.def:${run}/data/system.sff sprites:${run}/data/system.sff)
list(APPEND CONTENT_SHEET_INPUTS ${run}/data/system.def ${run}/data/system.sff ${run}/data/story.sff)
foreach(story logo intro gameover ending credits)
  list(APPEND CONTENT_SHEET_ITEMS anims:${run}/data/${story}.def:${run}/data/story.sff)
  list(APPEND CONTENT_SHEET_INPUTS ${run}/data/${story}.def)
endforeach()
list(APPEND CONTENT_SHEET_ITEMS sprites:${run}/data/story.sff)
foreach(font menu heading small)
  list(APPEND CONTENT_SHEET_ITEMS font:${run}/font/${font}.fnt)
  list(APPEND CONTENT_SHEET_INPUTS ${run}/font/${font}.fnt)
endforeach()
