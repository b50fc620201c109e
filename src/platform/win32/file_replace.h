// Replacing a file's bytes on Win32 (see replace_file_bytes).
#pragma once

#include <string>
#include <string_view>

namespace vesk::platform {

// Replaces the file [path] with [bytes]. A symbolic link is written through
// to the file it names; the data reaches the disk before the file takes its
// place. A hard-linked file, and a file whose folder takes no new file, is
// written in place. False when nothing was written.
bool replace_wide_file(const std::wstring& path, std::string_view bytes);

}  // namespace vesk::platform
