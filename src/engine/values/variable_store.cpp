// Read, Write and the declarations of the variable store.
#include "engine/values/variable_store.h"

#include <algorithm>
#include <cmath>

#include "engine/values/conversion.h"
#include "engine/values/date_conversion.h"
#include "engine/values/expression.h"
#include "engine/values/named_constants.h"
#include "engine/values/numeric_text.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk {
namespace {

// The most dimensions one declaration may give; declare_variable and declare_global_item refuse
// more with ArrayIndexWrong.
constexpr size_t k_max_dimensions = 16;
// Writing exactly this double, as an R8 and with no index, to the name of a hash table empties the
// table (see write).
constexpr double k_hash_remove_all = -109;

// An index value as an element number: numbers and numeric text truncate
// toward zero; anything else counts as 0.
int64_t index_of(const Value& v) {
  // d stays 0 for a value that is neither a number nor numeric text, and for a failed conversion,
  // so such an index names element 0.
  double d = 0;
  if (v.is(VarType::R8)) {  // OPTIMIZATION: the common index, without the conversion
    d = v.as_r8();
  } else if (v.is_numeric_kind() || is_numeric_value(v, {false, false})) {
    Converted<double> c = to_double(v);
    if (c.ok()) d = *c;
  }
  // Non-finite or huge values give INT64_MIN, which lies below every lower bound and so fails each
  // range check. Otherwise 2.9 gives 2 and -2.9 gives -2, and the 4e18 cap keeps the cast inside
  // int64_t.
  if (!std::isfinite(d) || std::fabs(d) > 4e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(d));
}

// The key that the hash index [v] names: a string's own text, else its
// text form, kept in [holder].
std::u16string_view key_of(const Value& v, std::u16string& holder) {
  std::u16string_view key;  // empty for a value without text
  // The key may point into [holder], so it is usable only while the caller's holder lives.
  text_in_place(v, holder, key);
  return key;
}

// The flat position of [indices] in an array value; -1 when outside.
int64_t value_position(const ArrayData& array, std::span<const Value> indices) {
  // Row-major: each index is taken relative to its dimension's lower bound, and the running
  // position is scaled by that dimension's count. Example: dimensions {0,3} and {1,4} with indices
  // (2,3) give 2, then 2*4+(3-1) = 10. The caller passes no more indices than the array has
  // dimensions.
  int64_t flat = 0;
  for (size_t d = 0; d < indices.size(); ++d) {
    const ArrayData::Dimension& dim = array.dimensions[d];
    int64_t i = index_of(indices[d]);
    // The upper test is done in int64_t so lower + count cannot overflow int32.
    if (i < dim.lower || i >= int64_t{dim.lower} + dim.count) return -1;
    flat = flat * dim.count + (i - dim.lower);
  }
  return flat;
}

// The flat position of [indices] in a declared array; -1 when outside.
int64_t declared_position(const std::vector<int32_t>& bounds, std::span<const Value> indices) {
  // Declared bounds are inclusive upper bounds over a lower bound of 0, so each dimension holds
  // bound+1 elements. Example: bounds {2,4} with indices (1,3) give 1, then 1*5+3 = 8.
  int64_t flat = 0;
  for (size_t d = 0; d < indices.size(); ++d) {
    int64_t i = index_of(indices[d]);
    if (i < 0 || i > bounds[d]) return -1;
    flat = flat * (int64_t{bounds[d]} + 1) + i;
  }
  return flat;
}

// The element total of a declaration, or -1 above k_max_array_elements. Checking after each factor
// keeps the product far from int64_t overflow. A bound of -1 makes a dimension of 0 elements, so
// {-1} gives 0, and {9,9} gives 100.
int64_t element_count(const std::vector<int32_t>& bounds) {
  int64_t count = 1;
  for (int32_t b : bounds) {
    count *= int64_t{b} + 1;
    if (count > k_max_array_elements) return -1;
  }
  return count;
}

// Splits a declaration list at "," outside quotes and brackets.
std::vector<std::u16string> split_items(std::u16string_view list) {
  // The loop runs one past the end with a virtual ',' so the last item is split off too. depth
  // counts [ ] and ( ), so commas inside indices and calls stay within an item. Blank items are
  // dropped. Example: a, b[1,2], c = "x,y" gives three items.
  std::vector<std::u16string> items;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    char16_t c = i < list.size() ? list[i] : u',';
    if (c == u'"') quoted = !quoted;
    // Inside quotes every unit is skipped, except the virtual end, which still closes the last
    // item.
    if (quoted && i < list.size()) continue;
    if (c == u'[' || c == u'(') ++depth;
    if (c == u']' || c == u')') --depth;
    if (c == u',' && (depth <= 0 || i == list.size())) {
      std::u16string_view item = trim_blanks(list.substr(start, i - start));
      if (!item.empty()) items.emplace_back(item);
      start = i + 1;
    }
  }
  return items;
}

// The position of the "=" of a declaration item outside quotes and brackets.
size_t assignment_of(std::u16string_view item) {
  // Returns the first '=' at bracket depth 0 outside quotes, so an '=' inside an index expression
  // or a string is not taken for the assignment. The result is npos when there is none, and
  // substr(0, npos) in the callers then takes the whole item.
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < item.size(); ++i) {
    char16_t c = item[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'[' || c == u'(') ++depth;
    if (c == u']' || c == u')') --depth;
    if (c == u'=' && depth == 0) return i;
  }
  return std::u16string_view::npos;
}

// Pads the decimal form with leading zeros up to [width]: 7 gives "07", and 5 with width 3 gives
// "005". A longer number is left whole.
std::u16string two_digits(int v, int width = 2) {
  std::u16string s = u16(std::to_string(v));
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

// Names that reserved_error refuses as declared names, on top of is_constant_or_special_name.
// Several of them are answered by read and special_value.
constexpr std::u16string_view k_fixed_reserved[] = {
    u"COM_ERR_FLG", u"G_IMG_X", u"G_IMG_Y", u"AND", u"OR", u"XOR", u"MOD", u"NULL", u"NOTHING", u"EMPTY",
    u"TRUE", u"FALSE", u"RESULT", u"TRY_ERRMSG", u"TRY_ERRLINE", u"G_TIME_YY", u"G_TIME_MM", u"G_TIME_DD",
    u"G_TIME_HH", u"G_TIME_NN", u"G_TIME_SS", u"G_TIME_ZZ", u"G_TIME_WW", u"G_TIME_YY2", u"G_TIME_YY4",
    u"G_TIME_MM2", u"G_TIME_DD2", u"G_TIME_HH2", u"G_TIME_NN2", u"G_TIME_SS2", u"G_TIME_ZZ2"};

}  // namespace

// TRUE and FALSE start as Booleans. keep_versions gives the global name index the version that
// global_variable and hinted_hash compare with their remembered answers.
VariableStore::VariableStore() {
  set_old_bool(false);
  m_global.variable_names.keep_versions();
}

// In old_bool mode TRUE and FALSE read as the 16-bit integers 1 and 0 instead of Booleans. read,
// COM_ERR_FLG and Boolean hash results all go through m_true and m_false, so the choice reaches
// each of them.
void VariableStore::set_old_bool(bool old_bool) {
  m_true = old_bool ? Value::i2(1) : Value::boolean(true);
  m_false = old_bool ? Value::i2(0) : Value::boolean(false);
}

// Everything global is emptied under the global lock, and Boolean TRUE/FALSE come back; frames are
// left untouched.
void VariableStore::reset() {
  std::lock_guard lock(m_global_lock);
  m_global = THensuFmt();
  m_global_is_dim.clear();
  m_global_hash_is_dim.clear();
  m_const_names.clear();
  m_const_values.clear();
  m_textblock_names.clear();
  m_textblock_texts.clear();
  m_dll_names.clear();
  for (std::atomic<bool>& flag : m_com_error) flag = false;
  set_old_bool(false);
}

namespace {

// Nothing does not count. An array counts when any element holds an object, at any depth of nested
// arrays.
bool holds_object(const Value& v) {
  if (v.is_object()) return !v.is_nothing();
  if (!v.is_array()) return false;
  for (const Value& element : v.as_array().elements)
    if (holds_object(element)) return true;
  return false;
}

}  // namespace

// Only globals are visited. A variable element holding an object, or an array containing one,
// becomes Empty. A hash entry holding one is written back as Empty under the same key.
void VariableStore::drop_objects() {
  std::lock_guard guard(m_global_lock);
  for (Variable& var : m_global.variables)
    for (Value& v : var.values)
      if (holds_object(v)) v.clear();
  for (const std::unique_ptr<TSZHash>& table : m_global.hash_objects) {
    for (int32_t i = 0; i < table->count(); ++i) {
      if (!holds_object(table->value_at(i))) continue;
      // The key is taken as a string of its own before put writes to the same table.
      std::u16string key = table->key_at(i);
      table->put(key, Value());
    }
  }
}

namespace {

// Each table is copied into a new one, so a snapshot and the live globals never share a table;
// [to] is emptied first.
void copy_hash_tables(const std::vector<std::unique_ptr<TSZHash>>& from, std::vector<std::unique_ptr<TSZHash>>& to) {
  to.clear();
  for (const auto& table : from) {
    auto copy = std::make_unique<TSZHash>();
    copy->assign(*table);
    to.push_back(std::move(copy));
  }
}

}  // namespace

// A global counts as module-private only when its is_dim flag was set by declare_global_item; a
// slot past m_global_is_dim reads as not private.
bool VariableStore::is_module_private(std::u16string_view qualified) {
  std::lock_guard lock(m_global_lock);
  int32_t slot = m_global.variable_names.find(qualified);
  return slot >= 0 && static_cast<size_t>(slot) < m_global_is_dim.size() && m_global_is_dim[slot];
}

// Copies the global variables, their names and is_dim flags, and deep copies of the global hash
// tables. Values are copied as Values, which share their buffers by count. Constants, text blocks
// and DLL names are not part of it.
std::unique_ptr<GlobalSnapshot> VariableStore::snapshot_globals() {
  std::lock_guard lock(m_global_lock);
  auto s = std::make_unique<GlobalSnapshot>();
  s->variable_names = m_global.variable_names;
  s->variables = m_global.variables;
  s->is_dim = m_global_is_dim;
  s->hash_names = m_global.hash_names;
  copy_hash_tables(m_global.hash_objects, s->hash_objects);
  s->hash_is_dim = m_global_hash_is_dim;
  return s;
}

// Puts a snapshot back under the global lock. The tables are copied out of the snapshot, so it
// stays usable and can be restored again.
void VariableStore::restore_globals(const GlobalSnapshot& s) {
  std::lock_guard lock(m_global_lock);
  m_global.variable_names = s.variable_names;
  m_global.variables = s.variables;
  m_global_is_dim = s.is_dim;
  m_global.hash_names = s.hash_names;
  copy_hash_tables(s.hash_objects, m_global.hash_objects);
  m_global_hash_is_dim = s.hash_is_dim;
}

// frame.error is set before the callback. read and write return at once while it is set, so one
// failure stops further access in that frame.
void VariableStore::report(THensuFmt& frame, const std::u16string& text) {
  frame.error = true;
  if (m_report) m_report(frame, text);
}

// Reads through a variable's indices, including an array held in a scalar
// and one further index into an array held in an element.
VariableStore::Access VariableStore::read_variable(THensuFmt& frame, Variable& var, std::u16string_view name,
                                                   std::span<const Value> indices, Value& out) {
  // holder is the value that the remaining indices [rest] go into, once the declared indices, if
  // any, are used up.
  const Value* holder = nullptr;
  std::span<const Value> rest;
  if (var.is_array()) {
    size_t dims = var.bounds.size();
    // A declared array takes exactly its own indices, or one more that goes into the array value
    // stored in the element.
    if (indices.size() != dims && indices.size() != dims + 1) {
      report(frame, message(MessageId::DimensionMismatch, name));
      return Access::Failed;
    }
    int64_t pos = declared_position(var.bounds, indices.first(dims));
    if (pos < 0) {
      // Out of range, PARAM_STR reads as Empty instead of failing.
      if (name == u"PARAM_STR") return out = Value(), Access::Found;
      report(frame, message(MessageId::ArrayExceeded, name));
      return Access::Failed;
    }
    if (indices.size() == dims) return out = var.values[pos], Access::Found;
    holder = &var.values[pos];
    rest = indices.subspan(dims);
  } else {
    // A scalar without indices is read whole; with indices it must hold an array value.
    if (indices.empty()) return out = var.values[0], Access::Found;
    holder = &var.values[0];
    rest = indices;
  }
  // An array value: its dimensions, or one dimension and one more index.
  if (!holder->is_array()) {
    report(frame, message(MessageId::DimensionMismatch, name));
    return Access::Failed;
  }
  const ArrayData* array = &holder->as_array();
  // Only for a scalar: one index beyond the held array's dimensions reaches into an element that
  // is itself a one-dimensional array. Example: for x holding a 2-D array whose element [1,2] is a
  // 1-D array, x[1,2,0] reads that array's element 0. Otherwise the count check below reports
  // DimensionMismatch.
  if (rest.size() == array->dimensions.size() + 1 && !var.is_array()) {
    int64_t pos = value_position(*array, rest.first(array->dimensions.size()));
    if (pos >= 0 && array->elements[pos].is_array() && array->elements[pos].as_array().dimensions.size() == 1) {
      array = &array->elements[pos].as_array();
      rest = rest.subspan(rest.size() - 1);
    }
  }
  if (rest.size() != array->dimensions.size()) {
    report(frame, message(MessageId::DimensionMismatch, name));
    return Access::Failed;
  }
  int64_t pos = value_position(*array, rest);
  if (pos < 0) {
    report(frame, message(MessageId::ArrayExceeded, name));
    return Access::Failed;
  }
  // Assigning the element to out shares its buffer by count.
  out = array->elements[pos];
  return Access::Found;
}

VariableStore::Access VariableStore::write_variable(THensuFmt& frame, Variable& var, std::u16string_view name,
                                                    std::span<const Value> indices, const Value& value,
                                                    bool initialising) {
  // While initialising, a single index on a declared array is a flat position into all its
  // elements in row-major order, so an initial list can fill a multi-dimensional array. Past the
  // end it fails with InitialValuesExceeded.
  if (initialising && var.is_array() && indices.size() == 1) {
    int64_t pos = index_of(indices[0]);
    if (pos < 0 || pos >= static_cast<int64_t>(var.values.size())) {
      report(frame, message(MessageId::InitialValuesExceeded));
      return Access::Failed;
    }
    var.values[pos] = value;
    return Access::Found;
  }
  if (var.is_array()) {
    size_t dims = var.bounds.size();
    if (indices.size() != dims) {
      // One index more than declared writes into an element that holds a one-dimensional array.
      // mutable_array first copies that array when another value shares it, so the other holder
      // keeps the old elements.
      if (indices.size() == dims + 1) {
        int64_t pos = declared_position(var.bounds, indices.first(dims));
        if (pos >= 0 && var.values[pos].is_array()) {
          Value& inner = var.values[pos];
          int64_t at = value_position(inner.as_array(), indices.subspan(dims));
          if (inner.as_array().dimensions.size() == 1 && at >= 0) {
            inner.mutable_array().elements[at] = value;
            return Access::Found;
          }
          report(frame, message(MessageId::ArrayExceeded, name));
          return Access::Failed;
        }
      }
      // Any other index count, or an extra index on an element that holds no array, is a
      // DimensionMismatch.
      report(frame, message(MessageId::DimensionMismatch, name));
      return Access::Failed;
    }
    int64_t pos = declared_position(var.bounds, indices);
    if (pos < 0) {
      report(frame, message(MessageId::ArrayExceeded, name));
      return Access::Failed;
    }
    var.values[pos] = value;
    return Access::Found;
  }
  // A scalar without indices is replaced whole, whatever it held.
  if (indices.empty()) {
    var.values[0] = value;
    return Access::Found;
  }
  Value& holder = var.values[0];
  // With indices, a scalar must hold an array value of exactly that many dimensions. Unlike read,
  // no extra index reaches into an element.
  if (!holder.is_array() || holder.as_array().dimensions.size() != indices.size()) {
    report(frame, message(MessageId::DimensionMismatch, name));
    return Access::Failed;
  }
  int64_t pos = value_position(holder.as_array(), indices);
  if (pos < 0) {
    report(frame, message(MessageId::ArrayExceeded, name));
    return Access::Failed;
  }
  // Copy on write: a shared array is copied before the element changes.
  holder.mutable_array().elements[pos] = value;
  return Access::Found;
}

// nullopt means there is no qualified form and the bare name is used. An empty string means the
// lookup must fail: a leading '.' while the WITH subject is not a string. Otherwise: the subject
// text plus the name for ".X"; "M.X" for "THIS.X" inside module M; a dotted name as it is; and
// "M.X" for a plain X inside M.
std::optional<std::u16string> VariableStore::qualified_name(std::u16string_view name, const THensuFmt& frame) const {
  bool dotted = name.find(u'.') != std::u16string_view::npos;
  if (frame.module_name.empty() && !dotted) return std::nullopt;
  if (!name.empty() && name[0] == u'.') {
    if (!frame.with_subject.is_string()) return std::u16string();  // the lookup fails
    return std::u16string(frame.with_subject.as_string()).append(name);
  }
  if (starts_with(name, u"THIS.")) return frame.module_name + std::u16string(name.substr(4));
  if (dotted) return std::u16string(name);
  return frame.module_name + u"." + std::u16string(name);
}

// The qualified form is tried first and the bare name second, so inside module M a plain X finds
// M.X if it exists and the global X otherwise.
int32_t VariableStore::lookup(const NameIndex& names, std::u16string_view name, const THensuFmt& frame) const {
  if (names.size() == 0) return -1;
  // OPTIMIZATION: outside modules a name without "." has no qualified form
  // (qualified_name() answers nothing for it): it is looked up as it is.
  bool dotted = name.find(u'.') != std::u16string_view::npos;
  if (frame.module_name.empty() && !dotted) return names.find(name);
  // OPTIMIZATION: inside a module a plain name's qualified form
  // ("MODULE.NAME", as qualified_name() makes it) is put together on the
  // stack: a module's own variables are read on every line of its
  // functions.
  if (!dotted && frame.module_name.size() + 1 + name.size() <= 64) {
    char16_t units[64];
    std::u16string_view module = frame.module_name;
    std::copy(module.begin(), module.end(), units);
    units[module.size()] = u'.';
    std::copy(name.begin(), name.end(), units + module.size() + 1);
    int32_t at = names.find(std::u16string_view(units, module.size() + 1 + name.size()));
    return at >= 0 ? at : names.find(name);
  }
  std::optional<std::u16string> qualified = qualified_name(name, frame);
  if (qualified) {
    if (qualified->empty()) return -1;
    int32_t at = names.find(*qualified);
    if (at >= 0) return at;
  }
  return names.find(name);
}

// Called under m_global_lock. The answer, a miss (-1) included, is kept in the reference's hint
// together with the names' version and the module it was found for. A new global name or another
// module makes it look up again.
int32_t VariableStore::global_variable(std::u16string_view name, const THensuFmt& frame, const NameRef* ref) {
  // A name after WITH's "." depends on the subject: it is looked up each time.
  if (!ref || !m_name_caches || name.starts_with(u'.')) return lookup(m_global.variable_names, name, frame);
  // The answer depends on the global names, which the version follows, and
  // on the frame's module, which qualifies the name first.
  GlobalHint& hint = ref->global_hint;
  uint32_t version = m_global.variable_names.version();
  if (hint.version == version && NameIndex::same_text(hint.module, frame.module_name)) [[likely]]
    return hint.slot;
  int32_t slot = lookup(m_global.variable_names, name, frame);
  hint.version = version;
  hint.slot = slot;
  hint.module = frame.module_name;
  return slot;
}

// The caller has checked that no local of the name exists; add_new relies on that instead of
// searching.
void VariableStore::new_local(THensuFmt& frame, std::u16string_view name, const Value& value, const NameRef* ref) {
  int32_t slot = 0;
  if (m_name_caches) {
    // OPTIMIZATION: the caller found no local of the name, so the index
    // needs no search; a recycled frame still has the variable its last
    // call made at the slot (an Empty scalar since the recycling), so
    // nothing is made there.
    bool keyed = ref && !ref->dotted;
    // The reference's precomputed key is used only for an undotted name; otherwise the key is made
    // from the text. The slot is stored as the reference's slot_hint, which learn_fixed_slot tries
    // first.
    slot = frame.variable_names.add_new(name, keyed ? ref->key : NameKey::of(name));
    if (keyed) ref->slot_hint.store(slot, std::memory_order_relaxed);
  } else {
    slot = frame.variable_names.add(std::u16string(name));
  }
  // In a recycled frame, variables may already reach past the slot, so the vector only ever grows
  // here.
  if (slot >= static_cast<int32_t>(frame.variables.size())) frame.variables.resize(slot + 1);
  Variable& var = frame.variables[slot];
  // A slot left holding an array from an earlier call becomes a scalar again before the value goes
  // in.
  if (var.is_array()) [[unlikely]] var.reset_scalar();
  var.values[0] = value;
}

// Each table is searched with the same module qualification as lookup; a table value outside the
// enum gives -1.
int32_t VariableStore::resolve_global(std::u16string_view name, GlobalTable table, const THensuFmt& frame) {
  switch (table) {
    case GlobalTable::Variables: return lookup(m_global.variable_names, name, frame);
    case GlobalTable::Constants: return lookup(m_const_names, name, frame);
    case GlobalTable::DllFunctions: return lookup(m_dll_names, name, frame);
    case GlobalTable::TextBlocks: return lookup(m_textblock_names, name, frame);
    case GlobalTable::HashTables: return lookup(m_global.hash_names, name, frame);
  }
  return -1;
}

// Answers the built-in read-only names. false means [name] is none of them, and out is left
// untouched.
bool VariableStore::special_value(const THensuFmt& frame, std::u16string_view name, Value& out) const {
  if (name == u"NULL") return out = Value::null(), true;
  if (name == u"NOTHING") return out = Value::nothing(), true;
  if (name == u"EMPTY") return out = Value(), true;
  if (name == u"TRY_ERRMSG") return out = Value::string(frame.try_errmsg), true;
  if (name == u"TRY_ERRLINE") return out = Value::string(frame.try_errline), true;
  if (name == u"COM_ERR_FLG") return out = com_error_flag(frame.slot) ? m_true : m_false, true;
  if (name == u"G_IMG_X") return out = Value::i4(frame.img_x), true;
  if (name == u"G_IMG_Y") return out = Value::i4(frame.img_y), true;
  if (!starts_with(name, u"G_TIME_")) return false;
  std::u16string_view field = name.substr(7);
  // A time stamp that fails to convert gives a default DateTime instead of an error.
  Converted<DateTime> parts = date_to_parts(frame.time_stamp, true);
  DateTime t = parts.ok() ? *parts : DateTime{};
  auto word = [&](int v) { return out = Value::word(static_cast<uint16_t>(v)), true; };
  auto text = [&](std::u16string s) { return out = Value::string(std::move(s)), true; };
  // The plain fields are Words (UI2), WW is an I4, and the fields ending in 2 or 4 are zero-padded
  // text. Minute 5 gives NN = 5 and NN2 = "05". YY2 keeps the last two digits of the year, and ZZ2
  // pads milliseconds to three.
  if (field == u"YY") return word(t.year);
  if (field == u"MM") return word(t.month);
  if (field == u"DD") return word(t.day);
  if (field == u"HH") return word(t.hour);
  if (field == u"NN") return word(t.minute);
  if (field == u"SS") return word(t.second);
  if (field == u"ZZ") return word(t.millisecond);
  if (field == u"WW") return out = Value::i4(t.weekday), true;
  if (field == u"YY4") return text(two_digits(t.year, 4));
  if (field == u"YY2") return text(two_digits(t.year % 100));
  if (field == u"MM2") return text(two_digits(t.month));
  if (field == u"DD2") return text(two_digits(t.day));
  if (field == u"HH2") return text(two_digits(t.hour));
  if (field == u"NN2") return text(two_digits(t.minute));
  if (field == u"SS2") return text(two_digits(t.second));
  if (field == u"ZZ2") return text(two_digits(t.millisecond, 3));
  // An unknown G_TIME_ field is no special name.
  return false;
}

// Lookup order: local variable, TRUE and FALSE, global variable, hash table (only with indices),
// numeric named constant, special name text, special_value, text block, then declared constant. A
// local therefore hides TRUE and FALSE, and a variable hides a table of the same name. Every
// failure is reported and reads as Byte 0.
Value VariableStore::read(THensuFmt& frame, std::u16string_view name, std::span<const Value> indices,
                          const NameRef* ref) {
  // After an earlier failure in the frame nothing is looked up, and the result is Byte 0.
  if (frame.error) return Value::byte(0);
  try {
    Value out;
    int32_t local = local_variable(frame, name, ref);
    if (int32_t slot = local; slot >= 0) {
      Access a = read_variable(frame, frame.variables[slot], name, indices, out);
      return a == Access::Found ? out : Value::byte(0);
    }
    if (name == u"TRUE") return m_true;
    if (name == u"FALSE") return m_false;
    {
      std::lock_guard lock(m_global_lock);
      if (int32_t slot = global_variable(name, frame, ref); slot >= 0) {
        Access a = read_variable(frame, m_global.variables[slot], name, indices, out);
        return a == Access::Found ? out : Value::byte(0);
      }
    }
    if (!indices.empty()) {
      // A frame's own table needs no lock. Only the global search locks, and the lock is then held
      // until the table has been read.
      std::unique_lock<std::recursive_mutex> lock(m_global_lock, std::defer_lock);
      TSZHash* table = nullptr;
      if (int32_t at = frame.hash_names.find(name); at >= 0) {
        table = frame.hash_objects[at].get();
      } else {
        lock.lock();
        if (int32_t g = lookup(m_global.hash_names, name, frame); g >= 0) table = m_global.hash_objects[g].get();
      }
      if (table) {
        // With two or more indices, the first gives the key and the second goes to
        // read_hash_with_selector as a number, 0 when it does not convert. Indices past the second
        // are not used.
        if (indices.size() == 1) return read_hash(frame, *table, indices[0]);
        std::u16string holder;
        std::u16string_view key = key_of(indices[0], holder);
        Converted<double> second = to_double(indices[1]);
        Result<Value, MessageId> r = read_hash_with_selector(*table, key, second.ok() ? *second : 0);
        if (!r.ok()) {
          report(frame, message(r.error(), name));
          return Value();
        }
        Value v = *r;
        // A Boolean read from a table follows old_bool mode, as TRUE and FALSE do.
        if (v.is(VarType::Bool)) v = v.bool_word() ? m_true : m_false;
        return v;
      }
    }
    if (std::optional<double> c = find_constant(name)) return Value::r8(*c);
    if (is_special_name(name)) return Value::string(special_text(name));
    if (special_value(frame, name, out)) return out;
    // This lock covers the text block and constant lookups to the end of the try block.
    std::lock_guard lock(m_global_lock);
    if (int32_t at = lookup(m_textblock_names, name, frame); at >= 0) return Value::string(m_textblock_texts[at]);
    if (int32_t at = lookup(m_const_names, name, frame); at >= 0) return m_const_values[at];
    report(frame, message(MessageId::NotDefined, name));
  } catch (const std::exception& e) {
    // Any std::exception, std::bad_alloc and TextTooLong included, becomes a report prefixed with
    // GetValue:, and the read yields Byte 0.
    report(frame, u"GetValue:" + u16(e.what()));
  }
  return Value::byte(0);
}

// The write order mirrors read: local, global variable, then hash table; a new local is made only
// when none of them has the name. Returns false on any failure, and also when [no_create] stops
// the new local, which is not reported.
bool VariableStore::write(THensuFmt& frame, std::u16string_view name, std::span<const Value> indices,
                          const Value& value, bool initialising, bool no_create, const NameRef* ref) {
  if (frame.error) return false;
  try {
    int32_t local = local_variable(frame, name, ref);
    if (int32_t slot = local; slot >= 0)
      return write_variable(frame, frame.variables[slot], name, indices, value, initialising) == Access::Found;
    // The lock is held from the global lookup through any hash write, and it is released before a
    // local is made.
    std::unique_lock lock(m_global_lock);
    if (int32_t slot = global_variable(name, frame, ref); slot >= 0)
      return write_variable(frame, m_global.variables[slot], name, indices, value, initialising) == Access::Found;
    TSZHash* table = nullptr;
    if (int32_t at = frame.hash_names.size() > 0 ? frame.hash_names.find(name) : -1; at >= 0) {
      table = frame.hash_objects[at].get();
    } else if (int32_t g = lookup(m_global.hash_names, name, frame); g >= 0) {
      table = m_global.hash_objects[g].get();
    }
    if (table && indices.size() == 1) return write_hash(frame, *table, indices[0], value);
    // A table takes one index on writing; two or more are refused.
    if (table && indices.size() >= 2) {
      report(frame, message(MessageId::HashInvalidWrite, name));
      return false;
    }
    // Without an index, writing the R8 value k_hash_remove_all empties the table.
    if (table && value.is(VarType::R8) && value.as_r8() == k_hash_remove_all) {
      table->clear();
      return true;
    }
    lock.unlock();
    // An indexed write to an undeclared name fails, because writing never creates an array.
    if (!indices.empty()) {
      report(frame, message(MessageId::ArrayWithoutDeclaration, name));
      return false;
    }
    if (no_create) return false;
    new_local(frame, name, value, ref);
    return true;
  } catch (const std::exception& e) {
    report(frame, u"PutValue:" + u16(e.what()));
    return false;
  }
}

// Needs exactly as many indices as declared bounds. A null [var], a different count or an index
// out of range gives nullptr. The pointer stays valid only while var's values are not resized.
Value* VariableStore::declared_element(Variable* var, std::span<const Value> indices) {
  if (!var || var->bounds.size() != indices.size()) return nullptr;
  int64_t pos = declared_position(var->bounds, indices);
  return pos < 0 ? nullptr : &var->values[static_cast<size_t>(pos)];
}

// Accepts -1 through 0x7FFFFFFE, truncated toward zero, so bound+1 still fits int32; NaN fails
// both comparisons. Examples: 3.7 gives 3, -0.5 gives 0, -1 gives -1 (no elements), and -1.5 is
// refused.
std::optional<int32_t> VariableStore::declared_bound(double number) {
  if (!(number >= -1 && number <= 0x7FFFFFFE)) return std::nullopt;
  return static_cast<int32_t>(std::trunc(number));
}

// Turns a declared array into an array value with lower bounds 0 and element kind Variant; the
// elements are copied as Values and so share their buffers.
Value VariableStore::array_value(const Variable& var) {
  Ref<ArrayData> data = make_ref<ArrayData>();
  for (int32_t bound : var.bounds) data->dimensions.push_back({0, bound + 1});
  data->elements = var.values;
  return Value::array(std::move(data));
}

// Declares [name] in the frame. A name that exists and is declared again without bounds keeps its
// value. Too many elements, or more than k_max_dimensions dimensions, is reported as
// ArrayIndexWrong.
bool VariableStore::declare_variable(THensuFmt& frame, const std::u16string& name, const std::vector<int32_t>& bounds) {
  int32_t slot = frame.variable_names.find(name);
  int64_t count = bounds.empty() ? 1 : element_count(bounds);
  if (count < 0 || bounds.size() > k_max_dimensions) {
    report(frame, message(MessageId::ArrayIndexWrong, name));
    return false;
  }
  if (slot >= 0 && bounds.empty()) return true;
  // The elements are made before anything changes, so running out of
  // memory leaves the frame as it was; a re-declared array keeps its
  // elements by flat position.
  std::vector<Value> values(static_cast<size_t>(count));
  if (slot >= 0) {
    const std::vector<Value>& old = frame.variables[slot].values;
    // Positions are flat, not per index. When bounds {1,1} become {1,2}, old element [1,0], at
    // flat 2, becomes new element [0,2].
    std::copy_n(old.begin(), std::min(old.size(), values.size()), values.begin());
  }
  if (slot < 0) {
    // A recycled frame may hold variables behind its names already.
    size_t next = static_cast<size_t>(frame.variable_names.size());
    // Room is reserved before the name is added, so a failing allocation leaves names and
    // variables unchanged.
    if (frame.variables.size() <= next) frame.variables.reserve(next + 1);
    slot = frame.variable_names.add(name);
    if (frame.variables.size() <= static_cast<size_t>(slot)) frame.variables.resize(slot + 1);
  }
  Variable& var = frame.variables[slot];
  var.bounds = bounds;
  var.values = std::move(values);
  return true;
}

// Empty when the name may be declared, otherwise the ReservedWord message.
std::u16string VariableStore::reserved_error(std::u16string_view name) {
  if (is_constant_or_special_name(name)) return message(MessageId::ReservedWord, name);
  for (std::u16string_view word : k_fixed_reserved)
    if (word == name) return message(MessageId::ReservedWord, name);
  return {};
}

// A name holding a blank, a comma, an operator, a bracket, '!' or '?' is refused; an empty result
// means the name passes.
std::u16string VariableStore::name_error(std::u16string_view name) {
  if (name.find_first_of(u" ,+-*/=<>()!?") != std::u16string_view::npos)
    return message(MessageId::InvalidVariableName, name);
  return {};
}

namespace {

// Reads "[b1][b2]" or "[b1, b2]" bound texts.
bool bound_texts(std::u16string_view text, std::vector<std::u16string>& out) {
  // Each [..] group is split by split_arguments and its parts are appended in order. Blanks
  // between groups are skipped, and anything else fails. Empty brackets give one empty text, which
  // declare_global_item reads as a bound taken from the initial list. Example: "[2][3]" and "[2,
  // 3]" both give 2 and 3.
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'[') return false;
    size_t close = text.find(u']', i);
    if (close == std::u16string_view::npos) return false;
    std::vector<std::u16string> parts = split_arguments(text.substr(i + 1, close - i - 1));
    if (parts.empty()) parts.emplace_back();
    out.insert(out.end(), parts.begin(), parts.end());
    i = close + 1;
    while (i < text.size() && text[i] == u' ') ++i;
  }
  return true;
}

}  // namespace

// Declares each item of [list] and stops at the first error, returning its message; items before
// it stay declared. An empty result means success.
std::u16string VariableStore::declare_global(std::u16string_view list, bool is_dim, std::u16string_view prefix) {
  std::vector<std::u16string> items;
  std::u16string_view body = trim_blanks(list);
  size_t eq = body.find(u'='), bracket = body.find(u'[');
  // An array with an initial list is one item, commas and all.
  if (eq != std::u16string_view::npos && eq > 0 && bracket != std::u16string_view::npos && bracket > 0)
    items.emplace_back(body);
  else
    items = split_items(body);
  for (const std::u16string& item : items) {
    std::u16string error = declare_global_item(item, is_dim, prefix);
    if (!error.empty()) return error;
  }
  return {};
}

// [prefix] is put in front only after the checks, so the reserved-word and character checks see
// the bare name as written.
std::u16string VariableStore::declare_global_item(std::u16string_view item, bool is_dim, std::u16string_view prefix) {
  size_t eq = assignment_of(item);
  std::u16string_view left = trim_blanks(item.substr(0, eq));
  size_t bracket = left.find(u'[');
  std::u16string bare(trim_blanks(left.substr(0, bracket)));
  if (std::u16string e = reserved_error(bare); !e.empty()) return e;
  if (std::u16string e = name_error(bare); !e.empty()) return e;
  std::u16string name = std::u16string(prefix) + bare;

  std::vector<std::u16string> bound_text;
  if (bracket != std::u16string_view::npos && !bound_texts(left.substr(bracket), bound_text))
    return message(MessageId::ArrayIndexWrong, bare);
  std::vector<Value> initial;
  if (eq != std::u16string_view::npos) {
    std::u16string_view right = trim_blanks(item.substr(eq + 1));
    if (right.empty()) return u"SyntaxError-7";
    // A scalar's right side is one expression. An array's right side is split at top-level commas
    // into one expression per element.
    std::vector<std::u16string> texts =
        bound_text.empty() ? std::vector<std::u16string>{std::u16string(right)} : split_items(right);
    for (const std::u16string& t : texts) {
      // Expressions are evaluated against the global frame. Without an evaluator, or when
      // evaluation fails, the item is a SyntaxError-7.
      std::optional<Value> v = m_evaluate ? m_evaluate(t, m_global) : std::nullopt;
      if (!v) return u"SyntaxError-7";
      initial.push_back(std::move(*v));
    }
  }
  std::vector<int32_t> bounds;
  for (const std::u16string& t : bound_text) {
    // Empty brackets take their bound from the initial list, so three values give bound 2; with no
    // list the bound is -1 and the array is empty.
    if (trim_blanks(t).empty()) {
      bounds.push_back(static_cast<int32_t>(initial.size()) - 1);  // NAME[] = a, b, c
      continue;
    }
    std::optional<Value> v = m_evaluate ? m_evaluate(t, m_global) : std::nullopt;
    // A bound that does not evaluate, does not convert to a number, or lies outside
    // declared_bound's range is ArrayIndexWrong.
    Converted<double> d = v ? to_double(*v) : Converted<double>(ConversionError::TypeMismatch);
    std::optional<int32_t> bound = d.ok() ? declared_bound(*d) : std::nullopt;
    if (!bound) return message(MessageId::ArrayIndexWrong, bare);
    bounds.push_back(*bound);
  }

  // Everything above runs without the lock; names are checked and added only under it.
  std::lock_guard lock(m_global_lock);
  if (m_const_names.find(name) >= 0 || m_textblock_names.find(name) >= 0 || m_global.hash_names.find(name) >= 0)
    return message(MessageId::VariableAlreadyDefined, bare);
  int32_t slot = m_global.variable_names.find(name);
  if (slot >= 0) {
    // An existing global may be declared again only without is_dim and with the same bounds; its
    // initial values are then stored again below.
    if (is_dim || m_global.variables[slot].bounds != bounds) return message(MessageId::GlobalDimensionsDiffer, bare);
  } else {
    int64_t count = bounds.empty() ? 1 : element_count(bounds);
    if (count < 0 || bounds.size() > k_max_dimensions) return message(MessageId::ArrayIndexWrong, bare);
    slot = m_global.variable_names.add(name);
    m_global.variables.resize(slot + 1);
    m_global.variables[slot].bounds = bounds;
    // New elements start Empty, and the is_dim flag is recorded at the same slot for
    // is_module_private.
    m_global.variables[slot].values.assign(static_cast<size_t>(count), Value());
    m_global_is_dim.resize(slot + 1);
    m_global_is_dim[slot] = is_dim;
  }
  Variable& var = m_global.variables[slot];
  if (bounds.empty()) {
    // A scalar takes only the first initial value; without one it keeps what it held.
    if (!initial.empty()) var.values[0] = initial[0];
    return {};
  }
  // Initial values fill flat positions from 0 in row-major order, and the remaining elements keep
  // their values.
  if (initial.size() > var.values.size()) return message(MessageId::InitialValuesExceeded);
  for (size_t i = 0; i < initial.size(); ++i) var.values[i] = initial[i];
  return {};
}

// Takes "NAME = expression". A missing '=', name or expression is SyntaxError-1.
std::u16string VariableStore::declare_const(std::u16string_view text) {
  size_t eq = assignment_of(text);
  if (eq == std::u16string_view::npos) return u"SyntaxError-1";
  std::u16string name(trim_blanks(text.substr(0, eq)));
  std::u16string_view expression = trim_blanks(text.substr(eq + 1));
  if (name.empty() || expression.empty()) return u"SyntaxError-1";
  if (std::u16string e = reserved_error(name); !e.empty()) return e;
  {
    // The expression is evaluated between two locked sections, while the lock is released.
    std::lock_guard lock(m_global_lock);
    if (m_global.variable_names.find(name) >= 0 || m_textblock_names.find(name) >= 0 ||
        m_global.hash_names.find(name) >= 0)
      return message(MessageId::NameAlreadyDefined, name);
  }
  std::optional<Value> v = m_evaluate ? m_evaluate(expression, m_global) : std::nullopt;
  if (!v) return message(MessageId::ExpressionWrong);
  std::lock_guard lock(m_global_lock);
  // Declaring a constant again is allowed only with the same type and the same text form. A = 1
  // twice passes. A = 1 followed by A = "1" differs in type and gives MultiplexDefinition, as does
  // a value with no text form.
  if (int32_t at = m_const_names.find(name); at >= 0) {
    const Value& old = m_const_values[at];
    Converted<std::u16string> a = to_text(old), b = to_text(*v);
    if (old.type() != v->type() || !a.ok() || !b.ok() || *a != *b) return message(MessageId::MultiplexDefinition, name);
    return {};
  }
  m_const_names.add(name);
  m_const_values.push_back(std::move(*v));
  return {};
}

// Registers [name] with empty text, which set_textblock_text fills later. A clash with any other
// global name is returned as NameAlreadyDefined after the slot has been set up.
std::u16string VariableStore::declare_textblock(const std::u16string& name) {
  std::lock_guard lock(m_global_lock);
  std::u16string error;
  if (m_textblock_names.find(name) >= 0 || m_global.variable_names.find(name) >= 0 ||
      m_const_names.find(name) >= 0 || m_global.hash_names.find(name) >= 0)
    error = message(MessageId::NameAlreadyDefined, name);
  int32_t at = m_textblock_names.add(name);
  if (at >= static_cast<int32_t>(m_textblock_texts.size())) m_textblock_texts.resize(at + 1);
  m_textblock_texts[at].clear();
  return error;
}

// An unknown name is ignored.
void VariableStore::set_textblock_text(const std::u16string& name, std::u16string text) {
  std::lock_guard lock(m_global_lock);
  int32_t at = m_textblock_names.find(name);
  if (at >= 0) m_textblock_texts[at] = std::move(text);
}

// Items are NAME or NAME = options. The options must evaluate in [frame] to a whole number within
// ±0x7FFFFFFF that hash_options_valid accepts; otherwise HashSpecifiedWrong names the option text.
// The global lock is taken only for [global].
std::u16string VariableStore::declare_hashtbl(std::u16string_view list, THensuFmt& frame, bool global) {
  std::unique_lock<std::recursive_mutex> lock(m_global_lock, std::defer_lock);
  if (global) lock.lock();
  for (const std::u16string& item : split_items(list)) {
    size_t eq = assignment_of(item);
    std::u16string name(trim_blanks(std::u16string_view(item).substr(0, eq)));
    int32_t options = 0;
    if (eq != std::u16string::npos) {
      std::u16string_view option_text = trim_blanks(std::u16string_view(item).substr(eq + 1));
      std::optional<Value> v = m_evaluate ? m_evaluate(option_text, frame) : std::nullopt;
      Converted<double> d = v ? to_double(*v) : Converted<double>(ConversionError::TypeMismatch);
      if (!d.ok() || *d != std::trunc(*d) || std::fabs(*d) > 0x7FFFFFFF || !hash_options_valid(static_cast<int64_t>(*d)))
        return message(MessageId::HashSpecifiedWrong, option_text);
      options = static_cast<int32_t>(*d);
    }
    if (std::u16string e = reserved_error(name); !e.empty()) return e;
    // A table declared again in the frame is emptied and keeps its options.
    if (int32_t at = frame.hash_names.find(name); at >= 0) {
      frame.hash_objects[at]->clear();
      continue;
    }
    frame.hash_names.add(name);
    frame.hash_objects.push_back(std::make_unique<TSZHash>(options));
    if (global) m_global_hash_is_dim.push_back(false);
  }
  return {};
}

// Leaves [name] as an empty one-dimensional array with bound -1; an unknown name is declared as
// one.
void VariableStore::reset_array(THensuFmt& frame, const std::u16string& name) {
  int32_t slot = frame.variable_names.find(name);
  if (slot < 0) {
    declare_variable(frame, name, {-1});
    return;
  }
  Variable& var = frame.variables[slot];
  var.bounds = {-1};
  var.values.clear();
}

// Appends to a one-dimensional array and sets its bound to size-1: after reset_array, two appends
// give bound 1 and two elements. An unknown name starts as an empty array.
void VariableStore::append_array(THensuFmt& frame, const std::u16string& name, const Value& value) {
  int32_t slot = frame.variable_names.find(name);
  if (slot < 0) {
    reset_array(frame, name);
    slot = frame.variable_names.find(name);
  }
  Variable& var = frame.variables[slot];
  var.values.push_back(value);
  var.bounds = {static_cast<int32_t>(var.values.size()) - 1};
}

// Finds the frame's variable for [name], trying the remembered slot_hint before a search. The
// outcome is stored in fixed_slot as frame.layout shifted by k_layout_slot_bits, ORed with the
// slot, or with k_not_in_layout when the variable is missing or lies at or past layout_slots.
[[gnu::noinline]] Variable* VariableStore::learn_fixed_slot(THensuFmt& frame, const NameRef& name) {
  // The slot that was checked is the one remembered. A hint from another
  // frame is looked past: the frame's own names decide.
  int32_t h = name.slot_hint.load(std::memory_order_relaxed);
  Variable* var = named_local(frame, name, h);
  if (!var) {
    h = frame.variable_names.find(name.key, name.name);
    if (h >= 0) {
      name.slot_hint.store(h, std::memory_order_relaxed);
      var = named_local(frame, name, h);
    }
  }
  // A name the frame does not hold (a global, a local not made yet) goes
  // by its hint from now on, as a local behind the layout's slots does.
  uint32_t slot = var && h < frame.layout_slots ? static_cast<uint32_t>(h) : NameRef::k_not_in_layout;
  name.fixed_slot.store(frame.layout << NameRef::k_layout_slot_bits | slot, std::memory_order_relaxed);
  return var;
}

// Finds the table for a name in a frame outside any module, but only when no local variable
// (unless [no_local]) and no global variable has the name; local tables come first. A global table
// is returned with [lock] still held for the caller, and every other outcome returns with the lock
// released.
TSZHash* VariableStore::hinted_hash(THensuFmt& frame, const NameRef& name,
                                   std::unique_lock<std::recursive_mutex>& lock, bool no_local) {
  if (frame.error || !frame.module_name.empty()) return nullptr;
  if (!no_local && frame.variable_names.find(name.key, name.name) >= 0) return nullptr;
  int32_t local = frame.hash_names.size() > 0 ? frame.hash_names.find(name.key, name.name, name.hash_hint) : -1;
  // TRUE and FALSE, which come between, are no names a table can have.
  auto no_global_variable = [&] {
    // global_miss holds the names' version at which a global-variable miss was last confirmed, so
    // a local table can be returned without taking the lock.
    return name.global_miss.load(std::memory_order_relaxed) == m_global.variable_names.version();
  };
  if (local >= 0 && no_global_variable()) return frame.hash_objects[local].get();
  lock.lock();
  if (!no_global_variable()) {
    if (m_global.variable_names.find(name.name) >= 0) {
      lock.unlock();
      return nullptr;
    }
    name.global_miss.store(m_global.variable_names.version(), std::memory_order_relaxed);
  }
  if (local >= 0) {
    lock.unlock();
    return frame.hash_objects[local].get();
  }
  int32_t global = m_global.hash_names.find(name.key, name.name, name.hash_hint);
  if (global < 0) {
    lock.unlock();
    return nullptr;
  }
  return m_global.hash_objects[global].get();  // used under the lock
}

// A missing key reads as Empty; an exception is reported and reads as Byte 0.
Value VariableStore::read_hash(THensuFmt& frame, const TSZHash& table, const Value& index) {
  try {
    std::u16string holder;
    const Value* found = table.find(key_of(index, holder));
    return found ? *found : Value();
  } catch (const std::exception& e) {
    report(frame, u"GetValue:" + u16(e.what()));
  }
  return Value::byte(0);
}

// The key is the index's text. Exceptions from put are reported with PutValue: and give false.
bool VariableStore::write_hash(THensuFmt& frame, TSZHash& table, const Value& index, const Value& value) {
  try {
    std::u16string holder;
    table.put(key_of(index, holder), value);
    return true;
  } catch (const std::exception& e) {
    report(frame, u"PutValue:" + u16(e.what()));
    return false;
  }
}

// Looks in the frame first, then among the globals with module qualification. No lock is taken
// here, and the pointer lasts only until the vector is resized.
Variable* VariableStore::find_variable(THensuFmt& frame, std::u16string_view name) {
  if (int32_t slot = frame.variable_names.find(name); slot >= 0) return &frame.variables[slot];
  if (int32_t slot = lookup(m_global.variable_names, name, frame); slot >= 0) return &m_global.variables[slot];
  return nullptr;
}

// Uses the same order as find_variable, for hash tables.
TSZHash* VariableStore::find_hash(THensuFmt& frame, std::u16string_view name) {
  if (int32_t at = frame.hash_names.find(name); at >= 0) return frame.hash_objects[at].get();
  if (int32_t at = lookup(m_global.hash_names, name, frame); at >= 0) return m_global.hash_objects[at].get();
  return nullptr;
}

}  // namespace vesk
