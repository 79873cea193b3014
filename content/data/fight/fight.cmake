# The fight screen: data/fight.def with the fight screen's sprites and
# sounds, and the three fonts it names, drawn in their styles from the
# large debug font's glyphs (font/fight-*.style).
set(src ${CONTENT_SRC}/data/fight)
content_copy(${src}/fight.def ${TAROX_RUN_DIR}/data/fight.def)
content_sprites(${src}/sprites.txt ${TAROX_RUN_DIR}/data/fight.sff)
content_sounds(${src}/sounds ${CONTENT_WORK}/fight ${TAROX_RUN_DIR}/data/fight.snd)

# font 0, the names; font 1, the timer, the combo and power counters;
# font 2, the round texts
foreach(font fight-name fight-digits fight-round)
  content_styled_font(${font})
endforeach()

foreach(file data/fight.def data/fight.sff font/fight-name.fnt font/fight-digits.fnt font/fight-round.fnt)
  list(APPEND CONTENT_SHEET_INPUTS ${TAROX_RUN_DIR}/${file})
endforeach()
list(APPEND CONTENT_SHEET_ITEMS sprites:${TAROX_RUN_DIR}/data/fight.sff
     anims:${TAROX_RUN_DIR}/data/fight.def:${TAROX_RUN_DIR}/data/fight.sff
     font:${TAROX_RUN_DIR}/font/fight-name.fnt font:${TAROX_RUN_DIR}/font/fight-digits.fnt
     font:${TAROX_RUN_DIR}/font/fight-round.fnt)
