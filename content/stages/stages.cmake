# The stages: each definition copied with its sprite archive drawn from the
# sprite plan beside it, and shown on the contact sheet.
foreach(stage terrace)
  set(src ${CONTENT_SRC}/stages/${stage})
  set(out ${TAROX_RUN_DIR}/stages)
  content_copy(${src}/${stage}.def ${out}/${stage}.def)
  content_sprites(${src}/sprites.txt ${out}/${stage}.sff)
  list(APPEND CONTENT_SHEET_ITEMS stage:${out}/${stage}.def sprites:${out}/${stage}.sff
       anims:${out}/${stage}.def:${out}/${stage}.sff)
  list(APPEND CONTENT_SHEET_INPUTS ${out}/${stage}.def ${out}/${stage}.sff)
endforeach()
