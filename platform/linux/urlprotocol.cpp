// The URL scheme's handler on a Linux desktop: a desktop entry of the user's naming this
// executable for x-scheme-handler/<scheme>, made the default in the user's mimeapps.list.
#include "platform/linux/urlprotocol.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "platform/linux/paths.h"
#include "platform/process.h"
#include "platform/urlprotocol.h"

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;

// An XDG base folder: the variable when it holds an absolute path, else `fallback` in home.
std::string BaseDir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return HomeDir() + "/" + fallback;
}

// Written beside `path` and renamed over it, so that a reader never sees half a file.
bool WriteWhole(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code error, ignored;
  fs::rename(part, path, error);
  if (error) fs::remove(part, ignored);
  return !error;
}

// A link at `link` to `target`, replacing what an earlier install left there.
bool PointLink(const fs::path& link, const std::string& target) {
  const fs::path part = link.string() + ".part";
  std::error_code error;
  fs::remove(part, error);
  fs::create_symlink(target, part, error);
  if (!error) fs::rename(part, link, error);
  return !error;
}

// Quoted as the desktop entry format asks for an argument with reserved characters.
std::string QuotedArgument(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// As a value of the entry file: a percent sign written twice, and the string escapes for the
// backslash and for the characters that would end the line (or be taken for its end).
std::string EntryValue(std::string_view text) {
  std::string value;
  for (char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      case '%':
        value += "%%";
        break;
      default:
        value.push_back(c);
    }
  }
  return value;
}

// The length of the UTF-8 sequence at the start of `text`; 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0, least = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// A line of mimeapps.list as its readers see it: GLib's key files drop the carriage return of a
// CRLF ending and the blanks before the text; xdg-mime's reader takes the line as it is.
struct TListLine {
  std::string_view Raw;
  std::string_view Text;
};

TListLine ListLine(std::string_view raw) {
  std::string_view text = raw;
  if (text.ends_with('\r')) text.remove_suffix(1);
  const size_t start = text.find_first_not_of(" \t\r\v\f");
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  return {raw, text};
}

// The group a header line opens, or nullopt when the line is no header: "[name]" with only
// blanks after it.
std::optional<std::string_view> GroupOf(std::string_view text) {
  if (!text.starts_with('[')) return std::nullopt;
  const size_t close = text.find(']');
  if (close == std::string_view::npos ||
      text.find_first_not_of(" \t", close + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return text.substr(1, close - 1);
}

// The key of a "key = value" line, without the blanks around it; nullopt for any other line.
std::optional<std::string_view> KeyOf(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  std::string_view key = text.substr(0, equals);
  const size_t end = key.find_last_not_of(" \t\r\v\f");
  return key.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace

std::string SchemeEntryName(const std::string& scheme) {
  return scheme + "Protocol.desktop";
}

bool PlainCommandPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (size_t at = 0; at < path.size();) {
    const unsigned char c = path[at];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' ||
                       c == '@';
    if (plain) {
      ++at;
      continue;
    }
    // An entry must be UTF-8: GLib's reader drops an Exec line that is not.
    const size_t length = c >= 0x80 ? Utf8SequenceLength(path.substr(at)) : 0;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string SchemeEntryText(const std::string& scheme, const std::string& command,
                            bool with_argument) {
  std::string exec = EntryValue(PlainCommandPath(command) ? command : QuotedArgument(command));
  if (with_argument) exec += " %u";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         scheme +
         "Protocol\n"
         "Exec=" +
         exec +
         "\n"
         "MimeType=x-scheme-handler/" +
         scheme +
         ";\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

std::string WithDefaultHandler(std::string_view mimeapps, const std::string& scheme,
                               const std::string& entry) {
  constexpr std::string_view kGroup = "Default Applications";
  constexpr std::string_view kHeader = "[Default Applications]";
  const std::string key = "x-scheme-handler/" + scheme;
  const std::string prefix = key + "=";
  const std::string ours = prefix + entry + "\n";
  // Two readers decide which handler is the default. GLib's: groups open at their headers, keys
  // lose their blanks and the last one wins. xdg-mime's: a line starting "[Default
  // Applications]" opens the group, any other line starting "[" closes it, and the first
  // "key=" line wins. Every line either of them would take for the scheme's default goes, and
  // ours sits in the first group both take for the defaults: where the first such line was, or
  // after the group's last line that is not blank.
  bool glib_defaults = false, mime_defaults = false;
  bool ours_seen = false, ours_open = false, written = false, last_blank = true;
  size_t insert_at = 0;
  std::string out;
  out.reserve(mimeapps.size() + ours.size() + kHeader.size() + 2);
  auto close_ours = [&] {
    if (ours_open && !written) {
      out.insert(insert_at, ours);
      written = true;
    }
    ours_open = false;
  };
  for (std::string_view raw : SplitLines(mimeapps)) {
    const TListLine line = ListLine(raw);
    const auto group = GroupOf(line.Text);
    if (group) glib_defaults = *group == kGroup;
    if (line.Raw.starts_with('[')) mime_defaults = line.Raw.starts_with(kHeader);
    if (ours_open && !(glib_defaults && mime_defaults)) close_ours();
    const bool header_for_both = group && glib_defaults && line.Raw.starts_with(kHeader);
    const bool glib_key = glib_defaults && KeyOf(line.Text) == key;
    // After ours, xdg-mime never reaches a later line.
    const bool mime_key = mime_defaults && !ours_seen && line.Raw.starts_with(prefix);
    if (glib_key || mime_key) {
      if (ours_open && !written) {
        out += ours;
        written = true;
        last_blank = false;
      }
      continue;
    }
    out.append(line.Raw);
    out.push_back('\n');
    last_blank = line.Text.empty();
    if (header_for_both && !ours_seen) ours_seen = ours_open = true;
    if (ours_open && !last_blank) insert_at = out.size();
  }
  close_ours();
  if (!ours_seen) {
    if (!last_blank) out.push_back('\n');
    out.append(kHeader);
    out.push_back('\n');
    out += ours;
  }
  return out;
}

namespace {

bool Register(const std::string& scheme, const std::string& executable, bool with_argument) {
  const fs::path data = BaseDir("XDG_DATA_HOME", ".local/share");
  const fs::path config = BaseDir("XDG_CONFIG_HOME", ".config");
  const fs::path applications = data / "applications";
  std::error_code error;
  fs::create_directories(applications, error);
  if (error) return false;
  fs::create_directories(config, error);
  if (error) return false;

  // The shell-script opener cannot start a path with blanks or quotes: it is started through a
  // plain link of ours when there is a place for one.
  std::string command = executable;
  if (!PlainCommandPath(executable)) {
    const fs::path link = data / "quorvex" / (scheme + "-handler");
    if (PlainCommandPath(link.string())) {
      fs::create_directories(link.parent_path(), error);
      if (error || !PointLink(link, executable)) return false;
      command = link.string();
    } else {
      DebugOutput("no plain path for the " + scheme + " handler; the entry quotes " + executable);
    }
  }

  const std::string entry = SchemeEntryName(scheme);
  if (!WriteWhole(applications / entry, SchemeEntryText(scheme, command, with_argument))) {
    return false;
  }
  // A list kept elsewhere and linked here (as dotfile managers do) is written where it lives.
  fs::path mimeapps = config / "mimeapps.list";
  // A list that is not there yet, or cannot be looked at, is left to the write to find out.
  if (fs::is_symlink(fs::symlink_status(mimeapps, error))) {
    mimeapps = fs::canonical(mimeapps, error);
    if (error) return false;
  }
  if (!WriteWhole(mimeapps, WithDefaultHandler(ReadAll(mimeapps.string()), scheme, entry)))
    return false;

  // Desktops that read the cache of handlers rather than the entries themselves.
  const QString refresh = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!refresh.isEmpty()) {
    QProcess tool;
    tool.start(refresh, {QStringLiteral("-q"), QString::fromStdString(applications.string())});
    tool.waitForFinished(10000);
  }
  return true;
}

}  // namespace

bool RegisterUrlProtocol(const std::string& scheme, const std::string& executable,
                         bool with_argument) {
  // Whatever the user's files hold, the install answers rather than ends the program.
  try {
    return Register(scheme, executable, with_argument);
  } catch (const std::exception& e) {
    DebugOutput("registering the " + scheme + " handler failed: " + e.what());
    return false;
  }
}

}  // namespace quorvex::platform
