// Pictures for people: a buffer (320x240, or 640x480 in the doubled mode) saved by the engine's screenshot
// writer as <folder>/<name>.pcx, with a PNG copy beside it. Tests pass
// PictureFolder(), build/<preset>/pictures.
#pragma once
#include <string>

struct SprArchive;

// The PCX's path, or an empty text when the picture could not be saved.
std::string PictureSave(SprArchive* buffer, const std::string& folder, const std::string& name);

#ifdef TAROX_BINARY_DIR
inline std::string PictureFolder() { return std::string(TAROX_BINARY_DIR) + "/pictures"; }
#endif
