// The templates that CHKIMG has loaded in a run, keyed by their full path.
// A file is read once and kept in the format the search wants; it is read
// again when its write time (or size) changed, or when a search wants it in
// another format. One cache serves every script thread of a run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace vesk::pictures {

class PictureCache {
 public:
  enum class Status { Loaded, Missing, Unreadable };
  struct Lookup {
    Status status = Status::Missing;
    std::shared_ptr<const Picture> picture;  // for Loaded
    int32_t file_height = 0;                 // the height the file gives, also when too large to use
    std::string reason;                      // for Unreadable
  };

  // The picture of the file [path] in [bits] per pixel (32, 24, 16 or 8;
  // 8 uses the fixed palette of palette_for(8)).
  Lookup get(const std::filesystem::path& path, int bits);
  // Forgets every picture (the end of a run).
  void clear();
  // How many times a file was read since the cache was made.
  size_t loads() const;

 private:
  struct Entry {
    std::filesystem::path path;
    std::filesystem::file_time_type written;
    uintmax_t size = 0;
    int bits = 0;
    std::shared_ptr<const Picture> picture;
  };

  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
  size_t m_loads = 0;
};

// [picture] in [bits] per pixel for the search: a palette picture is first
// widened, so that its indexes end on the fixed palette.
Picture picture_in_format(const Picture& picture, int bits);

}  // namespace vesk::pictures
