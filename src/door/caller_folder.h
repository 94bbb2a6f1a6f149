// The folders a door keeps its callers' files in: one below the board's
// folder for each caller, named after the alias so that two aliases never
// share one and no name can lead out of it. The name is the alias with
// every byte but letters, digits, '-' and '_' written as '~' and two hex
// digits, so it reads back to the alias (the lists show whose folder it
// is). The folder is opened by walking from the board's folder one level
// at a time, making what is missing and following no link at the caller's
// own level; before the call begins the walk is only looked at, so that a
// caller who saves nothing leaves no folder behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vorn {

// The folder a caller's files go to, named after the alias: an alias of
// letters, digits, '-' and '_' alone is its own folder name; in any other,
// each other byte becomes '~' and its two hex digits ("Zeb Quarrow" gives
// "Zeb~20Quarrow"), so distinct aliases never share a folder and the name
// never holds a separator or starts with a dot. The empty alias gives "~".
std::string callerFolderName(std::string_view alias);
// The alias whose folder this is, where the name is one callerFolderName
// gives; nullopt for any other name.
std::optional<std::string> aliasOfCallerFolder(std::string_view folder);

// Opens the caller's folder for steps in it: dir, made with every missing
// level (links in dir itself followed: the board's sysop set them), then
// callerFolder inside it (none when empty), made if missing and never a
// link. The folder's descriptor or -errno: -ELOOP for a link at
// callerFolder, -ENOTDIR for some other thing in the place of a level.
int openCallerFolder(FileLayer& files, const std::string& dir, const std::string& callerFolder);

// Why the first save could not make or use the caller's folder (the line
// for the record, "vornapp: " first), empty when nothing stands in the
// way. Nothing is made: the deepest level that is there must be a folder
// this process may make the rest in, or, where the caller's folder is
// there already, save in; the line says which of the two it is.
std::string callerFolderTrouble(const std::string& dir, const std::string& callerFolder);

}  // namespace vorn
