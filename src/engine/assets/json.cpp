// The JSON document type of src/platform/codec.h, over nlohmann-json. Kept to this one file,
// since every file that includes nlohmann costs seconds to compile.
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_validation.h"
#include "platform/codec.h"

namespace ud {

namespace {
// ordered_json keeps object members in document order, which keys() promises.
using Value = nlohmann::ordered_json;

const Value& null_value() {
  static const Value null;
  return null;
}

const char* kind_name(const Value& v) { return v.type_name(); }

// A moved-from Json has no Impl; it reads as null and comes back to life on the first write.
template <class ImplPtr>
const Value& value_of(const ImplPtr& impl) {
  return impl ? impl->value : null_value();
}
}  // namespace

struct Json::Impl {
  Value value;
};


Json::Json() : impl_(std::make_unique<Impl>()) {}
Json::~Json() = default;
Json::Json(const Json& other) : impl_(std::make_unique<Impl>(Impl{value_of(other.impl_)})) {}
Json& Json::operator=(const Json& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(Impl{value_of(other.impl_)});
  return *this;
}
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;

Result<Json> Json::parse(std::string_view text) {
  // Before the parser: it and the copies of what it gives recurse once per level of nesting.
  if (Status within = check_json_text(text); !within) return Result<Json>::Error("JSON: " + within.reason());
  Json out;
  try {
    out.impl_->value = Value::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    // nlohmann's message names the line and column of the first fault.
    return Result<Json>::Error(std::string("JSON: ") + e.what());
  }
  return out;
}

Json Json::string(std::string_view s) {
  Json out;
  out.impl_->value = std::string(s);
  return out;
}

Json Json::number(double v) {
  Json out;
  out.impl_->value = v;
  return out;
}

Json Json::integer(int64_t v) {
  Json out;
  out.impl_->value = v;
  return out;
}

Json Json::array() {
  Json out;
  out.impl_->value = Value::array();
  return out;
}

Json Json::object() {
  Json out;
  out.impl_->value = Value::object();
  return out;
}

bool Json::is_null() const { return value_of(impl_).is_null(); }
bool Json::is_bool() const { return value_of(impl_).is_boolean(); }
bool Json::is_number() const { return value_of(impl_).is_number(); }
bool Json::is_integer() const { return value_of(impl_).is_number_integer(); }
bool Json::is_string() const { return value_of(impl_).is_string(); }
bool Json::is_array() const { return value_of(impl_).is_array(); }
bool Json::is_object() const { return value_of(impl_).is_object(); }

size_t Json::size() const {
  const Value& v = value_of(impl_);
  return v.is_array() || v.is_object() ? v.size() : 0;
}

Json Json::at(size_t i) const {
  const Value& v = value_of(impl_);
  Json out;
  if (v.is_array() && i < v.size()) out.impl_->value = v[i];
  return out;
}

Json Json::get(std::string_view key) const {
  const Value& v = value_of(impl_);
  Json out;
  if (!v.is_object()) return out;
  auto it = v.find(key);
  if (it != v.end()) out.impl_->value = *it;
  return out;
}

bool Json::contains(std::string_view key) const {
  const Value& v = value_of(impl_);
  return v.is_object() && v.find(key) != v.end();
}

std::vector<std::string> Json::keys() const {
  const Value& v = value_of(impl_);
  std::vector<std::string> out;
  if (!v.is_object()) return out;
  out.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
  return out;
}

std::string Json::as_string(std::string_view fallback) const {
  const Value& v = value_of(impl_);
  return v.is_string() ? v.get_ref<const std::string&>() : std::string(fallback);
}

bool Json::as_bool(bool fallback) const {
  const Value& v = value_of(impl_);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

double Json::as_number(double fallback) const {
  const Value& v = value_of(impl_);
  return v.is_number() ? v.get<double>() : fallback;
}

int64_t Json::as_integer(int64_t fallback) const {
  const Value& v = value_of(impl_);
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u)
                                                                          : fallback;
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    // 7.0 is still the integer 7; out-of-range or NaN has no integer to give.
    double d = std::trunc(v.get<double>());
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  }
  return fallback;
}

void Json::push_back(Json v) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Value& self = impl_->value;
  if (self.is_null()) self = Value::array();
  if (!self.is_array()) {
    log_warning(std::string("JSON: push_back on a ") + kind_name(self) + " value ignored");
    return;
  }
  self.push_back(v.impl_ ? std::move(v.impl_->value) : Value());
}

void Json::set(std::string_view key, Json v) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Value& self = impl_->value;
  if (self.is_null()) self = Value::object();
  if (!self.is_object()) {
    log_warning(std::string("JSON: set on a ") + kind_name(self) + " value ignored");
    return;
  }
  self[std::string(key)] = v.impl_ ? std::move(v.impl_->value) : Value();
}

std::string Json::dump(int indent) const {
  // Invalid UTF-8 in a string is replaced rather than thrown, so dump never fails.
  return value_of(impl_).dump(indent < 0 ? -1 : indent, ' ', false, Value::error_handler_t::replace);
}


}  // namespace ud
