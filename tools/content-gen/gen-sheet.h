// The contact sheet, read back through the engine's own sprite, animation
// and font readers and drawn with its blitters and fonts. Items:
//
//   DEF                 a character: every action element by element, with
//                       its collision boxes
//   FILE.air            the actions of an animation file with the archive
//                       of the same name beside it
//   anims:FILE:SFF      the actions of any file holding them (a stage, the
//                       fight or system definition, a storyboard) drawn
//                       from that archive
//   sprites:SFF         every sprite of an archive with its group and number
//   font:FNT            a font in each of its banks
//   stage:DEF           a stage's layers, each and all, at the start
//
// The actions come first, then the other items in the order given.
#pragma once
#include <string>
#include <vector>

bool GenSheetWrite(const std::string& pcxPath, const std::string& pngPath, const std::vector<std::string>& items,
                   std::string* error);
