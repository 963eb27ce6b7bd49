// Placeholder until the parser lands.
#include "shell/options.h"

CommonOptions common_options;

RenderMode& render_mode() {
  static RenderMode mode = RenderMode::retained;
  return mode;
}

ParseOutcome parse_common_options(int, char**, const std::string&,
                                  const std::string&, const std::string&,
                                  const std::vector<std::string>&,
                                  const std::vector<std::string>&,
                                  CommonOptions&) {
  return ParseOutcome::Continue;
}
