// faxpage: inspect, convert, append to, delete from and verify fax page files.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"

#ifndef FAXPAGE_VERSION
#define FAXPAGE_VERSION "unknown"
#endif

namespace faxpage {
namespace {

struct Command {
  const char* name;
  int (*run)(const Args&);
  OptionSpec options;
  const char* usage;
  const char* help;
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"info",
       RunInfo,
       {{"--json"}, {}},
       "info FILE [--json]",
       "Lists the pages of FILE: number, width x height, Group 3 or 4, resolution in dpi,\n"
       "standard or fine, then the page total.\n\n"
       "  --json    print one JSON object instead:\n"
       "            {\"file\": ..., \"pages\": N, \"page\": [{\"number\": 1, \"width\": ...,\n"
       "             \"height\": ..., \"compression\": \"g3\"|\"g4\", \"xdpi\": 204, \"ydpi\": "
       "...}]}\n"},
      {"extract",
       RunExtract,
       {{"--strict"}, {"-o"}},
       "extract FILE PAGES -o OUT [--strict]",
       "Writes pages of FILE as images. PAGES is a number, last, a range 2-4, a list 1,3\n"
       "(or 1,3-last) or all. The format follows OUT's extension: .pbm, .png, or .tif/.tiff\n"
       "(several pages go into one multi-page Group 4 TIFF). With %d in OUT every page goes\n"
       "to a file of its own, %d replaced by the page number.\n"
       "A damaged page is written as far as it could be decoded, with a warning.\n\n"
       "  -o OUT     the image to write\n"
       "  --strict   exit with status 1 when a page is damaged\n"},
      {"create",
       RunCreate,
       {{"--g3", "--g4", "--fine", "--standard", "--dither", "--no-scale", "--force"}, {}},
       "create FILE IMAGE... [--g3|--g4] [--fine|--standard] [--dither] [--no-scale] [--force]",
       "Makes a new fax page file of the images, one page per image: every page of a\n"
       "multi-page TIFF or PDF, every image of a netpbm stream. IMAGE is PBM, PGM, PPM or\n"
       "PAM (plain or raw), PNG, TIFF or PDF, recognised by its content.\n\n"
       "Page size: an image that records a fax resolution keeps its pixels. One that records\n"
       "a scan resolution (100 dpi or more) is resampled to 204 dpi across and 196 (or 98)\n"
       "rows per inch, so that it keeps its size on paper. One without a resolution, or with\n"
       "a screen resolution (72, 96 dpi), keeps its pixels. Pages wider than 1728 pixels (a\n"
       "fax line) are then scaled down to 1728. PDF pages are rendered at the fax resolution.\n"
       "Grey and colour (and resampled pages) become black and white at 50 % grey.\n"
       "Pages are widened with white to a multiple of 16 pixels.\n\n"
       "  --g3 | --g4            Group 3 or Group 4 coding (default Group 4)\n"
       "  --fine | --standard    196 or 98 rows per inch, unless the image records a fax\n"
       "                         resolution (default fine; 204 pixels per inch across)\n"
       "  --dither               error diffusion instead of the 50 % threshold\n"
       "  --no-scale             keep every image's pixels as they are\n"
       "  --force                replace FILE when it exists\n"},
      {"add",
       RunAdd,
       {{"--g3", "--g4", "--fine", "--standard", "--dither", "--no-scale", "--in-place"}, {}},
       "add FILE IMAGE... [--g3|--g4] [--fine|--standard] [--dither] [--no-scale] [--in-place]",
       "Appends the images to FILE as new pages (creates FILE when it does not exist).\n"
       "Options as for create. The edit is made on a copy beside FILE that replaces it only\n"
       "when every page has been written.\n\n"
       "  --in-place   write into FILE itself instead of a copy\n"},
      {"delete",
       RunDelete,
       {{"--in-place"}, {}},
       "delete FILE PAGE [--in-place]",
       "Removes one page (a number or last) from FILE. The edit is made on a copy beside\n"
       "FILE that replaces it only when it succeeded.\n\n"
       "  --in-place   compact FILE itself instead of a copy (not safe against crashes)\n"},
      {"thumbs",
       RunThumbs,
       {{}, {"-o"}},
       "thumbs FILE -o SHEET.png",
       "Writes a contact sheet: every page reduced 16 times, its number under it.\n"},
      {"check",
       RunCheck,
       {{}, {}},
       "check FILE...",
       "Decodes every page of every FILE and reports damaged pages. Exit status 1 when any\n"
       "page is damaged or a file cannot be read. With several files a progress bar is\n"
       "shown on a terminal.\n"},
  };
  return commands;
}

void PrintToolHelp(std::FILE* stream) {
  std::fprintf(stream,
               "usage: faxpage COMMAND [ARGS...]\n"
               "       faxpage --help | --version | COMMAND --help\n\n"
               "Inspects, converts, appends to, deletes from and checks fax page files.\n\n"
               "commands:\n");
  for (const Command& command : Commands()) std::fprintf(stream, "  faxpage %s\n", command.usage);
  std::fprintf(stream,
               "\nExit status: 0 success, 1 failure (the cause is printed; no file is left\n"
               "changed), 2 usage error.\n");
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int Main(const std::vector<std::string>& words) {
  if (words.empty()) {
    PrintToolHelp(stderr);
    return kExitUsage;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintToolHelp(stdout);
    return kExitOk;
  }
  if (words[0] == "--version") {
    std::printf("faxpage %s\n", FAXPAGE_VERSION);
    return kExitOk;
  }
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "faxpage: unknown command \"%s\" (see faxpage --help)\n",
                 words[0].c_str());
    return kExitUsage;
  }
  try {
    const Args args = ParseArgs({words.begin() + 1, words.end()}, command->options);
    if (args.Has("--help")) {
      std::printf("usage: faxpage %s\n\n%s", command->usage, command->help);
      return kExitOk;
    }
    return command->run(args);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "faxpage %s: %s\nusage: faxpage %s\n", command->name, error.what(),
                 command->usage);
    return kExitUsage;
  }
}

}  // namespace
}  // namespace faxpage

int main(int argc, char** argv) {
  try {
    return faxpage::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "faxpage: not enough memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "faxpage: %s\n", error.what());
  }
  return faxpage::kExitFailure;
}
