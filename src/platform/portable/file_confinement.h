// On a POSIX system, a bound on the files the process may name: once set,
// every path the platform layer is given must lie in one folder, or it
// names no file. The fuzz targets set it so that a script's file names
// never reach anybody's files; nothing in the product sets it.
#pragma once

#include <string>
#include <string_view>

namespace vesk::platform {

// [folder] (a Windows path, taken as absolute_path() gives it) and what
// lies below it are the only files the platform layer opens, lists, makes
// or deletes from now on; a path is judged after "." and ".." are
// resolved. An empty [folder] lifts the bound.
void confine_files(std::u16string_view folder);

}  // namespace vesk::platform
