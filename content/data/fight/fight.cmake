# The fight screen: data/fight.def with the fight screen's sprites and
# sounds, and the three fonts it names. The fonts are styled glyph
# descriptions made from the debug font's glyphs (tarox-content-gen glyphs),
# then packed like any other font.
set(src ${CONTENT_SRC}/data/fight)
content_copy(${src}/fight.def ${TAROX_RUN_DIR}/data/fight.def)
content_sprites(${src}/sprites.txt ${TAROX_RUN_DIR}/data/fight.sff)
content_sounds(${src}/sounds ${CONTENT_WORK}/fight ${TAROX_RUN_DIR}/data/fight.snd)

function(content_styled_font source name)
  set(glyphs ${CONTENT_WORK}/font/${name}.txt)
  add_custom_command(OUTPUT ${glyphs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CONTENT_WORK}/font
    COMMAND $<TARGET_FILE:tarox-content-gen> glyphs ${glyphs} ${source} ${ARGN}
    DEPENDS tarox-content-gen ${source}
    COMMENT "Content: ${name} glyphs" VERBATIM)
  content_font(${glyphs} ${TAROX_RUN_DIR}/font/${name}.fnt)
  set(CONTENT_OUTPUTS ${CONTENT_OUTPUTS} PARENT_SCOPE)
endfunction()

set(silver 255,255,255/214,222,240/150,162,196/16,18,34)
set(gold 255,244,190/250,206,90/196,124,36/36,18,8)
set(ember 255,224,168/255,150,60/214,64,28/40,8,8)
# font 0, the names: banks silver, gold, ember
content_styled_font(${CONTENT_SRC}/font/f-6x9.txt fight-name scale=1 outline=1 spacing=0,0
                    bank0=${silver} bank1=${gold} bank2=${ember})
# font 1, the timer, the combo and power counters: digits and the o of an
# endless round; banks gold, ember, silver
content_styled_font(${CONTENT_SRC}/font/f-6x9.txt fight-digits scale=2 outline=1 chars=0123456789o rows=16
                    spacing=1,0 bank0=${gold} bank1=${ember} bank2=${silver})
# font 2, the round texts: banks gold, silver, ember
content_styled_font(${CONTENT_SRC}/font/f-6x9.txt fight-round scale=2 outline=1 spacing=1,0
                    bank0=${gold} bank1=${silver} bank2=${ember})

foreach(file data/fight.def data/fight.sff font/fight-name.fnt font/fight-digits.fnt font/fight-round.fnt)
  list(APPEND CONTENT_SHEET_INPUTS ${TAROX_RUN_DIR}/${file})
endforeach()
list(APPEND CONTENT_SHEET_ITEMS sprites:${TAROX_RUN_DIR}/data/fight.sff
     anims:${TAROX_RUN_DIR}/data/fight.def:${TAROX_RUN_DIR}/data/fight.sff
     font:${TAROX_RUN_DIR}/font/fight-name.fnt font:${TAROX_RUN_DIR}/font/fight-digits.fnt
     font:${TAROX_RUN_DIR}/font/fight-round.fnt)
