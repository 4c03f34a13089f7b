/*
 * Settles the packet layout of a run: the arguments are scanned first, and the environment is
 * consulted only when they hold no layout option. A word that does not parse ends the run in
 * refuse(), which never returns.
 */
#include "packet/layout_option.h"

#include <string>

#include "host/env.h"

const char* const kLayoutHelp =
    "  --layout=kestrel  the packet layout the Kestrel reader reads (the default)\n"
    "  --layout=standard the layout of the published QWK notes, for other readers\n";

const char* const kLayoutEnvironmentHelp =
    "  QWK_LAYOUT        the layout without --layout: kestrel or standard\n";

namespace {

[[noreturn]] void refuse(Frame& frame, const std::string& value, const char* where) {
  std::string text = "The layout \"" + value + "\"" + where + " is neither standard nor kestrel\n";
  text += frame.program->usage;
  // Passed as an argument of "%s", so a percent sign in the user's word is printed as it stands.
  failRun(frame.screen, frame.program->statuses.usage, "%s", text.c_str());
}

}  // namespace

QwkLayout packerLayout(Frame& frame, int argc, char** argv) {
  const char* option = nullptr;
  bool bare = false;
  // No break at a match: a later option replaces an earlier one, whose word is then never parsed.
  for (int i = 1; i < argc; ++i) {
    if (!isLayoutOption(argv[i])) continue;
    bare = argv[i][8] != '=';
    option = bare ? "" : argv[i] + 9;
  }
  QwkLayout layout = QwkLayout::kKestrel;
  if (option != nullptr) {
    if (!parseQwkLayout(option, layout)) {
      // "--layout standard" reads as an option with its value to users of other tools.
      if (bare)
        hint(frame, "--layout takes its word after '=': --layout=standard or --layout=kestrel");
      refuse(frame, option, "");
    }
    return layout;
  }
  const char* env = host::getEnv("QWK_LAYOUT");
  if (env != nullptr && *env != '\0' && !parseQwkLayout(env, layout))
    refuse(frame, env, " in QWK_LAYOUT");
  return layout;
}
