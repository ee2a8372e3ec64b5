// The browser runtime's command line and User-Agent, in plain values: what a launch link and
// the environment may put into them, and what they may not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

inline constexpr std::string_view kProductName = "TvQdxBrowser";
inline constexpr int kProductVersion = 8;

// The engine's default User-Agent with its Chrome token replaced by ours and its own
// "QtWebEngine/x" token removed.
std::string BuildUserAgent(std::string_view default_agent);

// "proto://host[:port]" with the host canonical, when both are plain (a scheme of a few
// letters; a host name of at most 255 bytes, an IPv4 or bracketed IPv6 address, an optional
// port); nullopt otherwise. `proto` empty is "http".
std::optional<std::string> SecureOrigin(const std::string& proto, const std::string& domain);

// The runtime's command-line switches for a launch of `proto`://`domain`, each one argument.
// The secure-origin switch is left out when the origin is not plain.
std::vector<std::string> RuntimeSwitches(const std::string& temp_dir, const std::string& proto,
                                         const std::string& domain);

// Whether renderers must be started one by one so that each gets the secure-origin switch:
// a plain HTTP site on a host the engine does not already trust.
bool NeedsRendererSecureOrigin(const std::string& proto, const std::string& domain);

// Of the switches handed in through the environment, only those that a root user on a
// virtual display needs; they give a candidate nothing (no debugging, no web security off).
std::vector<std::string> AllowedOutsideSwitches(std::string_view flags);

}  // namespace quorvex
