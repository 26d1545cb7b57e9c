/*
 * Translates between device URIs and the backend's settings, in both directions. parseDeviceUri
 * checks the scheme, splits off the device path and hands each key=value pair of the query to
 * readSetting, which checks it and fills one field of DeviceUri; the first bad part ends the parse
 * with a reason. applyDeviceUri then copies the line settings that were named over a settings
 * record. deviceUriFor goes the other way and escapes a path so that unescape gives it back.
 */
#include "cups/device_uri.h"

#include <cstdlib>
#include <cstring>

#include "plotter/port_output.h"

namespace kestrova {

namespace {

struct ProtocolName {
  const char* name;
  int protocol;
};

// Read both ways: readSetting looks up the number for a name, protocolUriName the name for a
// number, so a protocol added here is known to both.
constexpr ProtocolName kProtocols[] = {
    {"blind", kBlindSend}, {"xon", kXonXoff}, {"cts", kCtsHigh},
    {"dsr", kDsrHigh},     {"dcd", kDcdHigh}, {"query", kBufferQuery},
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; false for a broken escape or an escaped NUL.
bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow the '%': "%4" fails here, while "%41" goes on to give 4 * 16 + 1
    // = 65, the letter A.
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step moves past the '%'.
    i += 2;
  }
  return true;
}

// A whole decimal number within [low, high].
bool readNumber(const std::string& text, long low, long high, long& value) {
  // Nine digits are at most 999999999, which fits even a 32-bit long, so strtol cannot overflow.
  // Signs and spaces fail the digit check below.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::strtol(text.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

// Handles one decoded pair. The ranges given to readNumber also keep the narrowing casts lossless:
// timeout, for one, stops at 32767, the largest int16_t.
bool readSetting(const std::string& key, const std::string& value, DeviceUri& out,
                 std::string& error) {
  long number = 0;
  if (key == "baud") {
    if (!readNumber(value, 50, 4000000, number)) {
      error = "baud must be a number from 50 to 4000000";
      return false;
    }
    out.baudRate = static_cast<int32_t>(number);
  } else if (key == "bits") {
    if (!readNumber(value, 5, 8, number)) {
      error = "bits must be 5, 6, 7 or 8";
      return false;
    }
    out.dataBits = static_cast<int16_t>(number);
  } else if (key == "parity") {
    if (value == "none")
      out.parity = 0;
    else if (value == "odd")
      out.parity = 1;
    else if (value == "even")
      out.parity = 3;
    else {
      error = "parity must be none, odd or even";
      return false;
    }
  } else if (key == "stop") {
    if (!readNumber(value, 1, 2, number)) {
      error = "stop must be 1 or 2";
      return false;
    }
    out.stopBits = static_cast<int16_t>(number);
  } else if (key == "protocol") {
    // Cleared first so that an earlier valid protocol in the same query cannot hide an unknown
    // name in a later one.
    out.protocol = -1;
    for (const ProtocolName& p : kProtocols)
      if (value == p.name) out.protocol = static_cast<int16_t>(p.protocol);
    if (out.protocol < 0) {
      error = "protocol must be blind, xon, cts, dsr, dcd or query";
      return false;
    }
  } else if (key == "timeout") {
    if (!readNumber(value, 1, 32767, number)) {
      error = "timeout must be a number of seconds from 1 to 32767";
      return false;
    }
    out.timeout = static_cast<int16_t>(number);
  } else if (key == "plotter") {
    // The length must stay below the size of the model field, which leaves room for a terminating
    // NUL.
    if (value.empty() || value.size() >= sizeof(PlotterDefinition::model) ||
        value.find_first_of(" \t") != std::string::npos) {
      error = "plotter must name a model of the emulation file";
      return false;
    }
    out.plotter = value;
  } else if (key == "header" || key == "trailer") {
    if (value.empty() || value[0] != '/') {
      error = key + " must be the absolute path of a file";
      return false;
    }
    (key == "header" ? out.header : out.trailer) = value;
  } else if (key == "queries") {
    if (value == "on")
      out.queries = 1;
    else if (value == "off")
      out.queries = 0;
    else {
      error = "queries must be on or off";
      return false;
    }
  } else {
    error = "unknown setting '" + key + "'";
    return false;
  }
  return true;
}

}  // namespace

bool parseDeviceUri(const std::string& uri, DeviceUri& out, std::string& error) {
  // Starts from unset fields, so nothing from an earlier parse stays. After a failure the settings
  // read before the bad one remain in `out`; use it only when the result is true.
  out = DeviceUri{};
  const std::string scheme = std::string(kBackendScheme) + ":";
  if (uri.compare(0, scheme.size(), scheme) != 0) {
    error = "the device URI does not begin with " + scheme;
    return false;
  }
  std::string rest = uri.substr(scheme.size());
  // "kestrova:///dev/x" is the same device as "kestrova:/dev/x"; a host is not.
  if (rest.compare(0, 3, "///") == 0)
    rest.erase(0, 2);
  else if (rest.compare(0, 2, "//") == 0) {
    error = "the device URI names a host; it names a device: kestrova:/dev/...";
    return false;
  }
  const size_t question = rest.find('?');
  // The path is cut at the first '?' before it is decoded, so a '?' in a device name must be
  // written %3F. Without a '?', substr takes the whole rest.
  const std::string path = rest.substr(0, question);
  if (!unescape(path, out.device) || out.device.empty() || out.device[0] != '/') {
    error = "the device URI names no device path: kestrova:/dev/...";
    return false;
  }
  if (question == std::string::npos) return true;
  const std::string query = rest.substr(question + 1);
  size_t start = 0;
  // `start` moves one past each '&' or past the end, which ends the loop. Empty pairs are skipped,
  // so "baud=9600&" and a bare '?' are accepted. When a key is repeated, the last value stands.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    std::string key, value;
    // Split before decoding, so %26 and %3D can put '&' and '=' into a value. Only the first '='
    // divides the pair; later ones belong to the value.
    if (equals == std::string::npos || !unescape(pair.substr(0, equals), key) ||
        !unescape(pair.substr(equals + 1), value)) {
      error = "setting '" + pair + "' is not key=value";
      return false;
    }
    if (!readSetting(key, value, out, error)) return false;
  }
  return true;
}

void applyDeviceUri(const DeviceUri& uri, SettingsRecord& record) {
  // Unset is -1 and 0 is a real value (parity none), hence the test for >= 0. The plotter,
  // queries, header and trailer are not copied here; callers read them from the DeviceUri.
  if (uri.baudRate >= 0) record.baudRate = uri.baudRate;
  if (uri.dataBits >= 0) record.dataBits = uri.dataBits;
  if (uri.parity >= 0) record.parity = uri.parity;
  if (uri.stopBits >= 0) record.stopBits = uri.stopBits;
  if (uri.protocol >= 0) record.plottingProtocol = uri.protocol;
  if (uri.timeout >= 0) record.plotterTimeout = uri.timeout;
}

const char* protocolUriName(int protocol) {
  for (const ProtocolName& p : kProtocols)
    if (p.protocol == protocol) return p.name;
  return "blind";
}

std::string deviceUriFor(const std::string& device, const std::string& query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = std::string(kBackendScheme) + ":";
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127 and indexes kHex correctly.
  // A space, 0x20, comes out as "%20".
  for (unsigned char c : device) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/-._~:,+=@", c) != nullptr;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  // The query is appended as it is, so the caller must already have escaped its values.
  if (!query.empty()) out += "?" + query;
  return out;
}

}  // namespace kestrova
