// CHKIMG, SAVEIMG and PEEKCOLOR: the pixels of the screen or of a window,
// searched for a template, saved to a file or the clipboard, or read one at
// a time. Coordinates count from the thread's mouse origin when MOUSEORG
// set one.
#include <exception>
#include <filesystem>

#include "builtins/core/builtin_context.h"
#include "builtins/gui/clipboard.h"
#include "builtins/gui/input.h"
#include "builtins/gui/picture_rules.h"
#include "builtins/gui/screen_capture.h"
#include "builtins/gui/window_table.h"
#include "engine/runtime/waiting.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_files.h"
#include "pictures/scan.h"
#include "platform/platform.h"
#include "support/utf.h"

namespace vesk {
namespace gui {
namespace {

constexpr int32_t k_no_position = -999999;
constexpr int64_t k_tolerance_limit = 16777215;
// A template of more rows, a captured area of more rows, or a row of more
// bytes is refused.
constexpr int32_t k_template_row_limit = 1081;
constexpr int32_t k_area_row_limit = 4097;
constexpr size_t k_row_byte_limit = 32767;
constexpr int k_palette_mode = -1;

// The run's template cache, shared by its script threads.
class PictureState : public BuiltinState {
 public:
  pictures::PictureCache cache;
  void end_of_run() override { cache.clear(); }
};

PictureState& picture_state(Interpreter& interpreter) {
  return interpreter.builtin_state<PictureState>(BuiltinStateSlot::Pictures);
}

void sleep_and_pump(Interpreter& interpreter, unsigned ms, int rounds) {
  Sleep(ms);
  short_pump(interpreter, rounds);
}

// The calling thread's mouse origin: [set] when MOUSEORG gave one, [window]
// the window it stands for now (none when it is gone).
struct Origin {
  bool set = false;
  HWND window = nullptr;
  bool client = false;
  int32_t option = 0;
};

Origin thread_origin(BuiltinContext& ctx) {
  WindowState& windows = window_state(ctx.interpreter);
  const ThreadGuiRecord& record = windows.record(ctx.frame.slot);
  int64_t value = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.origin_window));
  if (value == 0) return {};
  return Origin{true, windows.window_of_id_or_handle(value), record.origin_mode > 0, record.origin_option};
}

// The capture kind: MOUSEORG's option when it gave one, else the
// function's own argument [number].
CaptureKind kind_for(const Origin& origin, int64_t number) {
  return capture_kind(origin.set && origin.option != 0 ? origin.option : number);
}

// Argument [k], or [fallback] when the call leaves it out or empty
// ("CHKIMG(file, 0, , , , , -1)").
int64_t integer_or(BuiltinContext& ctx, int k, int64_t fallback) {
  if (!ctx.given(k) || (!ctx.args[k].numeric() && ctx.text(k).empty())) return fallback;
  return ctx.integer(k);
}

std::filesystem::path file_system_path(const std::u16string& path) {
  return std::filesystem::path(std::wstring(path.begin(), path.end()));
}

// --- CHKIMG ---

// The screen rectangle that a search reads and the script coordinates of
// its top-left corner, which the results count from.
struct SearchArea {
  CaptureSource source;
  int32_t x = 0, y = 0;
};

std::optional<SearchArea> search_area(BuiltinContext& ctx, const Origin& origin, CaptureKind kind) {
  SearchArea area;
  std::optional<PixelSpan> across, down;
  if (origin.set) {
    if (!origin.window || IsIconic(origin.window)) return std::nullopt;
    RECT base = window_base(origin.window, origin.client);
    across = span_in_window(ctx.integer(2), ctx.integer(4), base.right - base.left);
    down = span_in_window(ctx.integer(3), ctx.integer(5), base.bottom - base.top);
    if (!across || !down) return std::nullopt;
    area.source.area = RECT{base.left + across->first, base.top + down->first, base.left + across->last + 1,
                            base.top + down->last + 1};
    area.source.window = origin.window;
    area.source.client = origin.client;
    area.source.kind = kind;
  } else {
    RECT desk = virtual_desktop();
    across = span_on_desktop(integer_or(ctx, 2, desk.left), integer_or(ctx, 4, desk.right - 1), desk.left, desk.right);
    down = span_on_desktop(integer_or(ctx, 3, desk.top), integer_or(ctx, 5, desk.bottom - 1), desk.top, desk.bottom);
    if (!across || !down) return std::nullopt;
    area.source.area = RECT{across->first, down->first, across->last + 1, down->last + 1};
  }
  area.x = across->first;
  area.y = down->first;
  return area;
}

// A template, or why there is none: [reported] when the caller only
// returns FALSE, else [height] decides the message.
struct Template {
  std::shared_ptr<const pictures::Picture> picture;
  bool reported = false;
  int32_t height = 0;
};

Template load_template(BuiltinContext& ctx, std::u16string_view name, int bits) {
  Template result;
  if (name.empty()) {
    if (std::optional<pictures::Picture> picture = read_clipboard_picture(ctx.interpreter)) {
      result.height = picture->height;
      result.picture = std::make_shared<const pictures::Picture>(pictures::picture_in_format(*picture, bits));
    }
    return result;
  }
  std::u16string path = platform::absolute_path(picture_file_name(std::u16string(name)));
  pictures::PictureCache::Lookup lookup;
  if (platform::file_exists(path)) lookup = picture_state(ctx.interpreter).cache.get(file_system_path(path), bits);
  if (lookup.status == pictures::PictureCache::Status::Missing) {
    ctx.interpreter.report_with_abort_question(ctx.frame, message(MessageId::ImgNotFound, path));
    result.reported = true;
    return result;
  }
  result.height = lookup.file_height;
  result.picture = std::move(lookup.picture);
  return result;
}

// The bitmaps could not be made: the input lock goes off so that the user
// can answer the message.
Value preparation_failed(BuiltinContext& ctx, int32_t template_height) {
  set_input_lock(ctx.interpreter, false);
  bool too_large = template_height > k_template_row_limit;
  ctx.interpreter.report_with_abort_question(ctx.frame,
                                             message(too_large ? MessageId::ImgTooLarge : MessageId::ImgNotBmp));
  return ctx.false_value();
}

bool within_limits(const SearchArea& area, int bits) {
  const RECT& r = area.source.area;
  return r.bottom - r.top <= k_area_row_limit && pictures::stride_for(r.right - r.left, bits) <= k_row_byte_limit;
}

// The search itself, on rows read in place from the capture (or from its
// palette copy), and the results in the caller's frame.
Value search(BuiltinContext& ctx, const SearchArea& area, const Capture& capture, const pictures::Picture& templ,
             int64_t mode, int64_t tolerance, int64_t hit_number) {
  pictures::Picture palette_area;
  pictures::PixelRows area_rows;
  if (mode == k_palette_mode) {
    palette_area = pictures::picture_in_format(capture.picture(), 8);
    area_rows = pictures::rows_of(palette_area);
  } else {
    area_rows = capture.rows();
  }
  if (templ.width > area_rows.width || templ.height > area_rows.height)
    return hit_number < 0 ? Value::i4(0) : ctx.false_value();
  pictures::ScanRequest request;
  request.transparency = mode >= 1 && mode <= 4 ? static_cast<int>(mode) : 0;
  request.tolerance = static_cast<uint32_t>(tolerance);
  request.stop_after = hit_number > 0 ? hit_number : 0;
  pictures::ScanResult result = pictures::ScanForTemplate(area_rows, pictures::rows_of(templ), request);
  if (result.status == pictures::ScanStatus::TooManyHits) {
    ctx.interpreter.report_with_abort_question(
        ctx.frame, message(MessageId::ImgTooManyHits, u16(std::to_string(pictures::k_most_hits))));
    return ctx.false_value();
  }
  if (result.status == pictures::ScanStatus::Unusable) {
    ctx.interpreter.report_with_abort_question(ctx.frame, message(MessageId::ImgUnknownError));
    return ctx.false_value();
  }
  if (!result.hits.empty()) {
    ctx.frame.img_x = result.hits.back().x + area.x;
    ctx.frame.img_y = result.hits.back().y + area.y;
  }
  if (hit_number > 0) return ctx.boolean(static_cast<int64_t>(result.hits.size()) >= hit_number);
  VariableStore& store = ctx.interpreter.store();
  for (const pictures::HitPoint& hit : result.hits) {
    store.append_array(ctx.frame, u"ALL_IMG_X", Value::i4(hit.x + area.x));
    store.append_array(ctx.frame, u"ALL_IMG_Y", Value::i4(hit.y + area.y));
  }
  return Value::i4(static_cast<int32_t>(result.hits.size()));
}

Value check_image(BuiltinContext& ctx) {
  int64_t tolerance = ctx.integer(7);
  if (tolerance >= k_tolerance_limit) return ctx.fail(message(MessageId::ImgToleranceWrong));
  tolerance = std::max<int64_t>(tolerance, 0);
  sleep_and_pump(ctx.interpreter, 4, 10);
  VariableStore& store = ctx.interpreter.store();
  store.reset_array(ctx.frame, u"ALL_IMG_X");
  store.reset_array(ctx.frame, u"ALL_IMG_Y");
  ctx.frame.img_x = ctx.frame.img_y = k_no_position;
  int64_t hit_number = ctx.integer(6);
  if (hit_number == 0) hit_number = 1;
  int64_t mode = ctx.integer(1);

  Origin origin = thread_origin(ctx);
  std::optional<SearchArea> area = search_area(ctx, origin, kind_for(origin, ctx.integer(8)));
  if (!area) return hit_number < 0 ? Value::i4(0) : ctx.false_value();
  int bits = mode == k_palette_mode ? 8 : display_bits();
  Template templ = load_template(ctx, ctx.text(0), bits);
  if (templ.reported) return ctx.false_value();
  if (!templ.picture || templ.height > k_template_row_limit ||
      pictures::stride_for(templ.picture->width, templ.picture->bits) > k_row_byte_limit)
    return preparation_failed(ctx, templ.height);
  if (mode == k_palette_mode && templ.picture->width == 1 && templ.picture->height == 1) {
    ctx.frame.img_x = ctx.frame.img_y = 0;
    return ctx.true_value();
  }
  // A palette search compares a 24-bit capture put on the fixed palette.
  int capture_bits = bits == 8 ? 24 : bits;
  std::unique_ptr<Capture> capture;
  if (within_limits(*area, capture_bits)) capture = capture_area(area->source, capture_bits);
  if (!capture) return preparation_failed(ctx, templ.height);
  return search(ctx, *area, *capture, *templ.picture, mode, tolerance, hit_number);
}

// --- SAVEIMG ---

// The screen rectangle SAVEIMG captures: the window's (or its client
// area's) part from (x, y) of the size, or the desktop's; a size of 0 runs
// to the far edge. Clipped to the window or the desktop.
std::optional<RECT> saved_area(BuiltinContext& ctx, HWND window, bool client) {
  RECT desk = virtual_desktop();
  RECT base = window ? window_base(window, client) : desk;
  int64_t x = window ? base.left + ctx.integer(2) : integer_or(ctx, 2, desk.left);
  int64_t y = window ? base.top + ctx.integer(3) : integer_or(ctx, 3, desk.top);
  int64_t width = ctx.integer(4), height = ctx.integer(5);
  int64_t right = width > 0 ? x + width : base.right;
  int64_t bottom = height > 0 ? y + height : base.bottom;
  RECT area{static_cast<LONG>(std::max<int64_t>(x, base.left)), static_cast<LONG>(std::max<int64_t>(y, base.top)),
            static_cast<LONG>(std::min<int64_t>(right, base.right)),
            static_cast<LONG>(std::min<int64_t>(bottom, base.bottom))};
  if (area.right <= area.left || area.bottom <= area.top) return std::nullopt;
  return area;
}

std::vector<uint8_t> file_bytes(const pictures::Picture& picture, PictureFileFormat format, int64_t argument) {
  switch (format) {
    case PictureFileFormat::Jpeg:
      return pictures::write_jpeg(pictures::picture_in_format(picture, 24),
                                  jpeg_quality(argument, pictures::k_default_jpeg_quality));
    case PictureFileFormat::Png:
      return pictures::write_png(pictures::convert(picture, saved_bits(argument)));
    case PictureFileFormat::Bmp:
      break;
  }
  return pictures::write_bmp(pictures::convert(picture, saved_bits(argument)));
}

Value save_image(BuiltinContext& ctx) {
  std::u16string name(ctx.text(0));
  int64_t id = ctx.integer(1);
  short_pump(ctx.interpreter, 2);
  HWND window = nullptr;
  if (id != 0 && !(window = window_state(ctx.interpreter).window_of(static_cast<int32_t>(id)))) return Value();
  int64_t client_flag = ctx.integer(6);
  bool client = client_flag == 1 || client_flag == 3;
  std::optional<RECT> area = saved_area(ctx, window, client);
  std::unique_ptr<Capture> capture;
  if (area)
    capture = capture_area(CaptureSource{*area, window, client, kind_for(thread_origin(ctx), ctx.integer(8))}, 32);
  if (name.empty()) {
    if (capture)
      write_clipboard_picture(ctx.interpreter, pictures::convert(capture->picture(), saved_bits(ctx.integer(7))));
    return Value();
  }
  name = picture_file_name(std::move(name));
  bool saved = false;
  if (capture) {
    std::vector<uint8_t> bytes = file_bytes(capture->picture(), picture_file_format(name), ctx.integer(7));
    saved = !bytes.empty() && platform::replace_file_bytes(
                                  name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (!saved) ctx.interpreter.report_with_abort_question(ctx.frame, message(MessageId::ImgNotSaved, name));
  return Value();
}

// --- PEEKCOLOR ---

constexpr int64_t k_no_colour = -1;

std::optional<pictures::Colour> clipboard_colour(BuiltinContext& ctx, int64_t x, int64_t y) {
  std::optional<pictures::Picture> picture = read_clipboard_picture(ctx.interpreter);
  if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height) return std::nullopt;
  return picture->colour_at(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// One pixel through the thread's own one-pixel bitmap; a failed capture is
// tried once more after a pause.
std::optional<pictures::Colour> screen_colour(BuiltinContext& ctx, int64_t x, int64_t y) {
  Origin origin = thread_origin(ctx);
  CaptureSource source;
  if (origin.set) {
    if (!origin.window) return std::nullopt;
    RECT base = window_base(origin.window, origin.client);
    x += base.left;
    y += base.top;
    source.window = origin.window;
    source.client = origin.client;
    source.kind = kind_for(origin, 0);
  }
  source.area = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + 1), static_cast<LONG>(y + 1)};
  ThreadGuiRecord& record = window_state(ctx.interpreter).record(ctx.frame.slot);
  if (!record.colour_probe) record.colour_probe = Capture::make(1, 1, 24);
  if (!record.colour_probe) return std::nullopt;
  bool captured = capture_into(*record.colour_probe, source);
  if (!captured && !ctx.interpreter.stop_requested()) {
    sleep_seconds(ctx.interpreter, 0.2, ctx.frame.slot);
    short_pump(ctx.interpreter, 80);
    captured = !ctx.interpreter.stop_requested() && capture_into(*record.colour_probe, source);
  }
  if (!captured) return std::nullopt;
  const uint8_t* pixel = record.colour_probe->row(0);
  return static_cast<pictures::Colour>(pixel[2] | (pixel[1] << 8) | (pixel[0] << 16));
}

Value peek_colour(BuiltinContext& ctx) {
  int64_t x = ctx.integer(0), y = ctx.integer(1);
  RECT desk = virtual_desktop();
  if (x < desk.left || y < desk.top || x >= desk.right || y >= desk.bottom) return Value::i4(k_no_colour);
  std::optional<pictures::Colour> colour = ctx.integer(3) != 0 ? clipboard_colour(ctx, x, y) : screen_colour(ctx, x, y);
  if (!colour) return Value::i4(k_no_colour);
  return Value::i4(static_cast<int32_t>(colour_of_kind(*colour, ctx.integer(2))));
}

}  // namespace
}  // namespace gui

// CHKIMG(file, transparency, x1, y1, x2, y2, hit number, tolerance, kind):
// TRUE when the template was found (as often as the hit number asks); with
// a negative hit number the number of hits.
Value builtin_chkimg(BuiltinContext& ctx) {
  try {
    return gui::check_image(ctx);
  } catch (const std::exception&) {
    ctx.interpreter.report_with_abort_question(ctx.frame, message(MessageId::ImgUnknownError));
    return ctx.false_value();
  }
}

// SAVEIMG(file, id, x, y, width, height, client, format, kind): an area of
// the screen or of a window into a BMP, PNG or JPEG file, or onto the
// clipboard when the name is empty.
Value builtin_saveimg(BuiltinContext& ctx) { return gui::save_image(ctx); }

// PEEKCOLOR(x, y, kind, from clipboard): the colour of one pixel, -1 when
// it cannot be read.
Value builtin_peekcolor(BuiltinContext& ctx) { return gui::peek_colour(ctx); }

}  // namespace vesk
