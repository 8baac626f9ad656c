// preview FILE: a display file shown as a caller would see it.

#include <cstdio>
#include <string>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/display_render.h"
#include "datafiles/file_paths.h"
#include "filestreams/text_reader.h"
#include "sysio/console.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

struct PreviewOptions {
  std::string file;
  std::string colour = "auto";
};

// Read through the text reader, which takes DOS line ends (the bulletin's CR
// CR LF included) as one LF, stops at a byte 26, and reads in locked chunks,
// so a node rewriting the file is waited for.
bool readDisplayFile(const std::string& path, std::string& text) {
  sysio::Error why;
  filestreams::TextReader* reader = filestreams::openTextReader(path.c_str(), &why);
  if (reader == nullptr) {
    if (datafiles::fileExists(path.c_str()) == 1)
      report("%s", described(why).c_str());
    else
      report("%s: no such file", shown(path.c_str()).c_str());
    return false;
  }
  for (std::int16_t c; (c = filestreams::readerGetChar(reader)) >= 0;) text += static_cast<char>(c);
  filestreams::closeTextReader(reader);
  return true;
}

int preview(const PreviewOptions& options) {
  std::string text;
  if (!readDisplayFile(options.file, text)) return exitUnusable;
  const bool terminal = options.colour == "always" ||
                        (options.colour == "auto" && sysio::standardOutputTakesColour());
  const std::string shown =
      renderDisplayText(text, terminal ? Rendering::Terminal : Rendering::Plain);
  sysio::prepareUtf8Output();  // the rendering is UTF-8, whatever the console's code page
  sysio::putStandardOutput(shown);
  return exitSuccess;
}

}  // namespace

void addPreviewCommand(CLI::App& app, CommandRegistry& registry) {
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* command = app.add_subcommand(
      "preview", "Show a display file (the bulletin, say) as a caller would see it");
  registry.textArgument(command, "FILE", options->file, "The display file", TextKind::Path);
  command
      ->add_option("--color", options->colour,
                   "Terminal colours: always, never, or auto (only when standard output is a "
                   "terminal, NO_COLOR is unset or empty and TERM is not dumb)")
      ->type_name("always|never|auto")
      ->check(CLI::IsMember({"always", "never", "auto"}))
      ->capture_default_str();
  registry.file(command, [options] { return preview(*options); });
}

}  // namespace cli
