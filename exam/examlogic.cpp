/*
 * Derives the exam page address and origin from the launch parameters, recognises launch links,
 * fills the load-error page template and decides each close request. The functions share no state.
 * CloseQuery depends on the caller keeping `can_close` between calls, so that the first accepted
 * request tears down and the next one closes.
 */
#include "exam/examlogic.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "common/format.h"
#include "common/text.h"

namespace quorvex {
std::string BuildExamUrl(const LaunchParameters& params) {
  // When ParseAuthority yields nothing, the domain goes into the address exactly as launched.
  const std::optional<TNwAuthority> authority = ParseAuthority(params.proto, params.domain);
  return Format("%s://%s/doexam/%s.html?%s",
                {params.proto, authority ? authority->Text(params.proto) : params.domain,
                 params.eid, params.args});
}

bool IsLaunchLink(std::string_view url) {
  // The URL is lowered first, so the scheme prefix matches whatever the casing.
  return LowerText(url).starts_with(kSchemePrefix);
}

std::string BuildLoadErrorPage(std::string_view page_template, std::string_view style,
                               const INwI8n& strings, int error_code, std::string_view error_text,
                               std::string_view failed_url) {
  const std::pair<std::string_view, std::string> values[] = {
      {"%style%", std::string(style)},
      {"%title%", strings.i18n("RsLoadErrorTitle")},
      {"%tip%", Format("%s <br/>%d:%s",
                       {strings.i18n("RsLoadErrorTip"), error_code, HtmlEscape(error_text)})},
      {"%action1href%", HtmlEscape(failed_url)},
      {"%action1%", strings.i18n("RsRetry")},
      {"%action2href%", "javascript:window.quorvex.Close()"},
      {"%action2%", strings.i18n("RsClose")},
  };
  // One pass over the template: what has been put in is never read for placeholders again.
  std::string page;
  // A `%` that starts no known placeholder is copied through as a plain character. For example,
  // "50% %title%" keeps "50% " and then puts in the title.
  for (size_t at = 0; at < page_template.size();) {
    const auto* found =
        page_template[at] != '%'
            ? std::end(values)
            : std::find_if(std::begin(values), std::end(values), [&](const auto& value) {
                return page_template.substr(at).starts_with(value.first);
              });
    if (found == std::end(values)) {
      page.push_back(page_template[at++]);
    } else {
      page += found->second;
      at += found->first.size();
    }
  }
  return page;
}

std::string ExamOrigin(const LaunchParameters& params) {
  return OriginOf(Format("%s://%s/", {params.proto, params.domain}));
}

TNwCloseStep CloseQuery(TNwCloseType close_type, bool& can_close, ILogWriter& log) {
  log.Info("Clicked close query", "");
  if (close_type == TNwCloseType::ctNone) {
    log.Info("close type in none, do not close", "");
    return TNwCloseStep::csRefuse;
  }
  log.Info("close type is %d, closing", {static_cast<int>(close_type)}, "");
  // A `ctNone` request returns before `can_close` is touched. Otherwise the first call sets it and
  // tears down, and every later call closes.
  if (can_close) return TNwCloseStep::csClose;
  can_close = true;
  return TNwCloseStep::csTearDown;
}

}  // namespace quorvex
