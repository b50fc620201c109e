// The run's template cache (see picture_cache.h).
#include "pictures/picture_cache.h"

#include <fstream>
#include <iterator>

#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

// Reads the whole file; false if it cannot be opened or reading fails.
bool read_bytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

Picture picture_in_format(const Picture& picture, int bits) {
  // Only a non-palette picture already in the asked format comes back unchanged; a palette one is
  // converted even to its own depth.
  if (picture.bits == bits && bits > 8) return picture;
  // A palette picture's indexes mean nothing on another palette: its
  // colours are put on the fixed one.
  if (picture.bits <= 8) return bits <= 8 ? convert(convert(picture, 24), bits) : convert(picture, bits);
  return convert(picture, bits);
}

PictureCache::Lookup PictureCache::get(const std::filesystem::path& path, int bits) {
  Lookup lookup;
  std::error_code error;
  // The file's time and size are read before the lock is taken. If either cannot be read, the
  // default lookup is returned.
  std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
  if (error) return lookup;
  uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return lookup;

  std::lock_guard guard(m_lock);
  Entry* entry = nullptr;
  for (Entry& e : m_entries)
    if (e.path == path) entry = &e;
  // A hit needs the same write time, size and format; any change makes the file be read again.
  if (entry && entry->written == written && entry->size == size && entry->bits == bits) {
    lookup.status = Status::Loaded;
    lookup.picture = entry->picture;
    lookup.file_height = entry->picture->height;
    return lookup;
  }
  std::vector<uint8_t> bytes;
  if (!read_bytes(path, bytes)) return lookup;
  // Counts every read that reaches decoding, including ones that turn out unreadable.
  ++m_loads;
  ReadResult read = read_picture(bytes);
  // An unreadable file leaves any earlier entry for the path in place.
  if (!read.ok) {
    lookup.status = Status::Unreadable;
    lookup.reason = read.reason;
    return lookup;
  }
  lookup.file_height = read.picture.height;
  auto picture = std::make_shared<const Picture>(picture_in_format(read.picture, bits));
  // Each path keeps one entry. Asking in another format replaces the picture cached for the old
  // one.
  if (!entry) entry = &m_entries.emplace_back();
  *entry = Entry{path, written, size, bits, picture};
  lookup.status = Status::Loaded;
  lookup.picture = std::move(picture);
  return lookup;
}

void PictureCache::clear() {
  // Pictures already handed out stay alive through their shared pointers.
  std::lock_guard guard(m_lock);
  m_entries.clear();
}

size_t PictureCache::loads() const {
  std::lock_guard guard(m_lock);
  return m_loads;
}

}  // namespace vesk::pictures
