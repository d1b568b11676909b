// Bounded JSON parsing and checked integer reading.
#include "App/MTXJson.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace mtx {

using nlohmann::json;

namespace {

// The library's tree builder behind a depth count: an array or object
// opened past the bound stops the parse.
class BoundedBuilder {
public:
  // The false turns the library's exceptions off, so bad input comes back as a false return.
  explicit BoundedBuilder(json& root) : m_dom(root, false) {}

  bool null() { return m_dom.null(); }
  bool boolean(bool v) { return m_dom.boolean(v); }
  bool number_integer(json::number_integer_t v) { return m_dom.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return m_dom.number_float(v, s); }
  bool string(json::string_t& v) { return m_dom.string(v); }
  bool binary(json::binary_t& v) { return m_dom.binary(v); }
  bool key(json::string_t& v) { return m_dom.key(v); }
  // enter() runs first, so a container past the bound is never added to the tree.
  bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
  bool end_object() {
    --m_depth;
    return m_dom.end_object();
  }
  bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
  bool end_array() {
    --m_depth;
    return m_dom.end_array();
  }
  // The parser reports a syntax error here; the text is kept for parseJson, and false ends the
  // parse.
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    m_error = e.what();
    (void)position;
    (void)token;
    return false;
  }

  bool tooDeep() const { return m_tooDeep; }
  const std::string& error() const { return m_error; }

private:
  // Counts the containers open at the moment, since the end calls subtract again: [[],[]] peaks at
  // 2. The outermost one is level 1, so 32 nested arrays pass and the 33rd stops the parse.
  bool enter() {
    if (++m_depth <= kMaxJsonDepth) return true;
    m_tooDeep = true;
    return false;
  }
  nlohmann::detail::json_sax_dom_parser<json> m_dom;
  int m_depth = 0;
  bool m_tooDeep = false;
  std::string m_error;
};

}  // namespace

bool parseJson(const std::string& text, json& out, std::string* error) {
  json root;
  BoundedBuilder builder(root);
  // The last argument asks for the whole text to be one value, so anything but white space after
  // it fails the parse.
  const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, true);
  if (ok && !builder.tooDeep() && builder.error().empty()) {
    // The tree is built in root and handed over only when whole, so a caller never sees part of a
    // refused text.
    out = std::move(root);
    return true;
  }
  out = nullptr;
  // Depth is asked first because a stop in enter() leaves no parser error text.
  if (error)
    *error = builder.tooDeep() ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                               : builder.error().empty() ? "not JSON" : builder.error();
  return false;
}

// The text "null" gives the same result as a refused one; a caller that must tell them apart needs
// the other overload.
json parseJson(const std::string& text) {
  json out;
  parseJson(text, out);
  return out;
}

std::optional<int> intFrom(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) {
    // is_number_integer() also holds for unsigned values, so they are split off here. Read as
    // signed, 18446744073709551615 would become -1 and pass the range test.
    if (value.is_number_unsigned()) {
      const auto v = value.get<json::number_unsigned_t>();
      if (v > static_cast<json::number_unsigned_t>(INT_MAX)) return std::nullopt;
      return static_cast<int>(v);
    }
    const auto v = value.get<json::number_integer_t>();
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
  }
  if (value.is_number_float()) {
    // Truncation comes before the range test, so 2147483647.9 gives 2147483647 and -3.7 gives -3.
    // The test must precede the cast, which is undefined for a double that does not fit.
    const double v = std::trunc(value.get<double>());
    if (!std::isfinite(v) || v < static_cast<double>(INT_MIN) || v > static_cast<double>(INT_MAX)) return std::nullopt;
    return static_cast<int>(v);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end must be the text's terminator: "42" and "-7" pass, while "12a" and "12.5" give none.
    if (errno == ERANGE || *end != '\0' || end == text.c_str() || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
  }
  return std::nullopt;
}

}  // namespace mtx
